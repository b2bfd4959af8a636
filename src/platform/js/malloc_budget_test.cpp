#include "platform/js/malloc_budget.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/js/pool.h"
#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using testing::Outcome;

constexpr size_t kMiB = size_t{1} << 20;

base::Result<json::Value> EvalInPool(Pool& pool, const std::string& source) {
  return pool.Run([&](Realm& realm) { return realm.Evaluate(source); });
}

// What a script holds outside the heap is bounded like the heap itself, with the same error,
// whatever kind of buffer holds it; memory it dropped is collected to make room, and what a
// run held is given back when it ends.
TEST(MallocBudget, ScriptsHoldNoMoreThanTheirBoundOutsideTheHeap) {
  ASSERT_TRUE(detail::InstallMallocHooks());
  Pool pool({.threads = 1, .max_threads = 1, .max_heap_bytes = 64u << 20, .max_malloc_bytes = 96 * kMiB});
  // The engine's own report when memory runs out, as at the heap limit.
  const std::string heapFull = "error: out of memory";
  struct Case {
    const char* source;
    std::string outcome;
  } cases[] = {
      {"new ArrayBuffer(8 * 2**30).byteLength", heapFull},
      {"new Uint8Array(2**31).fill(1).length", heapFull},
      {"const kept = []; for (let i = 0; i < 64; i++) kept.push(new Float64Array(2**18)); 0",
       heapFull},
      {"const big = new ArrayBuffer(64 * 2**20); new Uint8Array(big).fill(7)[5]", "7"},
      // Dropped buffers make room for the next ones, also with no pause in between.
      {"let sum = 0; for (let i = 0; i < 20; i++) sum += new Uint8Array(32 * 2**20).fill(1)[0]; sum",
       "20"},
      {"let a = new ArrayBuffer(80 * 2**20); a = null; new ArrayBuffer(80 * 2**20).byteLength / 2**20",
       "80"},
      // WebAssembly memory is mapped past any allocator: there is no WebAssembly.
      {"typeof WebAssembly", R"("undefined")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(EvalInPool(pool, c.source)), c.outcome) << c.source;
  // Runs that each end holding most of the bound follow one another on the same thread.
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(Outcome(EvalInPool(pool, "globalThis.held = new Uint8Array(80 * 2**20).fill(2); held[9]")),
              "2")
        << "run " << i;
  }
}

}  // namespace
}  // namespace vantle::js
