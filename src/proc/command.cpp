/*
 * Runs one child process and collects its result. Start wires up the descriptors, spawns the
 * program, then launches one thread per copied stream and a reaping thread, and last registers a
 * callback on the context. These meet in one shared state under a single mutex, and its abort
 * object is the common signal to stop copying. The reaper joins the copying threads, and Wait or
 * the destructor joins the reaper, so one join covers them all. Wait then picks a single error
 * from what each of them left behind.
 */
#include "proc/command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/gofmt.h"
#include "base/utf8.h"
#include "proc/copy.h"
#include "proc/fdutil.h"
#include "proc/lookpath.h"
#include "proc/shim.h"

namespace vantle::proc {

using detail::Abort;
using detail::CloseFd;
using detail::PipeEnd;

// What the reaping thread, the copying threads, the context callback and the wait-delay timer
// share. Callbacks hold it weakly, so a command that is gone is simply left alone.
struct Command::Shared {
  explicit Shared(const base::Context& c) : ctx(c), abort(std::make_shared<Abort>()) {}

  base::Context ctx;
  // Shared with the pipe ends handed to the caller, so firing it concerns them as well as the
  // copying threads.
  std::shared_ptr<Abort> abort;

  // Recursive: the cancel action runs under it and may signal through the command again.
  // Holding it while signalling keeps the child unreaped, so its id cannot be reused.
  std::recursive_mutex mu;
  std::function<base::Status()> cancel;  // nullptr: kill the child
  std::chrono::nanoseconds wait_delay{0};
  base::Clock* clock = &base::RealClock();

  pid_t pid = 0;
  bool started = false;
  // Also set when waiting failed. From then on no signal is sent to pid.
  bool reaped = false;
  bool closed = false;  // the command is being destroyed
  // The raw status from waitpid, meaningful only once reaped is set and wait_err is empty.
  int wait_status = 0;
  std::optional<base::Error> wait_err;
  bool cancel_ran = false;
  // What the context callback leaves for Wait: the context's error after a cancel that worked, or
  // the wrapped error of one that failed.
  std::optional<base::Error> watch_err;
  // Set when the delay already counts from the cancel, so the reaper does not start a second one
  // from the exit.
  bool delay_armed = false;
  base::Timer delay_timer;
  std::optional<base::Error> delay_err;
  base::Timer io_timer;

  std::vector<std::shared_ptr<PipeEnd>> pipes;  // handed to the caller

