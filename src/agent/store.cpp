/*
 * Keeps an agent session in a folder as one JSON record and one log of JSON lines, and rebuilds
 * the sessions after a restart. A record is swapped whole, while events go through writeLines,
 * which appends to the log or starts it afresh. Loading runs the other way: load lists the records
 * and hands them to a shared pool, and loadSession joins a record with the events from readEvents,
 * trims a long log and closes a run that has no end.
 */
#include "agent/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>

#include "agent/json_decode.h"
#include "agent/session.h"
#include "base/gofmt.h"
#include "base/work_pool.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/rename.h"
#include "fsx/replace.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {

namespace {

constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;
// Lines are written in chunks of about this size.
constexpr size_t kWriteBuffer = 4096;
// Reading starts with this much and allows one line to grow to the most below.
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kMaxLine = 32 * 1024 * 1024;

// Opens path for writing with mode 0600 whatever the umask (the file holds prompts).
base::Result<fsx::File> openPrivate(const std::string& path, int flags) {
  fsx::File f = TRY(fsx::Open(path, flags | O_WRONLY | O_CREAT, kFileMode));
  // The mode given to open counts only when the file is created, and the umask can clear bits of
  // it; an existing log keeps its old mode until this call.
  if (::fchmod(f.Fd(), kFileMode) != 0) return base::Fail(fsx::PathError("chmod", path, errno));
  return f;
}

// Removes path; a missing file is fine.
base::Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return base::Fail(fsx::PathError("remove", path, errno));
  }
  return base::Ok();
}

bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

json::Value storedSession::ToJSON() const {
  json::Value v = json::Value::Record({{"info", info.ToJSON()}});
  if (!threadID.empty()) v.Set("threadId", threadID);
  if (!skill.empty()) v.Set("skill", skill);
  if (!workDir.empty()) v.Set("workDir", workDir);
  return v;
}

base::Result<storedSession> storedSession::FromJSON(const json::Value& v) {
  storedSession s;
  detail::Fields f(v, "storedSession");
  f.Record("info", s.info);
  f.Str("threadId", s.threadID);
  f.Str("skill", s.skill);
  f.Str("workDir", s.workDir);
  TRY(f.Done());
  return s;
}

std::shared_ptr<Store> Store::New(std::string dir, std::optional<base::Logger> log) {
  return std::make_shared<Store>(std::move(dir), log ? *log : base::Default());
}

Store::Store(std::string dir, base::Logger log) : dir_(std::move(dir)), log_(std::move(log)) {}

std::string Store::metaPath(std::string_view id) const {
  return dir_ + "/" + std::string(id) + ".json";
}

std::string Store::eventsPath(std::string_view id) const {
  return dir_ + "/" + std::string(id) + ".events.jsonl";
}

base::Status Store::ensureDir() const {
  if (isDir(dir_)) return base::Ok();
  TRY(fsx::MkdirAll(dir_, kDirMode));
  // The umask may have taken bits away, never added any; make it exactly owner-only.
  if (::chmod(dir_.c_str(), kDirMode) != 0) {
    return base::Fail(fsx::PathError("chmod", dir_, errno));
  }
  return base::Ok();
}

base::Status Store::writeMeta(const storedSession& s) const {
  TRY(ensureDir());
  // Encoding comes before the file is touched, so a record that cannot be encoded leaves the
  // former one in place.
  const std::string text = TRY(json::Write(s.ToJSON()));
  // Unflushed: a crash brings back the session's previous whole record, which a later run
  // writes again.
  return fsx::ReplaceFile(metaPath(s.info.id), text,
                          {.mode = {.bits = kFileMode, .exact = true},
                           .syncFile = false,
                           .syncFolder = false});
}

void Store::saveMeta(const storedSession& s) const {
  if (auto st = writeMeta(s); !st) {
    log_.Warn("save agent session", {{"session", s.info.id}, {"error", st.error()}});
  }
}

