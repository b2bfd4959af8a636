// RunHandle: the way to stop one run from any thread.
//
// A handle belongs to exactly one run (a pool job or a whole pinned session). Interrupt() stops
// that run's script at its next interrupt check, even inside `try { while (true) {} } catch {}`:
// the engine unwinds without an exception, so no script code sees it, and the run's evaluations
// fail with ErrInterrupted. An Interrupt() before the run starts makes it fail at once without
// running; one after the run ended does nothing, and never reaches a later run on the same
// interpreter thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "base/context.h"
#include "base/error.h"
#include "platform/js/errors.h"

struct JSContext;

namespace vantle::js {

namespace detail {
class Runtime;
}

class RunHandle {
 public:
  RunHandle() = default;
  RunHandle(const RunHandle&) = delete;
  RunHandle& operator=(const RunHandle&) = delete;

  // Stops the run. Safe from any thread, any number of times.
  void Interrupt();

  // True once Interrupt() was called before the run ended.
  bool Interrupted() const noexcept { return interrupted_.load(std::memory_order_acquire); }

  // Interrupts the run when ctx ends (canceled or past its deadline). Keep the returned
  // function and call it once the run is over, so the callback does not outlive the need.
  // The handle is held weakly: a finished run does not keep it alive.
  static std::function<bool()> InterruptOnDone(const base::Context& ctx,
                                               const std::shared_ptr<RunHandle>& handle);

 private:
  friend class detail::Runtime;
  enum class State { kWaiting, kRunning, kEnded };

  // Binds the handle to a run on cx. Fails when the handle already served a run.
  base::Status Begin(JSContext* cx);
  void End();

  mutable std::mutex mu_;
  State state_ = State::kWaiting;
  JSContext* cx_ = nullptr;  // set while running
  std::atomic<bool> interrupted_{false};
};

}  // namespace vantle::js
