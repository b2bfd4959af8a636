#include "platform/js/runtime.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include <js/ContextOptions.h>
#include <js/GCAPI.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/Stack.h>

#include "platform/js/call.h"
#include "platform/js/errors.h"
#include "platform/js/malloc_budget.h"
#include "platform/js/preparer.h"
#include "platform/js/realm.h"
#include "platform/js/run_handle.h"

namespace vantle::js::detail {
namespace {

std::atomic<int> live_contexts{0};

// Outside-heap memory still held after a run that is worth a full collection to give back.
constexpr size_t kCollectOutsideBytes = 16u << 20;

// Size of the calling thread's stack, or 0 when it cannot be read.
size_t ThreadStackSize() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

// Without a quota the engine does not know where the thread's stack ends, and deep recursion
// would crash the process instead of throwing "too much recursion". Scripts get the stack
// less a margin for the host functions they call and for the engine's own error handling.
void SetStackQuota(JSContext* cx) {
  size_t size = ThreadStackSize();
  if (size == 0) size = size_t{2} << 20;
  size_t margin = std::min<size_t>(size_t{1} << 20, size / 2);
  size_t system = size - std::min<size_t>(size_t{128} << 10, size / 8);
  JS_SetNativeStackQuota(cx, system, size - margin, size - margin);
}

}  // namespace

Runtime::Runtime(JSContext* cx, const Limits& limits)
    : cx_(cx),
      limits_(limits),
      budget_(AcquireBudget(limits.max_malloc_bytes, cx)),
      jobs_(std::make_unique<JobQueue>(cx)) {}

base::Result<std::unique_ptr<Runtime>> Runtime::Create(const Limits& limits) {
  JSContext* cx = JS_NewContext(limits.max_heap_bytes);
  if (!cx) return base::Fail("js: cannot create an interpreter context");
  live_contexts.fetch_add(1);
  std::unique_ptr<Runtime> rt(new Runtime(cx, limits));
  SetStackQuota(cx);
  JS_SetGCParameter(cx, JSGC_MAX_BYTES, limits.max_heap_bytes);
  // WebAssembly memories are mapped apart from every allocator, past any bound on what a
  // script holds, and nothing a design script does needs them.
  JS::ContextOptionsRef(cx).setWasm(false);
  JS::SetJobQueue(cx, rt->jobs_.get());
  if (!JS::InitSelfHostedCode(cx)) return base::Fail("js: cannot initialise the interpreter");
  if (!JS_AddInterruptCallback(cx, &Runtime::OnInterrupt)) {
    return base::Fail("js: cannot install the interrupt callback");
  }
  JS_SetContextPrivate(cx, rt.get());
  return rt;
}

Runtime::~Runtime() {
  // Rooted state and compiled scripts must go before the context they belong to.
  jobs_.reset();
  next_.reset();
  stencils_.clear();
  JS_DestroyContext(cx_);
  ReleaseBudget(budget_);
  live_contexts.fetch_sub(1);
}

int Runtime::LiveCount() noexcept { return live_contexts.load(); }

Runtime* Runtime::Of(JSContext* cx) noexcept {
  return static_cast<Runtime*>(JS_GetContextPrivate(cx));
}

bool Runtime::OnInterrupt(JSContext* cx) {
  Runtime* rt = Of(cx);
  if (rt && rt->budget_->collect.exchange(false, std::memory_order_relaxed)) {
    JS_GC(cx);
    rt->budget_->collectedAt.store(rt->budget_->used.load(std::memory_order_relaxed),
                                   std::memory_order_relaxed);
  }
  // A request that outlived its run (Interrupt() racing with the run's end) finds a later run
  // here that nobody asked to stop, and lets it go on.
  if (!rt || !rt->run_ || !rt->run_->Interrupted()) return true;
  rt->stopped_ = true;
  return false;  // no exception set: the script unwinds without any catch seeing it
}

void Runtime::Execute(Call& call, RunHandle& handle,
                      const std::shared_ptr<const Preparer>& preparer) {
  if (auto begun = handle.Begin(cx_); !begun) {
    call.fail(begun.error());
    return;
  }
  if (handle.Interrupted()) {
    handle.End();
    call.fail(ErrInterrupted);
    return;
  }
  run_ = &handle;
  stopped_ = false;
  depth_ = 0;
  {
    BudgetScope charged(budget_);
    base::Result<std::unique_ptr<Realm>> realm = TakeRealm(preparer, handle);
    if (!realm) {
      call.fail(realm.error());
    } else {
      call.run(**realm);
    }
    jobs_->Clear();
    JS_ClearPendingException(cx_);
  }  // the realm, and with it every host function it owns, goes here
  run_ = nullptr;
  stopped_ = false;
  handle.End();
  CollectGarbage();
  // The caller has its answer: the next run's global is made now rather than when it starts.
  next_ = MakeNext(preparer);
  nextBy_ = next_ ? preparer : nullptr;
}

base::Result<std::unique_ptr<Realm>> Runtime::TakeRealm(
    const std::shared_ptr<const Preparer>& preparer, RunHandle& handle) {
  std::unique_ptr<Realm> realm = std::move(next_);
  std::weak_ptr<const Preparer> by = std::exchange(nextBy_, {});
  // Compared by owner, not address: a preparer made where a dead one was is another preparer.
  const bool fits = realm && (preparer ? !by.owner_before(preparer) && !preparer.owner_before(by)
                                       : realm->prepared_ == nullptr);
  if (fits) {
    realm->run_ = &handle;
    return realm;
  }
  realm = std::unique_ptr<Realm>(new Realm(cx_, &handle));
  TRY(realm->Init());
  if (preparer) {
    realm->prepared_ = preparer.get();
    TRY(preparer->Prepare(*realm));
  }
  return realm;
}

std::unique_ptr<Realm> Runtime::MakeNext(const std::shared_ptr<const Preparer>& preparer) {
  // The set-up runs under a handle of its own that nobody can reach, so no request meant for a
  // run can stop it halfway.
  RunHandle setup;
  std::unique_ptr<Realm> realm(new Realm(cx_, &setup));
  depth_ = 0;
  base::Status ready = realm->Init();
  if (ready && preparer) {
    realm->prepared_ = preparer.get();
    ready = preparer->Prepare(*realm);
  }
  jobs_->Clear();
  JS_ClearPendingException(cx_);
  if (!ready) return nullptr;
  realm->run_ = nullptr;
  realm->UnbindRunState();
  return realm;
}

void Runtime::CollectGarbage() {
  // Every run leaves a whole global behind, and the engine's own triggers do not keep up with
  // that. When the heap does reach its limit, the engine collects as a last resort at most once
  // a minute and otherwise fails the allocation, so the heap is kept well below the limit here.
  // Memory a run held outside the heap (buffers, long strings) is given back now too: the
  // engine's own triggers weigh it lightly, and a thread may then sit idle for a long time.
  // The growth is measured from what the last full collection left, so that a heap that keeps
  // more for good is not collected after every run.
  const size_t bytes = JS_GetGCParameter(cx_, JSGC_BYTES);
  const size_t grown = bytes > heapAfterFull_ ? bytes - heapAfterFull_ : 0;
  const size_t outside = budget_->used.load(std::memory_order_relaxed);
  if (grown >= limits_.full_gc_bytes || bytes >= limits_.max_heap_bytes / 2 ||
      outside >= std::min<size_t>(kCollectOutsideBytes, limits_.max_malloc_bytes / 2)) {
    JS_GC(cx_);
    heapAfterFull_ = JS_GetGCParameter(cx_, JSGC_BYTES);
  } else {
    JS_MaybeGC(cx_);
  }
}

}  // namespace vantle::js::detail
