// Child processes of outside programs.
//
// A Command runs one program once. It is made by Command::Make bound to a context, set up,
// started and waited for:
//
//   auto cmd = TRY(proc::Command::Make(ctx, path, {"--flag", value}));
//   cmd->SetDir(workdir);
//   cmd->SetStderr(proc::Output::Writer([&](std::string_view s) { tail.Write(s); }));
//   auto out = TRY(cmd->StdoutPipe());
//   proc::Stoppable(*cmd);
//   TRY(cmd->Start());
//   ... read *out until it ends ...
//   base::Status st = cmd->Wait();
//
// The program runs with posix_spawn: no shell, every descriptor of the daemon closed in the
// child except the three standard streams and the extra files asked for, signal dispositions
// and mask reset to their defaults, and an environment built explicitly (see Env: the daemon's
// token and provider keys are withheld unless passed on purpose).
//
// When the context ends while the child runs, the command's cancel action runs: by default it
// kills the child. With a wait delay set, the child is killed that long after the cancel if it
// is still running, and the command stops copying its streams (and cuts its pipes short) that
// long after the cancel or after the child's exit, whichever comes first, so that neither a
// child that ignores the cancel nor a grandchild that holds a stream open can make Wait hang.
//
// Every thread a command starts (one to reap the child, one per stream it copies) is joined
// by Wait or by the destructor. A Command is not copyable or movable: its cancel action may
// refer to it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "proc/env.h"
#include "proc/errors.h"
#include "proc/pipe.h"
#include "proc/stdio.h"

namespace vantle::proc {

class Command {
 public:
  // The command that runs the program at path with args, bound to ctx.
  //
  // An npm shim for Windows (a ".cmd" or ".bat" file naming a script beside it) becomes node
  // running that script, with the script as the first argument. A path that is still a batch
  // file after that refuses every argument holding one of & | < > ^ % ! ( ) " CR LF, since
  // cmd.exe would run parts of it as commands. A path without "/" is looked up on PATH; a
  // failed lookup is reported by Start.
  static base::Result<std::unique_ptr<Command>> Make(const base::Context& ctx,
                                                     std::string_view path,
                                                     std::vector<std::string> args);

  // A command that was started and never waited for is killed (SIGKILL) and reaped here.
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The program that runs and its arguments (without the program name itself).
  const std::string& Path() const { return path_; }
  const std::vector<std::string>& Args() const { return args_; }
  const base::Context& Ctx() const;

  // ---- Setup, before Start ----

  // The child's working folder (empty: the daemon's).
  void SetDir(std::string dir) { dir_ = std::move(dir); }
  const std::string& Dir() const { return dir_; }

  // The child's environment; see Env.
  Env& Environment() { return env_; }

  void SetStdin(Input in) { stdin_ = std::move(in); }
  void SetStdout(Output out) { stdout_ = std::move(out); }
  void SetStderr(Output out) { stderr_ = std::move(out); }

  // Open descriptors that the child gets as 3, 4, ... in this order (the child gets copies; the
  // caller keeps and closes its own).
  void SetExtraFiles(std::vector<int> fds) { extra_files_ = std::move(fds); }

  // Start the child as the leader of a new process group (its group id is its process id).
  void SetProcessGroup(bool on) { process_group_ = on; }
  bool ProcessGroup() const { return process_group_ || session_; }

  // Start the child in a new session, detached from any controlling terminal (it also leads
  // a new process group).
  void SetSession(bool on) { session_ = on; }

  // What to do when the context ends while the child runs; nullptr restores the default, which
  // kills the child. It runs on the thread that ends the context and must be quick (send a
  // signal). Its error is reported by Wait as "exec: canceling Cmd: <error>", except
  // ErrProcessDone, which means the child had already ended.
  void SetCancel(std::function<base::Status()> cancel);

  // The grace described above; 0 (the default) waits for the child and its streams for good.
  void SetWaitDelay(std::chrono::nanoseconds d);
  std::chrono::nanoseconds WaitDelay() const;

  // The clock that times the wait delay (borrowed: it must outlive the command).
  void SetClock(base::Clock& clock);

  // Pipes to the child's standard streams, instead of SetStdin/SetStdout/SetStderr. The
  // command closes them when Wait returns, so read everything before calling Wait.
  base::Result<std::shared_ptr<PipeWriter>> StdinPipe();
  base::Result<std::shared_ptr<PipeReader>> StdoutPipe();
  base::Result<std::shared_ptr<PipeReader>> StderrPipe();

  // ---- Running ----

  // Starts the child. Fails with the context's error when it has already ended, with the
  // lookup error of a program not found, with "chdir <dir>: <error>" for a bad working
  // folder, or "fork/exec <path>: <error>" when the program cannot be run.
  base::Status Start();

  // Waits for the child to end and for its streams to be copied, then releases everything.
  // The error, in this order of precedence: the child's failure (ExitError: "exit status 1",
  // "signal: killed"); the context's error when the cancel action ran; a failed cancel or
  // kill; ErrWaitDelay when streams were still being copied as the wait delay ran out; an
  // error of the input reader or of copying.
  base::Status Wait();

  // Start, then Wait.
  base::Status Run();

  // Runs the command and returns its standard output (standard output must not be set up).
  base::Result<std::string> Output();
  // The same with standard error mixed in (neither may be set up).
  base::Result<std::string> CombinedOutput();

  bool Started() const;
  // The child's process id; 0 before Start.
  int Pid() const;

  // Sends sig to the child alone (ErrProcessDone once it has been reaped; ErrNotStarted
  // before Start).
  base::Status Signal(int sig);
  base::Status Kill();
  // Sends sig to the child's process group, i.e. to -pid (the child should lead its own group:
  // see SetProcessGroup). Nothing is sent before Start (ErrNotStarted) or once the child has
  // been reaped (ErrProcessDone): its id may then belong to someone else.
  base::Status SignalGroup(int sig);

  // How the child ended, once Wait has returned.
  std::optional<ExitState> State() const;

  struct Shared;  // the part that outlives callbacks; internal

 private:
  Command(const base::Context& ctx, std::string path, std::vector<std::string> args);

  base::Status CheckUnset(const char* stream, bool set) const;

  std::string path_;
  std::vector<std::string> args_;
  std::optional<base::Error> look_err_;
  std::string dir_;
  Env env_;
  Input stdin_;
  proc::Output stdout_;
  proc::Output stderr_;
  std::vector<int> extra_files_;
  bool process_group_ = false;
  bool session_ = false;
  // The child's ends of pipes made by StdinPipe/StdoutPipe/StderrPipe, until Start.
  int pipe_child_fd_[3] = {-1, -1, -1};

  std::shared_ptr<Shared> sh_;
  std::function<bool()> stop_watch_;  // unregisters the context callback
  bool waited_ = false;
};

// Makes SIGPIPE harmless for the whole daemon: a write to a closed pipe or socket then fails
// with EPIPE instead of ending the process. Children get the default disposition back.
void IgnoreSigpipe();

}  // namespace vantle::proc