  std::vector<detail::CopyResult> copy_results;  // one slot per copying thread
  std::vector<std::thread> copiers;              // joined by the reaper
  std::thread reaper;                            // joined by Wait or the destructor
};

namespace {

using Shared = Command::Shared;

// The twelve characters that cmd.exe treats specially inside a batch file's arguments.
constexpr std::string_view kBatchUnsafe = "&|<>^%!\"\r\n()";

// The argument as the refusal shows it: at most 40 characters, then "…".
std::string ShortArg(std::string_view arg) {
  if (base::utf8::Count(arg) <= 40) return std::string(arg);
  std::string out;
  size_t i = 0;
  // Goes by decoded characters rather than bytes, so the cut never falls inside a multi-byte
  // character. An argument of 41 characters gives its first 40 and the ellipsis.
  for (int n = 0; n < 40; ++n) {
    const base::utf8::Decoded d = base::utf8::Decode(arg, i);
    base::utf8::Append(out, d.rune);
    i += d.size;
  }
  return out + "…";
}

// The caller must hold s.mu. Reap sets reaped under the same lock, so the test and the kill cannot
// be split by a reaping.
base::Status SignalChildLocked(Shared& s, int sig) {
  if (!s.started) return base::Fail(ErrNotStarted);
  if (s.reaped) return base::Fail(ErrProcessDone);
  if (::kill(s.pid, sig) != 0) return base::Fail(ErrnoError(errno));
  return base::Ok();
}

// Runs when the wait delay after a cancel is over. The abort fires even if the child is already
// reaped, because a grandchild may still hold its streams open.
void OnDelayExpired(const std::weak_ptr<Shared>& weak) {
  auto s = weak.lock();
  if (!s) return;
  {
    std::lock_guard lock(s->mu);
    if (s->started && !s->reaped && ::kill(s->pid, SIGKILL) != 0) {
      s->delay_err = base::Wrap("exec: error sending signal to Cmd", ErrnoError(errno));
    }
  }
  s->abort->Fire();
}

// Runs the cancel action at most once, and not at all for a child that has been reaped or a
// command being destroyed. ErrProcessDone from the action leaves watch_err empty, so the child's
// own result stands.
void OnContextDone(const std::weak_ptr<Shared>& weak) {
  auto s = weak.lock();
  if (!s) return;
  std::lock_guard lock(s->mu);
  if (!s->started || s->reaped || s->closed || s->cancel_ran) return;
  s->cancel_ran = true;
  base::Status r = base::Ok();
  try {
    r = s->cancel ? s->cancel() : SignalChildLocked(*s, SIGKILL);
  } catch (...) {
    r = base::Fail("the cancel action threw an exception");
  }
  if (r) {
    base::Status err = s->ctx.Err();
    if (!err) s->watch_err = err.error();
  } else if (!base::Is(r.error(), ErrProcessDone)) {
    s->watch_err = base::Wrap("exec: canceling Cmd", r.error());
  }
  // Armed whether or not the cancel worked, so a child that survives a failed cancel is still
  // killed after the delay.
  if (s->wait_delay > std::chrono::nanoseconds(0)) {
    s->delay_armed = true;
    s->delay_timer = s->clock->AfterFunc(s->wait_delay, [weak] { OnDelayExpired(weak); });
  }
}

// Body of the reaping thread: waits for the exit, records the status, then joins the copying
// threads. When it returns, nothing writes to the copy results any more.
void Reap(const std::shared_ptr<Shared>& s) {
  siginfo_t info{};
  int rc;
  // Wait for the exit without reaping: signals sent under the lock until then cannot reach
  // a process that took over the id.
  do {
    rc = ::waitid(P_PID, static_cast<id_t>(s->pid), &info, WEXITED | WNOWAIT);
  } while (rc < 0 && errno == EINTR);
  // Saved at once, since taking the lock may change errno.
  const int wait_errno = rc < 0 ? errno : 0;
  {
    std::lock_guard lock(s->mu);
    if (rc < 0) {
      s->wait_err = ErrnoError(wait_errno, "wait");
    } else {
      int status = 0;
      pid_t r;
      do {
        // Returns without a real wait, as the exit was already seen above. The lock is held until
        // reaped is set, so nobody can signal an id that has just been freed.
        r = ::waitpid(s->pid, &status, 0);
      } while (r < 0 && errno == EINTR);
      if (r < 0) {
        s->wait_err = ErrnoError(errno, "wait");
      } else {
        s->wait_status = status;
      }
    }
    s->reaped = true;
    // Starts the delay from the exit only if no cancel started it earlier. With a delay of 5 s and
    // a cancel 3 s before the exit, the timer already running fires 2 s after the exit and none is
    // added here.
    if (s->wait_delay > std::chrono::nanoseconds(0) && !s->delay_armed) {
      std::weak_ptr<Shared> weak = s;
      s->io_timer = s->clock->AfterFunc(s->wait_delay, [weak] {
        if (auto sh = weak.lock()) sh->abort->Fire();
      });
    }
  }
  // Joined without the lock: OnDelayExpired needs it before it can fire the abort, and a copying
  // thread may be waiting for just that.
  for (std::thread& t : s->copiers) t.join();
}

// Descriptors opened while setting up a start, closed when it is over.
class FdList {
 public:
  FdList() = default;
  FdList(const FdList&) = delete;
  FdList& operator=(const FdList&) = delete;
  ~FdList() { CloseAll(); }
  int Add(int fd) {
    fds_.push_back(fd);
    return fd;
  }
  void CloseAll() {
    for (int fd : fds_) CloseFd(fd);
    fds_.clear();
  }
  // Forgets the descriptors: someone else closes them now.
  void Release() { fds_.clear(); }

