#include "base/clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace vantle::base {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

TEST(FakeClock, AdvanceFiresDueTimersInOrderAtTheirDueTime) {
  FakeClock clock;
  const SysTime t0 = clock.Now();
  const SteadyTime s0 = clock.Steady();
  std::vector<std::string> fired;
  auto note = [&](std::string name) {
    return [&, name] {
      fired.push_back(name + "@" + std::to_string((clock.Steady() - s0) / 1ms));
    };
  };
  clock.AfterFunc(30ms, note("c"));
  clock.AfterFunc(10ms, note("a"));
  clock.AfterFunc(10ms, note("b"));  // same due time: armed later, fires later
  clock.AfterFunc(0ms, note("now"));
  EXPECT_EQ(clock.PendingTimers(), 4u);

  clock.Advance(0ms);
  EXPECT_THAT(fired, ElementsAre("now@0"));
  clock.Advance(9ms);
  EXPECT_EQ(fired.size(), 1u);
  clock.Advance(25ms);
  EXPECT_THAT(fired, ElementsAre("now@0", "a@10", "b@10", "c@30"));
  EXPECT_EQ(clock.Steady() - s0, 34ms);
  EXPECT_EQ(clock.Now() - t0, 34ms);
  EXPECT_EQ(clock.PendingTimers(), 0u);
}

TEST(FakeClock, StopAndReset) {
  FakeClock clock;
  int runs = 0;
  Timer t = clock.AfterFunc(10ms, [&] { ++runs; });
  EXPECT_TRUE(t.Pending());
  EXPECT_TRUE(t.Stop());
  EXPECT_FALSE(t.Stop());
  clock.Advance(1s);
  EXPECT_EQ(runs, 0);

  EXPECT_FALSE(t.Reset(10ms));  // was not pending
  EXPECT_TRUE(t.Reset(20ms));   // was pending; now due 20ms from here
  clock.Advance(19ms);
  EXPECT_EQ(runs, 0);
  clock.Advance(1ms);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(t.Pending());
  EXPECT_FALSE(t.Stop());  // already fired

  EXPECT_FALSE(t.Reset(5ms));  // a fired timer can be armed again
  clock.Advance(5ms);
  EXPECT_EQ(runs, 2);

  Timer inert;
  EXPECT_FALSE(inert.Stop());
  EXPECT_FALSE(inert.Reset(1ms));
}

TEST(FakeClock, CallbacksMayArmTimersThatFireInTheSameAdvance) {
  FakeClock clock;
  const SteadyTime s0 = clock.Steady();
  std::vector<std::chrono::milliseconds> at;
  Timer periodic;
  periodic = clock.AfterFunc(10ms, [&] {
    at.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.Steady() - s0));
    if (at.size() < 3) periodic.Reset(10ms);
  });
  clock.Advance(1s);
  EXPECT_THAT(at, ElementsAre(10ms, 20ms, 30ms));
}

TEST(FakeClock, SetMovesOnlyTheWallClock) {
  FakeClock clock;
  const SteadyTime s0 = clock.Steady();
  bool fired = false;
  clock.AfterFunc(1h, [&] { fired = true; });
  const SysTime later = FakeClock::DefaultStart() + std::chrono::hours(24 * 365);
  clock.Set(later);
  EXPECT_EQ(clock.Now(), later);
  EXPECT_EQ(clock.Steady(), s0);
  EXPECT_FALSE(fired);
}

TEST(FakeClock, SleepReturnsOnceAnotherThreadAdvances) {
  FakeClock clock;
  std::promise<void> woke;
  std::jthread sleeper([&] {
    clock.Sleep(5s);
    woke.set_value();
  });
  clock.WaitForTimers(1);
  auto done = woke.get_future();
  clock.Advance(4s);
  EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);
  clock.Advance(1s);
  done.wait();
}

