#include "agent/backends/cli/runner.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "base/strings.h"
#include "proc/command.h"
#include "proc/errors.h"
#include "proc/group.h"
#include "proc/lookpath.h"

namespace vantle::agent {

namespace {

inline constexpr std::string_view kPathMarker = "__VANTLE_PATH__";

// Feeds the program's input from the backend's pipe on a thread of its own, so that a pipe
// that never ends cannot hold up the command's own wait.
class feeder {
 public:
  feeder(std::shared_ptr<InputPipe> in, std::shared_ptr<proc::PipeWriter> out)
      : in_(std::move(in)), thread_([this, out = std::move(out)] { run(*out); }) {}
  ~feeder() { stop(); }

  // Waits up to d for the input to end; true when it did.
  bool waitDone(std::chrono::nanoseconds d) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, d, [&] { return done_; });
  }
  // Gives up on the rest of the input and joins the thread.
  void stop() {
    in_->CloseRead();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run(proc::PipeWriter& out) {
    std::vector<char> buf(32 * 1024);
    for (;;) {
      const size_t n = in_->Read(buf);
      if (n == 0) break;
      // A program that closed its input takes no more; the backend's later writes fail.
      if (!out.Write(std::string_view(buf.data(), n))) break;
    }
    (void)out.Close();
    in_->CloseRead();
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
  }

  std::shared_ptr<InputPipe> in_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// Hands each complete line to onLine: a carriage return before the line feed is dropped, the
// line trimmed, empty lines skipped.
void deliverLine(std::string_view line, const LineFunc& onLine) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = base::TrimSpace(line);
  if (!line.empty()) onLine(line);
}

// Reads standard output to its end, line by line. After an over-long line or a read error the
// rest is read and dropped, so the program is never stuck on a full pipe.
void readLines(proc::PipeReader& out, const LineFunc& onLine) {
  std::vector<char> buf(64 * 1024);
  std::string pending;
  size_t scanned = 0;  // bytes of pending known to hold no line feed
  bool deliver = true;
  for (;;) {
    auto n = out.Read(buf);
    if (!n) return;  // cut short: what is left is not reported
    if (*n == 0) break;
    if (!deliver) continue;
    pending.append(buf.data(), *n);
    size_t start = 0;
    for (;;) {
      const size_t nl = pending.find('\n', std::max(start, scanned));
      if (nl == std::string::npos) break;
      deliverLine(std::string_view(pending).substr(start, nl - start), onLine);
      start = nl + 1;
    }
    pending.erase(0, start);
    scanned = pending.size();
    if (pending.size() > maxLine) {
      deliver = false;
      pending.clear();
      scanned = 0;
    }
  }
  if (deliver && !pending.empty()) deliverLine(pending, onLine);
}

}  // namespace

// ---- InputPipe ----

base::Status InputPipe::Write(std::string_view data) {
  std::unique_lock lock(mu_);
  // One write at a time: a second writer waits for the first to be taken.
  cv_.wait(lock, [&] { return pending_.empty() || closed_ || readClosed_; });
  if (closed_ || readClosed_) return base::Fail("io: read/write on closed pipe");
  if (data.empty()) return base::Ok();
  pending_ = data;
  cv_.notify_all();
  cv_.wait(lock, [&] { return pending_.empty() || closed_ || readClosed_; });
  const bool taken = pending_.empty();
  pending_ = {};
  cv_.notify_all();
  if (!taken) return base::Fail("io: read/write on closed pipe");
  return base::Ok();
}

void InputPipe::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

size_t InputPipe::Read(std::span<char> buf) {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !pending_.empty() || closed_ || readClosed_; });
  if (readClosed_ || pending_.empty() || buf.empty()) return 0;
  const size_t n = std::min(buf.size(), pending_.size());
  std::copy_n(pending_.data(), n, buf.data());
  pending_.remove_prefix(n);
  if (pending_.empty()) cv_.notify_all();
  return n;
}

void InputPipe::CloseRead() {
  {
    std::lock_guard lock(mu_);
    readClosed_ = true;
  }
  cv_.notify_all();
}

bool InputPipe::Finished() const {
  std::lock_guard lock(mu_);
  return readClosed_ || (closed_ && pending_.empty());
}

// ---- tailBuffer ----

void tailBuffer::Write(std::string_view data) {
  std::lock_guard lock(mu_);
  buf_.append(data);
  if (buf_.size() > kMax) buf_.erase(0, buf_.size() - kMax);
}

std::string tailBuffer::String() const {
  std::lock_guard lock(mu_);
  return std::string(base::TrimSpace(buf_));
}

// ---- RunProcess ----

