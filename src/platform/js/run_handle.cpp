#include "platform/js/run_handle.h"

#include <js/Interrupt.h>

namespace vantle::js {

void RunHandle::Interrupt() {
  std::lock_guard lock(mu_);
  if (state_ == State::kEnded) return;
  interrupted_.store(true, std::memory_order_release);
  // The context outlives every run on it, and End() takes this lock before the run lets go of
  // the context, so cx_ is valid here. The request itself is thread-safe.
  if (state_ == State::kRunning) JS_RequestInterruptCallback(cx_);
}

base::Status RunHandle::Begin(JSContext* cx) {
  std::lock_guard lock(mu_);
  if (state_ != State::kWaiting) return base::Fail("js: run handle already used by another run");
  state_ = State::kRunning;
  cx_ = cx;
  return base::Ok();
}

void RunHandle::End() {
  std::lock_guard lock(mu_);
  state_ = State::kEnded;
  cx_ = nullptr;
}

std::function<bool()> RunHandle::InterruptOnDone(const base::Context& ctx,
                                                 const std::shared_ptr<RunHandle>& handle) {
  std::weak_ptr<RunHandle> weak = handle;
  return base::AfterFunc(ctx, [weak] {
    if (auto h = weak.lock()) h->Interrupt();
  });
}

}  // namespace vantle::js
