// Internal: the promise job queue of one interpreter thread.
//
// We keep our own queue rather than the engine's internal one because a run must never leave
// jobs behind: they would run later, inside the next run, against a global (and host state)
// that is gone. Clear() drops everything at the end of each run, and an interrupted drain
// stops for good instead of moving on to the next job. It also tracks rejections that nothing
// handles: a script whose promise fails unobserved has failed, as if it had thrown.
#pragma once

#include <js/AllocPolicy.h>
#include <js/GCVector.h>
#include <js/Promise.h>
#include <js/RootingAPI.h>

namespace vantle::js::detail {

class JobQueue final : public JS::JobQueue {
 public:
  explicit JobQueue(JSContext* cx);

  // Runs queued jobs, and the jobs they queue, until none is left. False when a job was
  // stopped without an exception (an interrupt); the remaining jobs are then dropped. A job
  // that fails with an exception has nowhere to report it and is skipped.
  bool Drain(JSContext* cx);
  // Drops the queued jobs and the rejections tracked so far.
  void Clear();

  // Rejected promises without a handler are tracked from their rejection until a handler is
  // attached. When one is left, its reason becomes the pending exception on cx (with the
  // stack of where it was rejected) and true is returned; every tracked rejection is then
  // forgotten, so each is reported once.
  bool TakeUnhandledRejection(JSContext* cx);

  JSObject* getIncumbentGlobal(JSContext* cx) override;
  bool enqueuePromiseJob(JSContext* cx, JS::HandleObject promise, JS::HandleObject job,
                         JS::HandleObject allocation_site,
                         JS::HandleObject incumbent_global) override;
  void runJobs(JSContext* cx) override { Drain(cx); }
  bool empty() const override { return queue_.get().empty(); }

 private:
  using Jobs = JS::GCVector<JSObject*, 0, ::js::SystemAllocPolicy>;
  class Saved;
  ::js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext* cx) override;

  static void TrackRejection(JSContext* cx, bool mutedErrors, JS::HandleObject promise,
                             JS::PromiseRejectionHandlingState state, void* data);

  JS::PersistentRooted<Jobs> queue_;
  JS::PersistentRooted<Jobs> rejected_;  // unhandled, in the order they were rejected
  bool draining_ = false;
};

}  // namespace vantle::js::detail
