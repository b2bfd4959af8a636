// How a running daemon learns that it should stop: the interrupt or terminate signal, its own
// stop call, and (for the desktop program, which holds the daemon's standard input open) the
// end of its input.
#pragma once

#include <memory>
#include <thread>

#include "base/context.h"

namespace vantle::cmd {

// A context that ends on SIGINT or SIGTERM or when Stop is called. While it watches, the two
// signals are caught (whichever thread receives them) and handed to a watcher thread through
// a pipe; Stop gives them their default handling back. One at a time per process.
class StopSignals {
 public:
  StopSignals();
  // Stops and joins the watcher.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  const base::Context& Context() const { return ctx_; }
  // Ends the context and restores the default handling of both signals. Safe from any thread,
  // any number of times.
  void Stop();

 private:
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::thread watcher_;
};

// Reads fd and discards what arrives until reading ends (end of file or any read error), then
// calls done. The destructor ends the watch without calling done when it is still waiting;
// fd is never closed here.
class InputWatcher {
 public:
  InputWatcher(int fd, base::CancelFunc done);
  ~InputWatcher();
  InputWatcher(const InputWatcher&) = delete;
  InputWatcher& operator=(const InputWatcher&) = delete;

 private:
  int wake_[2] = {-1, -1};  // written by the destructor to end the wait
  std::thread reader_;
};

}  // namespace vantle::cmd