base::Status Store::writeEvents(std::string_view id, std::span<const Event> events,
                                OpenMode mode) const {
  return writeLines(id, events, mode);
}

base::Status Store::writeEvents(std::string_view id, const std::deque<Event>& events,
                                OpenMode mode) const {
  return writeLines(id, events, mode);
}

template <class Events>
base::Status Store::writeLines(std::string_view id, const Events& events, OpenMode mode) const {
  TRY(ensureDir());
  fsx::File f = TRY(openPrivate(eventsPath(id), mode == OpenMode::Append ? O_APPEND : O_TRUNC));
  std::string buf;
  // A flush follows as soon as 4096 bytes are reached, so at most 4095 wait here when a line is
  // added. With a line of up to 4096 bytes and its line feed that makes 8192, which fits without
  // growing.
  buf.reserve(kWriteBuffer * 2);
  for (const Event& e : events) {
    auto line = EncodeEvent(e);
    if (!line) {
      // Whole lines only: what was encoded before the failure goes out, then the error.
      if (auto st = f.Write(buf); !st) return st;
      (void)f.Close();
      return base::Fail(line.error());
    }
    buf += *line;
    buf += '\n';
    if (buf.size() >= kWriteBuffer) {
      TRY(f.Write(buf));
      buf.clear();
    }
  }
  TRY(f.Write(buf));
  return f.Close();
}

void Store::appendEvent(std::string_view id, const Event& e) const {
  if (auto st = writeEvents(id, std::span<const Event>(&e, 1), OpenMode::Append); !st) {
    log_.Warn("save agent event", {{"session", id}, {"error", st.error()}});
  }
}

std::pair<std::deque<Event>, base::Status> Store::readEvents(std::string_view id) const {
  // A deque: events are never moved again once read (they are large records).
  std::deque<Event> events;
  const std::string path = eventsPath(id);
  auto opened = fsx::Open(path, O_RDONLY);
  if (!opened) {
    if (fsx::IsNotExist(opened.error())) return {std::move(events), base::Ok()};
    return {std::move(events), base::Fail(opened.error())};
  }
  fsx::File f = std::move(*opened);
  auto take = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto e = DecodeEvent(line)) events.push_back(std::move(*e));
  };
  std::string buf;
  size_t start = 0;  // where the current line begins in buf
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    const ssize_t n = ::read(f.Fd(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return {std::move(events), base::Fail(fsx::PathError("read", path, errno))};
    }
    if (n == 0) break;
    // Only the new bytes can hold the next line feed.
    size_t from = buf.size();
    // Suppose the chunks are "ab", line feed, "cd" and then "ef", line feed. The first gives the
    // line "ab" and leaves "cd" at the front of buf; in the second the search starts at 2, finds
    // the line feed at 4 and gives "cdef".
    buf.append(chunk.data(), static_cast<size_t>(n));
    size_t nl;
    while ((nl = buf.find('\n', from)) != std::string::npos) {
      take(std::string_view(buf).substr(start, nl - start));
      start = from = nl + 1;
    }
    // Whole lines have been taken by now, so this measures the unfinished one: 33554432 bytes are
    // still accepted, one more ends the read.
    if (buf.size() - start > kMaxLine) {
      return {std::move(events), base::Fail(base::Errorf("read {}: line too long", path))};
    }
    buf.erase(0, start);
    start = 0;
  }
  if (start < buf.size()) take(std::string_view(buf).substr(start));
  return {std::move(events), base::Ok()};
}

