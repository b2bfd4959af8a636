#include "api/task_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vantle::api {
namespace {

using namespace std::chrono_literals;

// A gate that jobs wait at until it opens; it counts who is waiting.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void Pass() {
    std::unique_lock lock(mu);
    ++waiting;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
    --waiting;
  }
  void Open() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
  // True once n jobs wait at the gate; false after a generous bound.
  bool WaitFor(int n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return waiting == n; });
  }
};

TEST(TaskPool, StartsThreadsOnlyAsJobsNeedThem) {
  TaskPool pool(128);
  EXPECT_EQ(pool.Threads(), 0u);
  std::atomic<int> done = 0;
  for (int i = 0; i < 20; ++i) {
    pool.enqueue([&] { ++done; });
    // Job by job, each after the thread is back waiting: that one thread takes them all.
    auto end = std::chrono::steady_clock::now() + 10s;
    while ((done.load() <= i || pool.Idle() != 1) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(done.load(), i + 1);
  }
  EXPECT_EQ(pool.Threads(), 1u);
  pool.shutdown();
}

TEST(TaskPool, RunsAtMostItsLimitAtOnceAndTheRestAfterwards) {
  TaskPool pool(2);
  Gate gate;
  std::mutex mu;
  std::vector<int> started;
  for (int i = 0; i < 4; ++i) {
    pool.enqueue([&, i] {
      {
        std::lock_guard lock(mu);
        started.push_back(i);
      }
      gate.Pass();
    });
  }
  ASSERT_TRUE(gate.WaitFor(2));
  EXPECT_EQ(pool.Threads(), 2u);
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(started.size(), 2u);  // the other two wait for a thread
  }
  gate.Open();
  pool.shutdown();  // runs what is queued first
  ASSERT_EQ(started.size(), 4u);
  EXPECT_EQ(std::min(started[0], started[1]), 0);  // the first two queued ran first
  EXPECT_EQ(std::max(started[0], started[1]), 1);
}

TEST(TaskPool, BusyThreadsMakeRoomForANewOne) {
  TaskPool pool(8);
  Gate gate;
  for (int i = 0; i < 3; ++i) pool.enqueue([&] { gate.Pass(); });
  ASSERT_TRUE(gate.WaitFor(3));  // three jobs at once: each got a thread of its own
  EXPECT_EQ(pool.Threads(), 3u);
  gate.Open();
}

}  // namespace
}  // namespace vantle::api