TEST(FakeClock, TimerOutlivingItsClockIsInert) {
  Timer t;
  {
    FakeClock clock;
    t = clock.AfterFunc(1s, [] {});
  }
  EXPECT_FALSE(t.Pending());
  EXPECT_FALSE(t.Stop());
  EXPECT_FALSE(t.Reset(1s));
}

TEST(FakeClock, ManyStoppedTimersDoNotDisturbTheLiveOnes) {
  FakeClock clock;
  int fired = 0;
  std::vector<Timer> stopped;
  for (int i = 0; i < 1000; ++i) stopped.push_back(clock.AfterFunc(1h, [&] { fired += 100; }));
  Timer live = clock.AfterFunc(2h, [&] { ++fired; });
  for (Timer& t : stopped) EXPECT_TRUE(t.Stop());
  EXPECT_EQ(clock.PendingTimers(), 1u);
  clock.Advance(3h);
  EXPECT_EQ(fired, 1);
}

// A stale item may hold the last reference to a callback whose captures stop another timer
// of the same clock when destroyed; letting it go under the queue's lock hung the clock.
struct StopsOnDestruction {
  Timer* other;
  ~StopsOnDestruction() { other->Stop(); }
};

TEST(FakeClock, DroppingAStoppedTimersCallbackMayStopAnotherTimer) {
  FakeClock clock;
  Timer late = clock.AfterFunc(std::chrono::hours(1), [] {});
  {
    auto holder = std::make_shared<StopsOnDestruction>(&late);
    Timer early = clock.AfterFunc(std::chrono::seconds(1), [holder] {});
    holder.reset();
    early.Stop();  // the heap keeps a stale item: the last owner of the callback
  }
  clock.Advance(std::chrono::seconds(2));  // drops the stale item, which stops `late`
  EXPECT_FALSE(late.Pending());
  EXPECT_EQ(clock.PendingTimers(), 0u);
}

TEST(FakeClock, SweepingStoppedTimersMayStopOthers) {
  FakeClock clock;
  Timer target = clock.AfterFunc(std::chrono::hours(2), [] {});
  for (int i = 0; i < 50; ++i) {
    auto holder = std::make_shared<StopsOnDestruction>(&target);
    Timer t = clock.AfterFunc(std::chrono::hours(1), [holder] {});
    holder.reset();
    t.Stop();  // too few items to sweep yet; the stale item outlives the handle
  }
  std::vector<Timer> kept;
  for (int i = 0; i < 20; ++i) kept.push_back(clock.AfterFunc(std::chrono::hours(1), [] {}));
  for (Timer& t : kept) t.Stop();  // the first of these sweeps the 50 stale items out
  EXPECT_FALSE(target.Pending());
  EXPECT_EQ(clock.PendingTimers(), 0u);
}

TEST(RealTimeClock, RunsCallbacksOnItsWorkerThread) {
  RealTimeClock clock;
  std::promise<std::thread::id> ran;
  clock.AfterFunc(1ms, [&] { ran.set_value(std::this_thread::get_id()); });
  auto id = ran.get_future();
  ASSERT_EQ(id.wait_for(30s), std::future_status::ready);
  EXPECT_NE(id.get(), std::this_thread::get_id());
}

TEST(RealTimeClock, StoppedAndUnfiredTimersNeverRun) {
  std::atomic<int> runs = 0;
  Timer far;
  {
    RealTimeClock clock;
    Timer stopped = clock.AfterFunc(1h, [&] { ++runs; });
    far = clock.AfterFunc(1h, [&] { ++runs; });
    EXPECT_TRUE(stopped.Stop());
    EXPECT_TRUE(far.Pending());
  }  // joins the worker; the pending timer is dropped
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(far.Stop());
}

TEST(RealTimeClock, SleepAndNowMove) {
  Clock& clock = RealClock();
  const SteadyTime s0 = clock.Steady();
  clock.Sleep(2ms);
  EXPECT_GE(clock.Since(s0), 2ms);
}

}  // namespace
}  // namespace vantle::base