ProcessResult RunProcess(const base::Context& ctx, const Command& cmd, const LineFunc& onLine) {
  useLoginPath();
  ProcessResult out;
  auto made = proc::Command::Make(ctx, cmd.path, cmd.args);
  if (!made) {
    out.err = base::Fail(made.error());
    return out;
  }
  proc::Command& c = **made;
  const std::string name = proc::BaseOf(cmd.path);
  c.SetDir(cmd.dir);
  proc::Env& env = c.Environment();
  for (const std::string& k : cmd.keep) env.Keep(k);
  for (const std::string& e : cmd.env) {
    const base::CutResult kv = base::Cut(e, "=");
    if (kv.found && !kv.before.empty()) env.Set(kv.before, kv.after);
  }
  // The daemon's access token is for its own tool server, which reads it from its file.
  env.Unset("VANTLE_TOKEN");

  std::shared_ptr<proc::PipeWriter> stdinWriter;
  if (cmd.input) {
    auto w = c.StdinPipe();
    if (!w) {
      out.err = base::Fail(base::Wrap("stdin pipe", w.error()));
      return out;
    }
    stdinWriter = *w;
  } else {
    c.SetStdin(proc::Input::Text(cmd.stdinText));
  }
  auto tail = std::make_shared<tailBuffer>();
  c.SetStderr(proc::Output::Writer([tail](std::string_view s) { tail->Write(s); }));
  auto stdoutPipe = c.StdoutPipe();
  if (!stdoutPipe) {
    out.err = base::Fail(base::Wrap("stdout pipe", stdoutPipe.error()));
    return out;
  }
  proc::Stoppable(c);
  if (auto st = c.Start(); !st) {
    out.err = base::Fail(base::Wrapf(st.error(), "start {}", name));
    return out;
  }
  std::optional<feeder> feed;
  if (cmd.input) feed.emplace(cmd.input, stdinWriter);

  readLines(**stdoutPipe, onLine);
  base::Status st = c.Wait();

  // An input still being fed when the program has gone: give it the grace to end, as the
  // output gets, then report the run as not completed.
  bool inputCut = false;
  if (feed) {
    // (A run that failed or was cancelled is decided already: no need to wait.)
    if (!ctx.Done() && st && !feed->waitDone(stopGrace)) inputCut = true;
    feed->stop();
  }
  out.tail = tail->String();
  if (ctx.Done()) {
    out.err = ctx.Err();
  } else if (!st) {
    out.err = base::Fail(base::Wrapf(st.error(), "{} exited", name));
  } else if (inputCut) {
    out.err = base::Fail(base::Wrapf(proc::ErrWaitDelay, "{} exited", name));
  }
  return out;
}

// ---- Program search path ----

std::string lastLine(std::string_view text) {
  text = base::TrimSpace(text);
  const size_t nl = text.rfind('\n');
  if (nl != std::string_view::npos) text = text.substr(nl + 1);
  return std::string(base::TrimSpace(text));
}

std::string mergePath(std::string_view loginPath, std::string_view currentPath) {
  std::set<std::string_view> seen;
  std::string out;
  for (std::string_view list : {loginPath, currentPath}) {
    for (std::string_view entry : base::Split(list, ":")) {
      if (entry.empty() || !seen.insert(entry).second) continue;
      if (!out.empty()) out += ':';
      out += entry;
    }
  }
  return out;
}

std::optional<std::string> markedPath(std::string_view output) {
  const std::vector<std::string_view> pieces = base::Split(output, kPathMarker);
  if (pieces.size() <= 2) return std::nullopt;
  return std::string(pieces[1]);
}

std::optional<std::string> loginShellPath(const std::string& shell,
                                          std::chrono::nanoseconds timeout) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), timeout);
  auto made = proc::Command::Make(
      ctx, shell, {"-ilc", "printf '__VANTLE_PATH__%s__VANTLE_PATH__' \"$PATH\""});
  if (!made) {
    cancel();
    return std::nullopt;
  }
  proc::Command& c = **made;
  // A session of its own: an interactive shell must not take over the daemon's terminal.
  c.SetSession(true);
  auto printed = std::make_shared<std::string>();
  c.SetStdout(proc::Output::Writer([printed](std::string_view s) {
    if (printed->size() < 1024 * 1024) printed->append(s);
  }));
  c.SetCancel([&c] { return c.SignalGroup(SIGKILL); });
  c.SetWaitDelay(std::chrono::seconds(1));
  const base::Status st = c.Run();
  const bool late = ctx.Done();
  cancel();
  if (late || (!st && printed->empty())) return std::nullopt;
  return markedPath(*printed);
}

void useLoginPath() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* shell = std::getenv("SHELL");
    const std::string path = shell != nullptr && *shell != '\0' ? shell : "/bin/zsh";
    if (auto login = loginShellPath(path)) {
      proc::SetSearchPath(mergePath(*login, proc::SearchPath()));
    }
  });
}

}  // namespace vantle::agent
