#include "base/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vantle::base {
namespace {

TEST(WorkPool, ParallelForRunsEveryIndexOnceAcrossThreads) {
  WorkPool pool(3);
  for (size_t n : {0u, 1u, 7u, 1000u}) {
    std::vector<std::atomic<int>> hits(n);
    std::mutex mu;
    std::set<std::thread::id> threads;
    pool.ParallelFor(n, 3, [&](size_t i) {
      hits[i]++;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      std::lock_guard lock(mu);
      threads.insert(std::this_thread::get_id());
    });
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(hits[i].load(), 1) << n << " " << i;
    if (n == 1000) {
      EXPECT_GT(threads.size(), 1u);
    }
  }
}

// Pieces that split off pieces of their own, on a pool with one worker that is kept busy: the
// callers run what no worker takes, so nothing waits forever.
TEST(WorkPool, NestedWorkOnABusyPoolFinishes) {
  WorkPool pool(1);
  std::atomic<bool> release{false};
  pool.Post([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  Task<int> outer(
      [&] {
        Task<int> inner([] { return 20; }, pool);
        std::atomic<int> sum{0};
        pool.ParallelFor(10, 4, [&](size_t i) { sum += static_cast<int>(i); });
        return inner.Get() + sum.load();
      },
      pool);
  EXPECT_EQ(outer.Get(), 65);
  release = true;
}

TEST(WorkPool, TaskResultsAndDroppedTasks) {
  WorkPool pool(2);
  Task<std::string> t([] { return std::string("done"); }, pool);
  EXPECT_EQ(t.Get(), "done");
  EXPECT_EQ(t.Get(), "done");  // the same result again

  // A task dropped before any worker took it never runs; one already running is waited for.
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  pool.Post([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  pool.Post([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  { Task<int> dropped([&] { return ++ran; }, pool); }
  release = true;
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  {
    Task<int> slow(
        [&] {
          started = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          finished = true;
          return 1;
        },
        pool);
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(finished);
  // Let the workers drain what is left before checking the dropped task stayed unrun.
  Task<int> last([] { return 0; }, pool);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ran.load(), 0);
}

}  // namespace
}  // namespace vantle::base
