// Errors of the process utilities: system-call failures with Go's lower-case texts ("no such
// process", "permission denied"), the way a child ended, and the named errors of a command's
// life cycle.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::proc {

// The detail carried by an error that comes from a system call: its error number.
struct SysError {
  int code = 0;
};

// The C library's text for an error number with a lower-case first letter ("no such
// process"); "errno 1234" for a number it does not know.
std::string ErrnoText(int code);

// An error with the text of code, prefixed by "<op>: " when op is not empty, carrying
// SysError{code}.
base::Error ErrnoError(int code, std::string_view op = {});

// The error number carried by err or anything it wraps; 0 when there is none.
int Errno(const base::Error& err);

// Signalling a process that has already been reaped.
inline const base::Error ErrProcessDone{"os: process already finished"};
// Wait on a command that was never started, or Start called twice, or Wait called twice.
inline const base::Error ErrNotStarted{"exec: not started"};
inline const base::Error ErrAlreadyStarted{"exec: already started"};
inline const base::Error ErrWaitCalled{"exec: Wait was already called"};
// The child ended but its standard streams were still open (or input still being fed) when the
// wait delay ran out; the copying was cut short.
inline const base::Error ErrWaitDelay{"exec: WaitDelay expired before I/O complete"};
// A pipe end used after it was closed (by its owner, or by the command after Wait).
inline const base::Error ErrClosed{"file already closed"};
// LookPath found nothing.
inline const base::Error ErrNotFound{"executable file not found in $PATH"};

// How a reaped child ended, from its wait status.
class ExitState {
 public:
  ExitState() = default;
  explicit ExitState(int wait_status) : status_(wait_status) {}

  // True when the child called exit (or returned from main).
  bool Exited() const;
  // The exit code, or -1 when the child was ended by a signal.
  int ExitCode() const;
  // The signal that ended the child, 0 when it exited.
  int Signal() const;
  bool CoreDumped() const;
  // Exited with code 0.
  bool Success() const;
  // "exit status 2", "signal: killed", "signal: terminated (core dumped)".
  std::string String() const;
  int Raw() const { return status_; }

 private:
  int status_ = 0;
};

// The error of a child that did not succeed: the text is ExitState::String() and the state is
// its detail, found with base::As<ExitState>.
base::Error ExitError(const ExitState& state);

}  // namespace vantle::proc
