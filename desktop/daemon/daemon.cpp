#include "desktop/daemon/daemon.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "base/context.h"
#include "desktop/daemon/output_reader.h"
#include "desktop/daemon/token.h"
#include "json/parse.h"
#include "json/value.h"
#include "json/write.h"
#include "proc/command.h"
#include "proc/env.h"
#include "proc/errors.h"

namespace vantle::desktop::daemon {

// The running child: the process, the write end of its standard input and the reader of its
// standard output.
struct Daemon::Child {
  std::unique_ptr<proc::Command> process;
  int stdin_fd = -1;
  std::unique_ptr<OutputReader> reader;

  ~Child() {
    if (stdin_fd >= 0) ::close(stdin_fd);
  }
};

namespace {

// A pipe whose ends close with it unless taken.
struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  bool Open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  static int Take(int& fd) {
    const int out = fd;
    fd = -1;
    return out;
  }
};

// The folder part of a path, "." when it has none.
std::string FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// The system's text for a failed spawn, without the spawner's own prefix.
std::string SystemText(const base::Error& err) {
  const int code = proc::Errno(err);
  return code != 0 ? proc::ErrnoText(code) : err.Text();
}

// True once the child has ended and been reaped; a failed check counts as not ended.
bool Ended(proc::Command& cmd) {
  base::Status s = cmd.Signal(0);
  return !s && base::Is(s.error(), proc::ErrProcessDone);
}

}  // namespace

std::string ConnectionScript(std::string_view addr, std::string_view token) {
  const json::Value object = json::Value::Record({
      {"apiBase", json::Value("http://" + std::string(addr))},
      {"token", json::Value(token)},
  });
  // Strings only: writing cannot fail.
  return "window.__VANTLE__ = " + json::Write(object).value_or("{}") + ";";
}

std::string EndedConnectionScript() { return R"(window.__VANTLE__ = {"ended":true};)"; }

base::Result<std::string> OwnExecutable() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return base::Fail(proc::ErrnoError(errno));
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

base::Result<std::unique_ptr<Daemon>> Daemon::start(StartOptions opts) {
  base::Result<std::string> app = opts.locate_app ? opts.locate_app() : OwnExecutable();
  if (!app) return base::Failf("locate app: {}", app.error().Text());
  const std::string path = JoinPath(FolderOf(*app), kDaemonProgram);

  base::Result<std::string> token = opts.make_token ? opts.make_token() : new_token();
  if (!token) return base::Failf("random token: {}", token.error().Text());

  Pipe in, out;
  if (!in.Open()) return base::Fail("daemon stdin unavailable");
  if (!out.Open()) return base::Fail("daemon stdout unavailable");

  auto made = proc::Command::Make(base::Background(), path, kDaemonArgs);
  if (!made) return base::Failf("start {}: {}", path, SystemText(made.error()));
  std::unique_ptr<proc::Command> cmd = std::move(*made);
  // The daemon gets the program's whole environment, provider keys included, and the token.
  // An inherited token file would make the daemon announce another token than this one.
  proc::Env& env = cmd->Environment();
  for (std::string_view name : proc::kSecretNames) env.Keep(name);
  env.Set("VANTLE_TOKEN", *token);
  env.Unset("VANTLE_TOKEN_FILE");
  cmd->SetStdin(proc::Input::Fd(in.read));
  cmd->SetStdout(proc::Output::Fd(out.write));
  cmd->SetStderr(proc::Output::Inherit());
  if (base::Status s = cmd->Start(); !s) {
    return base::Failf("start {}: {}", path, SystemText(s.error()));
  }
  // The child has its own copies now; holding ours would keep its input from ever ending and
  // its output from ever reaching its end here.
  ::close(Pipe::Take(in.read));
  ::close(Pipe::Take(out.write));

  auto child = std::make_unique<Child>();
  child->stdin_fd = Pipe::Take(in.write);
  child->reader = std::make_unique<OutputReader>(Pipe::Take(out.read));
  child->process = std::move(cmd);

  // Every failure below kills the child; dropping `child` then reaps it and joins the reader.
  auto fail = [&](std::string message) -> base::Result<std::unique_ptr<Daemon>> {
    (void)child->process->Kill();
    child->reader->Stop();
    return base::Fail(std::move(message));
  };

  const std::optional<FirstOutput> first = child->reader->WaitFirst(opts.listen_wait);
  if (!first || first->kind != FirstOutput::Kind::kLine) {
    return fail("the Vantle daemon did not start");
  }
  base::Result<json::Value> parsed = json::Parse(first->text);
  if (!parsed) return fail("unexpected daemon output: " + parsed.error().Text());
  const json::Value* listen = parsed->Find("listen");
  if (listen == nullptr || !listen->IsString()) return fail("daemon did not report its address");
  const std::string addr = listen->AsString();
  if (!addr.starts_with(kLoopbackPrefix)) {
    return fail("daemon must listen on loopback, got " + addr);
  }
  return std::unique_ptr<Daemon>(
      new Daemon(addr, std::move(*token), std::move(child), opts.stop_poll, opts.stop_polls));
}

Daemon::Daemon(std::string addr, std::string token, std::unique_ptr<Child> child,
               std::chrono::nanoseconds stop_poll, int stop_polls)
    : addr(std::move(addr)),
      token(std::move(token)),
      stop_poll_(stop_poll),
      stop_polls_(stop_polls),
      child_(std::move(child)) {
  pid_ = child_->process->Pid();
}

Daemon::~Daemon() {
  stop();
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

int Daemon::pid() const { return pid_; }

void Daemon::watch(std::function<void()> ended) {
  if (watcher_.joinable() || !ended) return;
  // A process descriptor becomes readable when the child ends, whoever reaps it. When the child
  // is already gone (reaped), opening one fails: it has ended.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  watcher_ = std::thread([pidfd, wake = wake_fd_, ended = std::move(ended)] {
    bool child_ended = pidfd < 0;
    if (!child_ended) {
      pollfd fds[2] = {{pidfd, POLLIN, 0}, {wake, POLLIN, 0}};
      while (true) {
        const int n = ::poll(fds, wake >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (fds[1].revents != 0 && wake >= 0) break;  // stop came first
        if (fds[0].revents != 0) {
          child_ended = true;
          break;
        }
      }
      ::close(pidfd);
    }
    if (child_ended) {
      // A stop that began meanwhile wrote to wake: its end is not news.
      pollfd w{wake, POLLIN, 0};
      if (wake < 0 || ::poll(&w, 1, 0) == 0) ended();
    }
  });
}

void Daemon::stop() {
  std::unique_ptr<Child> child;
  {
    std::lock_guard lock(child_mu_);
    child = std::move(child_);
  }
  if (!child) return;

  // The watch learns first that this end is wanted, and is gone before the child is.
  if (watcher_.joinable()) {
    const uint64_t one = 1;
    if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
    if (watcher_.get_id() != std::this_thread::get_id()) {
      watcher_.join();
    } else {
      watcher_.detach();
    }
  }
  ::close(Pipe::Take(child->stdin_fd));  // the daemon's stop signal
  bool ended = false;
  for (int i = 0; i < stop_polls_; ++i) {
    if (Ended(*child->process)) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(stop_poll_);
  }
  if (!ended) (void)child->process->Kill();
  (void)child->process->Wait();
  // The child is reaped; whatever it started may still hold its output, so the reader is told
  // to stop rather than waited out.
  child->reader->Stop();
}

std::string Daemon::connection_script() const { return ConnectionScript(addr, token); }

}  // namespace vantle::desktop::daemon
