#include "engine/prerun.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "doc/actor.h"
#include "engine/agent_service.h"
#include "engine/engine.h"
#include "fsx/path.h"

namespace vantle::engine {
namespace {

// The path relative to the daemon's working folder; nothing when that folder is unknown.
std::optional<std::string> absolute(std::string_view path) {
  if (path.front() == '/') return fsx::Clean(path);
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  return fsx::Join({buf.data(), path});
}

}  // namespace

std::string streamKey(std::string_view docID, std::string_view actor) {
  std::string key(docID);
  key.push_back('\0');
  key += actor;
  return key;
}

// ---- The table ----

streamTable::~streamTable() { close(); }

void streamTable::useClock(base::Clock& clock) {
  std::lock_guard lock(mu_);
  clock_ = &clock;
}

base::Timer streamTable::arm(const std::string& key, const std::shared_ptr<execute::Stream>& st,
                             std::chrono::nanoseconds d) {
  return clock_->AfterFunc(d, [table = weak_from_this(), key, weak = std::weak_ptr(st)] {
    if (auto t = table.lock()) t->drop(key, weak);
  });
}

void streamTable::feed(const std::string& key, const agent::Snippet& piece,
                       const std::shared_ptr<doc::Document>& d, const Starter& start) {
  std::shared_ptr<execute::Stream> old;
  std::shared_ptr<execute::Stream> st;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    const base::SteadyTime now = clock_->Steady();
    // A late repetition of a call that has already run.
    if (auto f = finished_.find(key); f != finished_.end() && now - f->second.at < finishedMemory &&
                                      f->second.input.starts_with(piece.input)) {
      return;
    }
    const std::chrono::nanoseconds wait = piece.written ? streamWritten : streamIdle;
    if (auto it = open_.find(key); it != open_.end()) {
      if (it->second.call == piece.callID && it->second.st->Doc() == d) {
        st = it->second.st;
        it->second.due = now + wait;
        it->second.idle.Reset(wait);
      } else {
        // Another call of the same agent, or the document was closed and opened again.
        it->second.idle.Stop();
        old = std::move(it->second.st);
        open_.erase(it);
      }
    }
    if (!st) {
      st = start();
      open_.emplace(key, openStream{.call = piece.callID,
                                    .st = st,
                                    .idle = arm(key, st, wait),
                                    .due = now + wait});
    }
  }
  // The agent's own earlier stream: nothing of it is being fed now, so this never waits long.
  if (old) old->Abort();
  st->Feed(piece.input);
}

std::shared_ptr<execute::Stream> streamTable::take(const std::string& key, std::string_view input) {
  std::lock_guard lock(mu_);
  const base::SteadyTime now = clock_->Steady();
  std::erase_if(finished_, [&](const auto& f) { return now - f.second.at >= finishedMemory; });
  finished_.insert_or_assign(key, finishedSnippet{.input = std::string(input), .at = now});
  auto it = open_.find(key);
  if (it == open_.end()) return nullptr;
  it->second.idle.Stop();
  std::shared_ptr<execute::Stream> st = std::move(it->second.st);
  open_.erase(it);
  return st;
}

void streamTable::drop(const std::string& key, const std::weak_ptr<execute::Stream>& weak) {
  std::shared_ptr<execute::Stream> st = weak.lock();
  if (!st) return;
  {
    std::lock_guard lock(mu_);
    auto it = open_.find(key);
    // Taken or replaced meanwhile, or fed again just as the timer fired (it is armed again).
    if (it == open_.end() || it->second.st != st || clock_->Steady() < it->second.due) return;
    open_.erase(it);
  }
  // Waits while the stream is still being fed, which may wait for another stream's live edit.
  abortLater(std::move(st));
}

void streamTable::abortLater(std::shared_ptr<execute::Stream> st) {
  std::unique_lock lock(tasksMu_);
  if (tasksClosed_) {
    lock.unlock();
    st->Abort();
    return;
  }
  aborts_.remove_if([](task& t) { return t.done->load(); });  // joins the finished ones
  auto done = std::make_shared<std::atomic<bool>>(false);
  aborts_.push_back(task{.thread = std::jthread([st = std::move(st), done]() mutable {
                           st->Abort();
                           st.reset();
                           done->store(true);
                         }),
                         .done = done});
}

void streamTable::close() {
  std::vector<std::shared_ptr<execute::Stream>> all;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    for (auto& [key, o] : open_) {
      o.idle.Stop();
      all.push_back(std::move(o.st));
    }
    open_.clear();
    finished_.clear();
  }
  // One thread each: a stream waiting for another's writer lock ends once that one is aborted.
  for (auto& st : all) abortLater(std::move(st));
  std::list<task> running;
  {
    std::lock_guard lock(tasksMu_);
    tasksClosed_ = true;
    running.swap(aborts_);
  }
  running.clear();  // joins
}

size_t streamTable::open() const {
  std::lock_guard lock(mu_);
  return open_.size();
}

// ---- The engine's side ----

void AgentService::SetStreamClock(base::Clock& clock) { streams_->useClock(clock); }

void AgentService::streamSnippet(std::string_view actor, const agent::Snippet& piece) {
  if (piece.filePath.empty() || piece.input.empty()) return;
  // Pre-runs never open documents: a piece for one that is not open waits for its final call.
  auto path = absolute(piece.filePath);
  if (!path) return;
  std::shared_ptr<doc::Document> d = eng_.Docs().Get(eng_.Docs().IDFor(*path));
  if (!d) return;
  streams_->feed(streamKey(d->ID(), actor), piece, d, [&] {
    return eng_.Exec().StartStream(doc::WithActor(base::Background(), std::string(actor)), d);
  });
}

std::function<void(std::string_view, const agent::Snippet&)> AgentService::streamFeeder() {
  return [this](std::string_view actor, const agent::Snippet& piece) {
    streamSnippet(actor, piece);
  };
}

std::shared_ptr<execute::Stream> AgentService::takeStream(const doc::Document& d,
                                                          std::string_view actor,
                                                          std::string_view input) {
  return streams_->take(streamKey(d.ID(), actor), input);
}

}  // namespace vantle::engine
