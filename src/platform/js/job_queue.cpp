#include "platform/js/job_queue.h"

#include <utility>

#include <js/CallAndConstruct.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <jsapi.h>

namespace vantle::js::detail {

// Holds the jobs set aside while the debugger runs its own; puts them back when destroyed.
class JobQueue::Saved final : public JS::JobQueue::SavedJobQueue {
 public:
  Saved(JSContext* cx, JobQueue* owner) : owner_(owner), jobs_(cx) {
    std::swap(jobs_.get(), owner_->queue_.get());
    draining_ = std::exchange(owner_->draining_, false);
  }
  ~Saved() override {
    std::swap(jobs_.get(), owner_->queue_.get());
    owner_->draining_ = draining_;
  }

 private:
  JobQueue* owner_;
  JS::PersistentRooted<Jobs> jobs_;
  bool draining_ = false;
};

JobQueue::JobQueue(JSContext* cx) : queue_(cx), rejected_(cx) {
  JS::SetPromiseRejectionTrackerCallback(cx, &JobQueue::TrackRejection, this);
}

void JobQueue::TrackRejection(JSContext* cx, bool, JS::HandleObject promise,
                              JS::PromiseRejectionHandlingState state, void* data) {
  Jobs& rejected = static_cast<JobQueue*>(data)->rejected_.get();
  if (state == JS::PromiseRejectionHandlingState::Handled) {
    for (size_t i = 0; i < rejected.length(); i++) {
      if (rejected[i] == promise.get()) {
        rejected.erase(&rejected[i]);
        break;
      }
    }
    return;
  }
  // Without room to track it, the rejection goes unreported; the engine's own state is fine.
  if (!rejected.append(promise)) JS_ClearPendingException(cx);
}

bool JobQueue::TakeUnhandledRejection(JSContext* cx) {
  if (rejected_.get().empty()) return false;
  JS::RootedObject promise(cx, rejected_.get()[0]);
  rejected_.get().clear();
  JSAutoRealm realm(cx, promise);
  JS::RootedValue reason(cx, JS::GetPromiseResult(promise));
  // An Error carries where it was made; any other reason has only where the promise was
  // rejected.
  JS::RootedObject site(cx, JS::GetPromiseResolutionSite(promise));
  if (site) {
    JS::SetPendingExceptionStack(cx, JS::ExceptionStack(cx, reason, site));
  } else {
    JS_SetPendingException(cx, reason, JS::ExceptionStackBehavior::DoNotCapture);
  }
  return true;
}

JSObject* JobQueue::getIncumbentGlobal(JSContext* cx) { return JS::CurrentGlobalOrNull(cx); }

bool JobQueue::enqueuePromiseJob(JSContext* cx, JS::HandleObject, JS::HandleObject job,
                                 JS::HandleObject, JS::HandleObject) {
  if (!queue_.get().append(job)) {
    JS_ReportOutOfMemory(cx);
    return false;
  }
  return true;
}

bool JobQueue::Drain(JSContext* cx) {
  if (draining_) return true;  // a job asked for a drain; the outer loop finishes the work
  draining_ = true;
  bool stopped = false;
  JS::RootedObject job(cx);
  JS::RootedValue ignored(cx);
  // Jobs queued while draining are appended and picked up by the same loop.
  for (size_t i = 0; i < queue_.get().length(); i++) {
    job = queue_.get()[i];
    queue_.get()[i] = nullptr;
    JSAutoRealm realm(cx, job);
    if (!JS::Call(cx, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &ignored)) {
      if (!JS_IsExceptionPending(cx)) {
        stopped = true;
        break;
      }
      JS_ClearPendingException(cx);
    }
  }
  queue_.get().clear();
  draining_ = false;
  return !stopped;
}

void JobQueue::Clear() {
  queue_.get().clear();
  rejected_.get().clear();
}

::js::UniquePtr<JS::JobQueue::SavedJobQueue> JobQueue::saveJobQueue(JSContext* cx) {
  auto saved = ::js::MakeUnique<Saved>(cx, this);
  if (!saved) JS_ReportOutOfMemory(cx);
  return saved;
}

}  // namespace vantle::js::detail
