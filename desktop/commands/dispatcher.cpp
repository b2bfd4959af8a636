/*
 * Checks a call's name and arguments on the event loop, then runs its body there or queues it for
 * a worker thread. A worker never answers by itself: it posts the outcome back to the loop, where
 * Pending lets the first answer through and drops later ones. mu_ guards the queue, the idle count
 * and the thread list, and is released while a job or an answer runs.
 */
#include "desktop/commands/dispatcher.h"

#include <algorithm>

#include <fmt/format.h>

#include "desktop/commands/args.h"

namespace vantle::desktop::commands {

std::string NotFoundMessage(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

// One asynchronous call's answer. Finished only on the event-loop thread, so the flag needs no
// lock: whichever comes first, the job's own answer or Shutdown's, wins.
struct Dispatcher::Pending {
  Answer answer;
  bool done = false;
  void Finish(Outcome outcome) {
    if (done) return;
    // Set before the call, so an answer that leads back here finds the work done. Moving the
    // function out also frees what it captured once it has run.
    done = true;
    Answer a = std::move(answer);
    answer = nullptr;
    a(std::move(outcome));
  }
};

// At least one thread is allowed, since with a bound of 0 queued jobs would never run.
Dispatcher::Dispatcher(Bodies bodies, PostToLoop post, size_t max_jobs)
    : bodies_(std::move(bodies)), post_(std::move(post)), max_jobs_(std::max<size_t>(1, max_jobs)) {}

Dispatcher::~Dispatcher() { Shutdown(); }

bool Dispatcher::Dispatch(Call call, Answer answer) {
  const std::string& name = call.name;
  // A name matches only exactly: no folding, no prefixes.
  if (std::find(kCommandNames.begin(), kCommandNames.end(), name) == kCommandNames.end()) {
    return false;
  }
  // Answers for a command whose body is empty. Dispatch still returns true then, because the name
  // was recognised and the caller must not answer again.
  auto missing = [&](const auto& body) {
    if (body) return false;
    answer(std::unexpected(NotFoundMessage(name)));
    return true;
  };

  // Synchronous commands: arguments, then the body, here and now.
  if (name == "open_url") {
    if (missing(bodies_.open_url)) return true;
    auto url = ReadString(call, "url");
    answer(url ? bodies_.open_url(*url) : std::unexpected(url.error()));
    return true;
  }
  if (name == "restart_app") {
    if (missing(bodies_.restart_app)) return true;
    answer(bodies_.restart_app());
    return true;
  }
  if (name == "set_editor_menus") {
    if (missing(bodies_.set_editor_menus)) return true;
    auto enabled = ReadBool(call, "enabled");
    answer(enabled ? bodies_.set_editor_menus(*enabled) : std::unexpected(enabled.error()));
    return true;
  }
  if (name == "take_opened_documents") {
    if (missing(bodies_.take_opened_documents)) return true;
    answer(bodies_.take_opened_documents());
    return true;
  }

  // Asynchronous commands: arguments are read first, so a bad call never reaches its body.
  RawBody* raw = std::get_if<RawBody>(&call.payload);
  if (name == "pick_document") {
    if (missing(bodies_.pick_document)) return true;
    RunJob([f = bodies_.pick_document](const JobContext& jc) { return f(jc); }, std::move(answer));
  } else if (name == "pick_skill") {
    if (missing(bodies_.pick_skill)) return true;
    auto folder = ReadBool(call, "folder");
    if (!folder) {
      answer(std::unexpected(folder.error()));
      return true;
    }
    RunJob([f = bodies_.pick_skill, v = *folder](const JobContext& jc) { return f(jc, v); },
           std::move(answer));
  } else if (name == "pick_export_folder") {
    if (missing(bodies_.pick_export_folder)) return true;
    RunJob([f = bodies_.pick_export_folder](const JobContext& jc) { return f(jc); },
           std::move(answer));
  } else if (name == "save_text_file") {
    if (missing(bodies_.save_text_file)) return true;
    // Arguments are read in a fixed order and the first failure is the one reported.
    auto file_name = ReadString(call, "fileName");
    if (!file_name) {
      answer(std::unexpected(file_name.error()));
      return true;
    }
    auto contents = ReadString(call, "contents");
    if (!contents) {
      answer(std::unexpected(contents.error()));
      return true;
    }
    auto kind = ReadKind(call, "kind");
    if (!kind) {
      answer(std::unexpected(kind.error()));
      return true;
    }
    // The job owns its arguments, because call is gone once Dispatch returns and the job may start
    // much later.
    RunJob([f = bodies_.save_text_file, n = std::move(*file_name), c = std::move(*contents),
            k = *kind](const JobContext& jc) { return f(jc, n, c, k); },
           std::move(answer));
  } else {
    // The two raw-body commands read their body and headers themselves.
    auto& body = name == "save_binary_file" ? bodies_.save_binary_file
                                             : bodies_.save_into_export_folder;
    // A name added to kCommandNames without a branch of its own would end up here and run
    // save_into_export_folder.
    if (missing(body)) return true;
    std::optional<RawBody> copy;
    // Moved so that a large body is not duplicated. A JSON call leaves it empty, and the body
    // function then gets null.
    if (raw != nullptr) copy = std::move(*raw);
    RunJob([f = body, b = std::move(copy)](const JobContext& jc) {
      return f(jc, b ? &*b : nullptr);
    }, std::move(answer));
  }
  return true;
}

void Dispatcher::RunJob(Job job, Answer answer) {
  auto p = std::make_shared<Pending>();
  p->answer = std::move(answer);
  std::unique_lock lock(mu_);
  if (closed_) {
    // The answer is the caller's code and may call RunJob again, which would deadlock if mu_ were
    // still held.
    lock.unlock();
    p->Finish(std::unexpected(std::string(kExiting)));
    return;
  }
  // Answered calls are forgotten here, on the loop, where Finish runs.
  std::erase_if(pending_, [](const auto& q) { return q->done; });
  pending_.push_back(p);
  queue_.emplace_back(std::move(job), p);
  // A waiting worker takes it; otherwise another thread starts, up to the bound.
  if (queue_.size() <= idle_) {
    // A woken worker counts as idle until it holds the lock again, so the queue length is
    // compared, not just idle_ with zero: with one idle worker and two queued jobs, 2 <= 1 fails
    // and a second thread starts.
    wake_.notify_one();
  } else if (threads_.size() < max_jobs_) {
    threads_.emplace_back([this](std::stop_token st) { work(st); });
  }
}

void Dispatcher::work(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (true) {
    ++idle_;
    wake_.wait(lock, stop, [&] { return !queue_.empty(); });
    --idle_;
    // Checked before the queue is touched, since a stop request ends the wait even when the queue
    // is empty.
    if (stop.stop_requested()) return;
    auto [job, p] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Outcome outcome = job(JobContext{stop, post_});
    // p is shared, so it outlives its removal from pending_; if Shutdown has answered already,
    // this Finish does nothing.
    post_([p, o = std::move(outcome)]() mutable { p->Finish(std::move(o)); });
    lock.lock();
  }
}

void Dispatcher::Shutdown() {
  std::vector<std::shared_ptr<Pending>> pending;
  std::vector<std::jthread> threads;
  {
    std::lock_guard lock(mu_);
    // A second call returns here, so the destructor may follow an explicit Shutdown.
    if (closed_) return;
    closed_ = true;
    queue_.clear();
    pending.swap(pending_);
    threads.swap(threads_);
  }
  // Done without the lock, since answers may call back in and workers need mu_ to leave their
  // wait.
  for (auto& p : pending) p->Finish(std::unexpected(std::string(kExiting)));
  // All threads are asked to stop before the first join, so they wind down together. The join
  // still waits for running jobs, so a body that ignores its stop token delays the exit.
  for (auto& t : threads) t.request_stop();
  threads.clear();  // joins
}

}  // namespace vantle::desktop::commands