 private:
  std::vector<int> fds_;
};

}  // namespace

// Unwraps a shim first, so the batch check looks at the program that will really run. A script
// found that way goes before the caller's arguments: prefix {cli.js} and args {--flag} become
// {cli.js, --flag}.
base::Result<std::unique_ptr<Command>> Command::Make(const base::Context& ctx,
                                                     std::string_view path,
                                                     std::vector<std::string> args) {
  Unshimmed u = unshim(path);
  if (isBatch(u.program)) {
    for (const std::string& arg : args) {
      if (arg.find_first_of(kBatchUnsafe) == std::string::npos) continue;
      return base::Failf(
          "{} is a batch file, and cmd.exe would run parts of the argument {} as commands; set "
          "the path of the CLI's .exe or of an npm-installed CLI instead",
          BaseOf(path), base::Quote(ShortArg(arg)));
    }
  }
  std::vector<std::string> all = std::move(u.prefix);
  all.insert(all.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  std::unique_ptr<Command> cmd(new Command(ctx, std::move(u.program), std::move(all)));
  // The constructor cannot return an error, so a failed abort descriptor is reported here.
  if (!cmd->sh_->abort->Valid()) return base::Fail(ErrnoError(cmd->sh_->abort->Error(), "eventfd"));
  return cmd;
}

// Resolves a bare name now, because posix_spawn does no PATH search and would take the name
// relative to the working folder. A failed lookup is kept in look_err_.
Command::Command(const base::Context& ctx, std::string path, std::vector<std::string> args)
    : path_(std::move(path)), args_(std::move(args)), sh_(std::make_shared<Shared>(ctx)) {
  if (path_.find('/') == std::string::npos) {
    auto found = LookPath(path_);
    if (found) {
      path_ = std::move(*found);
    } else {
      look_err_ = found.error();
    }
  }
}

// The order matters: stop the callback, kill the child, fire the abort, and only then join.
// Without the kill the reaper could wait for the exit for good, and without the abort for a
// copying thread whose stream a grandchild holds.
Command::~Command() {
  if (stop_watch_) stop_watch_();
  bool must_join = false;
  base::Timer t1, t2;
  {
    std::lock_guard lock(sh_->mu);
    // A context callback that gets the lock after this returns before it calls the cancel action,
    // which may refer to the command.
    sh_->closed = true;
    if (sh_->started && !sh_->reaped) ::kill(sh_->pid, SIGKILL);
    // False when Wait has already joined the reaper or when Start never launched it.
    must_join = sh_->reaper.joinable();
    t1 = sh_->delay_timer;
    t2 = sh_->io_timer;
  }
  sh_->abort->Fire();
  if (must_join) sh_->reaper.join();
  t1.Stop();
  t2.Stop();
  for (auto& p : sh_->pipes) p->Shutdown();
  // These are still open only if a pipe was made and Start did not take it over.
  for (int& fd : pipe_child_fd_) {
    CloseFd(fd);
    fd = -1;
  }
}

const base::Context& Command::Ctx() const { return sh_->ctx; }

void Command::SetCancel(std::function<base::Status()> cancel) {
  std::lock_guard lock(sh_->mu);
  sh_->cancel = std::move(cancel);
}

void Command::SetWaitDelay(std::chrono::nanoseconds d) {
  std::lock_guard lock(sh_->mu);
  sh_->wait_delay = d;
}

std::chrono::nanoseconds Command::WaitDelay() const {
  std::lock_guard lock(sh_->mu);
  return sh_->wait_delay;
}

void Command::SetClock(base::Clock& clock) {
  std::lock_guard lock(sh_->mu);
  sh_->clock = &clock;
}

// The null kind is the default and counts as not set. For "Stdout" the messages read "exec:
// StdoutPipe after process started" and "exec: Stdout already set".
base::Status Command::CheckUnset(const char* stream, bool set) const {
  if (Started()) return base::Failf("exec: {}Pipe after process started", stream);
  if (set) return base::Failf("exec: {} already set", stream);
  return base::Ok();
}

base::Result<std::shared_ptr<PipeWriter>> Command::StdinPipe() {
  TRY(CheckUnset("Stdin", stdin_.kind != Input::Kind::kNull));
  int p[2];
  // Close-on-exec keeps the ends out of other children. A stray copy of the write end would keep
  // this child from ever seeing the end of its input.
  if (::pipe2(p, O_CLOEXEC) != 0) return base::Fail(ErrnoError(errno, "pipe"));
  // Only our end becomes non-blocking. The two ends of a pipe have separate status flags, so the
  // child still gets an ordinary blocking one.
  detail::SetNonblocking(p[1]);
  pipe_child_fd_[0] = p[0];
  stdin_.kind = Input::Kind::kPipe;
  auto end = std::make_shared<PipeEnd>(p[1], sh_->abort);
  // The command keeps its own reference, so it can shut the pipe down while the caller still holds
  // the writer.
  sh_->pipes.push_back(end);
  return std::make_shared<PipeWriter>(std::move(end));
}

// The mirror of StdinPipe: the child gets the write end and we keep the read end.
base::Result<std::shared_ptr<PipeReader>> Command::StdoutPipe() {
  TRY(CheckUnset("Stdout", stdout_.kind != proc::Output::Kind::kNull));
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return base::Fail(ErrnoError(errno, "pipe"));
  detail::SetNonblocking(p[0]);
  pipe_child_fd_[1] = p[1];
  stdout_.kind = proc::Output::Kind::kPipe;
  auto end = std::make_shared<PipeEnd>(p[0], sh_->abort);
  sh_->pipes.push_back(end);
  return std::make_shared<PipeReader>(std::move(end));
}

base::Result<std::shared_ptr<PipeReader>> Command::StderrPipe() {
  TRY(CheckUnset("Stderr", stderr_.kind != proc::Output::Kind::kNull));
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return base::Fail(ErrnoError(errno, "pipe"));
  detail::SetNonblocking(p[0]);
  // The index is the descriptor number the child will see: 0 input, 1 output, 2 error.
  pipe_child_fd_[2] = p[1];
  stderr_.kind = proc::Output::Kind::kPipe;
  auto end = std::make_shared<PipeEnd>(p[0], sh_->abort);
  sh_->pipes.push_back(end);
  return std::make_shared<PipeReader>(std::move(end));
}

// Works in stages: check, choose a source for each stream, spawn, then launch the threads. Until
// the spawn succeeds, every error leaves through fail and the descriptor lists close what was
// opened.
base::Status Command::Start() {
  if (Started()) return base::Fail(ErrAlreadyStarted);

  // Whatever happens below, the child's ends of the caller's pipes are the child's only.
  FdList child_side;
  for (int& fd : pipe_child_fd_) {
    if (fd >= 0) child_side.Add(fd);
  }
  auto fail = [&](base::Error err) -> base::Status {
    for (auto& p : sh_->pipes) p->Shutdown();
    // Only forgotten here. child_side closes these descriptors when Start returns, and a number
    // left behind would be closed again by the destructor.
    for (int& fd : pipe_child_fd_) fd = -1;
    return base::Fail(std::move(err));
  };

  if (look_err_) return fail(*look_err_);
  if (base::Status done = sh_->ctx.Err(); !done) return fail(done.error());
  // Checked ahead so that the error can name the folder. posix_spawn returns one error number for
  // the whole setup, without saying which step failed.
  if (!dir_.empty()) {
    struct stat st;
    if (::stat(dir_.c_str(), &st) != 0) return fail(ErrnoError(errno, "chdir " + dir_));
    if (!S_ISDIR(st.st_mode)) return fail(ErrnoError(ENOTDIR, "chdir " + dir_));
  }

  // One stream to be copied by a thread: our end of its pipe, the direction, and the stream's
  // number from 0 to 2.
  struct CopyJob {
    int fd;
    bool input;
    int stream;
  };
  std::vector<CopyJob> jobs;
  FdList parent_side;  // our ends of the copying pipes, until their threads own them
  int child_fd[3] = {-1, -1, -1};

  auto open_null = [&](int flags) -> int {
    return child_side.Add(::open("/dev/null", flags | O_CLOEXEC));
  };
  // Returns the child's end, or -1 with errno set. Our end goes both into parent_side, which
  // closes it on failure, and into the job, which hands it to a thread.
  auto copy_pipe = [&](int stream, bool input) -> int {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return -1;
    const int ours = input ? p[1] : p[0];
    const int theirs = input ? p[0] : p[1];
    detail::SetNonblocking(ours);
    parent_side.Add(ours);
    child_side.Add(theirs);
    jobs.push_back(CopyJob{ours, input, stream});
    return theirs;
  };

  switch (stdin_.kind) {
    case Input::Kind::kNull:
      child_fd[0] = open_null(O_RDONLY);
      break;
    case Input::Kind::kInherit:
      child_fd[0] = 0;
      break;
    case Input::Kind::kFd:
      child_fd[0] = stdin_.fd;
      break;
    case Input::Kind::kText:
    case Input::Kind::kReader:
      child_fd[0] = copy_pipe(0, true);
      break;
    case Input::Kind::kPipe:
      child_fd[0] = pipe_child_fd_[0];
      break;
  }
  // A descriptor from the caller is exempt, since errno would say nothing about it. A bad one
  // fails with EBADF when it is duplicated below.
  if (child_fd[0] < 0 && stdin_.kind != Input::Kind::kFd) {
    return fail(ErrnoError(errno, "open stdin"));
  }
  const proc::Output* outs[3] = {nullptr, &stdout_, &stderr_};
  // Standard output goes first, because SameAsStdout takes over its descriptor.
  for (int i = 1; i <= 2; ++i) {
    const proc::Output& o = *outs[i];
    switch (o.kind) {
      case proc::Output::Kind::kNull:
        child_fd[i] = open_null(O_WRONLY);
        break;
      case proc::Output::Kind::kInherit:
        child_fd[i] = i;
        break;
      case proc::Output::Kind::kFd:
        child_fd[i] = o.fd;
        break;
      case proc::Output::Kind::kWriter:
        child_fd[i] = copy_pipe(i, false);
        break;
      case proc::Output::Kind::kPipe:
        child_fd[i] = pipe_child_fd_[i];
        break;
      case proc::Output::Kind::kSameAsStdout:
        if (i == 1) return fail(base::Error("exec: SameAsStdout is for standard error only"));
        // When standard output goes to a writer, both streams share one pipe and one copying
        // thread, so the text arrives in the order the child wrote it.
        child_fd[i] = child_fd[1];
        break;
    }
    if (child_fd[i] < 0 && o.kind != proc::Output::Kind::kFd) {
      return fail(ErrnoError(errno, i == 1 ? "open stdout" : "open stderr"));
    }
  }

  // Copy every source above the highest target first, so that the dup2 calls in the child
  // cannot overwrite a source that a later one still needs.
  std::vector<int> sources(child_fd, child_fd + 3);
  sources.insert(sources.end(), extra_files_.begin(), extra_files_.end());
  const int targets = static_cast<int>(sources.size());
  FdList dups;
  std::vector<int> dup_fds;
  for (int src : sources) {
    // Gives the lowest free descriptor that is at least targets. With two extra files targets is
    // 5, so the copies sit at 5 or above while the child fills 0 to 4.
    const int d = ::fcntl(src, F_DUPFD_CLOEXEC, targets);
    if (d < 0) return fail(ErrnoError(errno, "fork/exec " + path_));
    dup_fds.push_back(dups.Add(d));
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int i = 0; i < targets; ++i) posix_spawn_file_actions_adddup2(&fa, dup_fds[i], i);
  // Must follow the dup2 actions, because it also closes the copies they read from.
  posix_spawn_file_actions_addclosefrom_np(&fa, targets);
  // The folder changes before the program is executed, so a relative path_ containing a slash is
  // resolved from dir_.
  if (!dir_.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t mask, defaults;
  sigemptyset(&mask);
  // Ignored signals stay ignored across exec, so the SIGPIPE setting of IgnoreSigpipe would reach
  // the child without this. SIGKILL and SIGSTOP are left out because their disposition cannot be
  // changed.
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A session leader already leads its own process group and may not be moved to another, so the
  // group flag is left out here.
  if (session_) {
    flags |= POSIX_SPAWN_SETSID;
  } else if (process_group_) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  // The pointers refer into path_, args_ and env, which must stay unchanged until posix_spawn
  // returns.
  std::vector<char*> argv;
  argv.push_back(path_.data());
  for (std::string& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = env_.Build();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, path_.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  dups.CloseAll();
  // Our copies of the child's ends must go now. While we held a write end, the reader of that pipe
  // would never see the end of the stream.
  child_side.CloseAll();
  for (int& fd : pipe_child_fd_) fd = -1;
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) return fail(ErrnoError(rc, "fork/exec " + path_));

  {
    std::lock_guard lock(sh_->mu);
    sh_->pid = pid;
    sh_->started = true;
  }

  std::shared_ptr<Shared> s = sh_;
  // Sized once before any thread starts, because each thread keeps a pointer to its slot and a
  // later resize could move it.
  s->copy_results.resize(jobs.size());
  parent_side.Release();
  size_t launched = 0;
  try {
    for (; launched < jobs.size(); ++launched) {
      const CopyJob job = jobs[launched];
      detail::CopyResult* res = &s->copy_results[launched];
      if (job.input) {
        // The command's members outlive the threads: the reaper joins them, and Wait or the
        // destructor joins the reaper.
        const Input* in = &stdin_;
        s->copiers.emplace_back(
            [s, job, res, in] { detail::CopyIn(job.fd, *in, *s->abort, *res); });
      } else {
        const proc::Output::WriteFn* fn = job.stream == 1 ? &stdout_.writer : &stderr_.writer;
        s->copiers.emplace_back(
            [s, job, res, fn] { detail::CopyOut(job.fd, *fn, *s->abort, *res); });
      }
    }
    // Started last, so the list of copying threads is complete when the reaper walks it without
    // the lock.
    s->reaper = std::thread([s] { Reap(s); });
  } catch (const std::system_error& e) {
    // Out of threads: end what was begun and report the start as failed.
    for (size_t i = launched; i < jobs.size(); ++i) CloseFd(jobs[i].fd);
    {
      std::lock_guard lock(s->mu);
      ::kill(pid, SIGKILL);
    }
    s->abort->Fire();
    for (std::thread& t : s->copiers) t.join();
    s->copiers.clear();
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard lock(s->mu);
      s->reaped = true;
    }
    // Makes a later Wait return ErrWaitCalled instead of joining a reaper that does not exist.
    waited_ = true;
    return base::Failf("start {}: {}", path_, e.what());
  }

  std::weak_ptr<Shared> weak = s;
  // Registered only after started is set, since OnContextDone ignores a command that has not
  // started.
  stop_watch_ = base::AfterFunc(s->ctx, [weak] { OnContextDone(weak); });
  return base::Ok();
}

base::Status Command::Wait() {
  if (!Started()) return base::Fail(ErrNotStarted);
  if (waited_) return base::Fail(ErrWaitCalled);
  // Set before the join, so a second call is turned away rather than joining the same thread
  // again.
  waited_ = true;
  sh_->reaper.join();
  // A callback that has not begun never will; one that is running holds the lock below.
  if (stop_watch_) stop_watch_();

  base::Status result = base::Ok();
  base::Timer t1, t2;
  {
    std::lock_guard lock(sh_->mu);
    t1 = sh_->delay_timer;
    t2 = sh_->io_timer;
    const ExitState state(sh_->wait_status);
    bool aborted = false;
    std::optional<base::Error> copy_err;
    // Read after the reaper has joined the writers of these slots. The first error in stream order
    // is kept: input, then output, then error.
    for (const detail::CopyResult& r : sh_->copy_results) {
      aborted = aborted || r.aborted;
      if (r.err && !copy_err) copy_err = r.err;
    }
    if (sh_->wait_err) {
      result = base::Fail(*sh_->wait_err);
    } else if (!state.Success()) {
      result = base::Fail(ExitError(state));
    } else if (sh_->watch_err) {
      result = base::Fail(*sh_->watch_err);
    } else if (sh_->delay_err) {
      result = base::Fail(*sh_->delay_err);
    } else if (aborted) {
      result = base::Fail(ErrWaitDelay);
    } else if (copy_err) {
      result = base::Fail(*copy_err);
    }
  }
  t1.Stop();
  t2.Stop();
  sh_->abort->Fire();
  for (auto& p : sh_->pipes) p->Shutdown();
  return result;
}

base::Status Command::Run() {
  TRY(Start());
  return Wait();
}

base::Result<std::string> Command::Output() {
  TRY(CheckUnset("Stdout", stdout_.kind != proc::Output::Kind::kNull));
  // Shared with the writer, which stays in stdout_ after this call returns. Moving the text out at
  // the end is possible because Run has joined the copying thread.
  auto out = std::make_shared<std::string>();
  stdout_ = proc::Output::Writer([out](std::string_view s) { out->append(s); });
  TRY(Run());
  return std::move(*out);
}

base::Result<std::string> Command::CombinedOutput() {
  TRY(CheckUnset("Stdout", stdout_.kind != proc::Output::Kind::kNull));
  TRY(CheckUnset("Stderr", stderr_.kind != proc::Output::Kind::kNull));
  auto out = std::make_shared<std::string>();
  stdout_ = proc::Output::Writer([out](std::string_view s) { out->append(s); });
  // One thread does all the appending, so the string needs no lock.
  stderr_ = proc::Output::SameAsStdout();
  TRY(Run());
  return std::move(*out);
}

bool Command::Started() const {
  std::lock_guard lock(sh_->mu);
  return sh_->started;
}

// Keeps its value after the child has been reaped, when the id may already belong to another
// process.
int Command::Pid() const {
  std::lock_guard lock(sh_->mu);
  return sh_->pid;
}

base::Status Command::Signal(int sig) {
  std::lock_guard lock(sh_->mu);
  return SignalChildLocked(*sh_, sig);
}

base::Status Command::Kill() { return Signal(SIGKILL); }

base::Status Command::SignalGroup(int sig) {
  std::lock_guard lock(sh_->mu);
  if (!sh_->started) return base::Fail(ErrNotStarted);
  if (sh_->reaped) return base::Fail(ErrProcessDone);
  // A negative id addresses the group. A child that was not made a group leader has normally no
  // group under its id, and the call fails with ESRCH.
  if (::kill(-sh_->pid, sig) != 0) return base::Fail(ErrnoError(errno));
  return base::Ok();
}

std::optional<ExitState> Command::State() const {
  std::lock_guard lock(sh_->mu);
  // After a failed wait the status would still be 0 and look like success, so nothing is returned.
  if (!waited_ || !sh_->reaped || sh_->wait_err) return std::nullopt;
  return ExitState(sh_->wait_status);
}

void IgnoreSigpipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace vantle::proc