base::Result<std::shared_ptr<Session>> Store::loadSession(std::string_view id, base::Clock& clock) {
  const std::string data = TRY(fsx::ReadFile(metaPath(id)));
  auto v = json::Parse(data);
  if (!v) return base::Fail(base::Wrap("decode meta", v.error()));
  auto rec = storedSession::FromJSON(*v);
  if (!rec) return base::Fail(base::Wrap("decode meta", rec.error()));
  // A record copied under another name would otherwise load as a second session with the same id.
  if (rec->info.id != id) return base::Failf("meta names session {}", base::Quote(rec->info.id));
  auto [events, readErr] = readEvents(id);
  // Events read before a failure are not used: the trimming below could rewrite the log from them
  // and lose the rest.
  if (!readErr) return base::Fail(readErr.error());

  SessionInfo info = rec->info;
  info.running = false;
  // weak_from_this gives a null store unless a shared_ptr owns this one, which New sees to.
  auto s = std::make_shared<Session>(std::move(info), weak_from_this().lock(), clock);
  s->threadID_ = rec->threadID;
  s->skill_ = rec->skill;
  s->workDir_ = rec->workDir;
  if (events.size() > maxEvents) {
    // With 5001 events and a limit of 5000 the new beginning is one past the old, and the oldest
    // event goes.
    events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(maxEvents));
    if (auto st = writeEvents(id, events, OpenMode::Truncate); !st) {
      log_.Warn("compact agent events", {{"session", id}, {"error", st.error()}});
    }
  }
  bool cutOff = false;
  if (!events.empty()) {
    // emit counts on from lastSeq_, and the last event may be newer than the saved record, so both
    // values come from the log.
    s->lastSeq_ = events.back().seq;
    s->info_.updatedAt = events.back().at;
    // Read from the end, the first prompt or ended event decides. For prompt, ended, prompt, text
    // the scan meets text and then prompt, so the run was cut off; for prompt, text, ended it
    // stops at once.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->type == kEventEnded) break;
      if (it->type == kEventPrompt) {
        cutOff = true;
        break;
      }
    }
  }
  // Must come before emit: assigning afterwards would replace the event that emit adds.
  s->events_ = std::move(events);
  if (cutOff) {
    // The number is left to emit, which also writes the event to the log, so the next load finds
    // the run closed.
    Event ended;
    ended.type = kEventEnded;
    ended.status = kEndStopped;
    ended.error = kRestartedError;
    s->emit(std::move(ended));
  }
  return s;
}

std::vector<std::shared_ptr<Session>> Store::load(base::Clock& clock) {
  std::vector<std::shared_ptr<Session>> sessions;
  auto names = fsx::ReadDirNames(dir_);
  if (!names) {
    if (!fsx::IsNotExist(names.error())) {
      log_.Warn("read agent sessions", {{"dir", dir_}, {"error", names.error()}});
    }
    return sessions;
  }
  static constexpr std::string_view kMetaExt = ".json";
  std::vector<std::string> files;
  for (const std::string& name : *names) {
    if (name.ends_with(kMetaExt) && !isDir(dir_ + "/" + name)) files.push_back(name);
  }
  // Sessions are independent files: they load side by side, and come out in file-name order.
  std::vector<std::optional<base::Result<std::shared_ptr<Session>>>> results(files.size());
  base::WorkPool& pool = base::WorkPool::Shared();
  // Each task fills the slot of its own index, so the results need no lock. The loop below reads
  // them all and relies on ParallelFor returning after the last task.
  pool.ParallelFor(files.size(), pool.Workers(), [&](size_t i) {
    const std::string_view id =
        std::string_view(files[i]).substr(0, files[i].size() - kMetaExt.size());
    results[i].emplace(loadSession(id, clock));
  });
  for (size_t i = 0; i < files.size(); ++i) {
    auto& s = *results[i];
    if (!s) {
      log_.Warn("load agent session", {{"file", files[i]}, {"error", s.error()}});
      continue;
    }
    sessions.push_back(std::move(*s));
  }
  return sessions;
}

void Store::remove(std::string_view id) const {
  // The record goes first: a log left alone is ignored by load, while a record left alone would
  // come back as a session without events.
  for (const std::string& path : {metaPath(id), eventsPath(id)}) {
    if (auto st = removeFile(path); !st) {
      log_.Warn("remove agent session", {{"file", path}, {"error", st.error()}});
    }
  }
}

}  // namespace vantle::agent
