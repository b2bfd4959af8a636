// Internal: one JSContext and its per-run bookkeeping, owned by one interpreter thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <jsapi.h>
#include <js/experimental/JSStencil.h>

#include "base/error.h"
#include "platform/js/job_queue.h"

namespace vantle::js {
class Preparer;
class Realm;
class RunHandle;
}  // namespace vantle::js

namespace vantle::js::detail {

struct Call;

struct Limits {
  uint32_t max_heap_bytes = 1u << 30;
  size_t full_gc_bytes = 2u << 20;
  size_t max_malloc_bytes = 512u << 20;
};

struct MallocBudget;

class Runtime {
 public:
  // Creates the context on the calling thread, which must be the only one to use it.
  static base::Result<std::unique_ptr<Runtime>> Create(const Limits& limits);
  ~Runtime();  // on the same thread
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Number of contexts alive in the process.
  static int LiveCount() noexcept;
  // The runtime that owns cx.
  static Runtime* Of(JSContext* cx) noexcept;

  JSContext* cx() const noexcept { return cx_; }

  // Runs call on a fresh global, bound to handle, then clears what the run left behind. With a
  // preparer the global is one it set up (ahead, or now when none is ready), and the next
  // run's global is set up by it once the call has its answer.
  void Execute(Call& call, RunHandle& handle,
               const std::shared_ptr<const Preparer>& preparer = nullptr);

  // The run in progress (nullptr between runs).
  RunHandle* run() const noexcept { return run_; }
  // True when the interrupt callback stopped the current run.
  bool stopped() const noexcept { return stopped_; }
  void MarkStopped() noexcept { stopped_ = true; }

  // Realm methods nest when a host function evaluates more script; only the outermost one
  // drains promise jobs, as a script's completion does.
  int Enter() noexcept { return ++depth_; }
  void Leave() noexcept { --depth_; }
  // Runs pending promise jobs. False when the run was interrupted meanwhile.
  bool DrainJobs() { return jobs_->Drain(cx_); }
  // Makes the reason of a promise rejected without a handler the pending exception; false when
  // there is none (see JobQueue).
  bool TakeUnhandledRejection() { return jobs_->TakeUnhandledRejection(cx_); }

  // Set-up scripts compiled once for this context and instantiated in each fresh global, keyed
  // by their origin and text (see Realm::EvaluateKept). A missing entry reads as null.
  RefPtr<JS::Stencil>& KeptStencil(const std::string& key) { return stencils_[key]; }

 private:
  Runtime(JSContext* cx, const Limits& limits);
  static bool OnInterrupt(JSContext* cx);
  void CollectGarbage();
  // The realm a job with preparer starts on: the one made ahead when it fits, else a new one.
  base::Result<std::unique_ptr<Realm>> TakeRealm(const std::shared_ptr<const Preparer>& preparer,
                                                 RunHandle& handle);
  // A realm made between runs for the next job (set up by preparer when given); null when it
  // cannot be made, and that job then makes its own.
  std::unique_ptr<Realm> MakeNext(const std::shared_ptr<const Preparer>& preparer);

  JSContext* cx_;
  Limits limits_;
  // What this thread's scripts hold outside the heap (malloc_budget.h).
  MallocBudget* budget_;
  std::unique_ptr<JobQueue> jobs_;
  RunHandle* run_ = nullptr;
  bool stopped_ = false;
  int depth_ = 0;
  // The heap left by the last full collection after a run: what the next one measures growth
  // from.
  size_t heapAfterFull_ = 0;
  std::unordered_map<std::string, RefPtr<JS::Stencil>> stencils_;
  // The realm the next run starts from, made after the previous run had answered, and the
  // preparer that set it up (none: a plain global). Held weakly: once the preparer is gone no
  // job can ask for it, and the realm is dropped unused.
  std::unique_ptr<Realm> next_;
  std::weak_ptr<const Preparer> nextBy_;
};

}  // namespace vantle::js::detail
