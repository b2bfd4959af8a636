// Internal: a bound on the memory scripts hold outside the engine's garbage-collected heap.
//
// The heap limit (JSGC_MAX_BYTES) covers only the engine's own cells. The contents of array
// buffers and typed arrays, the characters of long strings and the elements of large arrays
// are plain allocations beside the heap, which the engine counts only to decide when to
// collect: `new ArrayBuffer(8 * 2**30)` succeeds under any heap limit. The engine library's
// allocation entries are therefore routed through the accounting here. An allocation made on
// an interpreter thread while it runs a script is charged to that thread's budget, and fails
// as if memory had run out (the script then fails with the engine's "out of memory", as at the
// heap limit) when the budget would go past its limit. Freeing it, on whatever thread the
// engine frees it, gives the bytes back.
//
// Only blocks of kTrackedBytes and more are charged: they carry what a script can make large
// (buffers, strings, element lists), while the engine's many small allocations stay on the
// allocator's fast path. Small blocks belong to cells of the heap and are bounded with it.
#pragma once

#include <atomic>
#include <cstddef>

struct JSContext;

namespace vantle::js::detail {

inline constexpr size_t kTrackedBytes = 4096;

struct MallocBudget {
  std::atomic<size_t> used{0};
  size_t limit = 0;
  // The context of the thread that charges it, collected when a large allocation does not fit.
  JSContext* cx = nullptr;
  // Set, with an interrupt request on cx, once the budget is half used and has grown by an
  // eighth since the last collection: the thread's interrupt handler then collects, so that
  // buffers the script dropped are given back before they crowd out new ones.
  std::atomic<bool> collect{false};
  std::atomic<size_t> collectedAt{0};
};

// Routes the engine library's malloc, calloc, realloc, free, posix_memalign and memalign
// through the accounting. Once per process, before the first context; later calls return the
// first outcome. False when the library's entries could not be found: nothing is bounded then.
// When a large allocation does not fit, the engine asks for memory to be freed before it tries
// again: the thread's heap is then collected, so buffers the script dropped make room.
bool InstallMallocHooks();

// A budget that lives as long as the process (a freed block may name it long after its thread
// ended), taken from those given back before when there is one.
MallocBudget* AcquireBudget(size_t limit, JSContext* cx);
void ReleaseBudget(MallocBudget* budget);

// Charges the engine's allocations made on this thread, while the scope lives, to budget.
class BudgetScope {
 public:
  explicit BudgetScope(MallocBudget* budget);
  ~BudgetScope();
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;

 private:
  MallocBudget* previous_;
};

}  // namespace vantle::js::detail
