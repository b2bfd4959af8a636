/*
 * Exercises context trees end to end: cancellation, causes, deadlines, values and end-of-context
 * callbacks. Most tests build a small tree, end one node, then check which relatives ended and
 * with what error and cause. Canceling runs its callbacks on the calling thread, so
 * single-threaded tests can check results right after the call. Deadline tests mostly move a
 * FakeClock by hand, which makes expiry exact; one uses the real clock. The last test races
 * creation of children against cancellation and must join its threads before it reads the totals.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vantle::base {
namespace {

using namespace std::chrono_literals;

// kActor and kOther share a value type on purpose: a lookup compares key addresses, so one must
// never find the other's value.
const ContextKey<std::string> kActor;
const ContextKey<std::string> kOther;
const ContextKey<int> kCount;

// The error of a Status that must have failed.
Error ErrOf(const Status& s) {
  // EXPECT_FALSE records the failure but does not stop the test, so a placeholder error is
  // returned instead of asking a success for its error.
  EXPECT_FALSE(s.has_value());
  return s.has_value() ? Error("<ok>") : s.error();
}

TEST(Context, BackgroundNeverEnds) {
  Context bg;
  EXPECT_FALSE(bg.Done());
  EXPECT_TRUE(bg.Err().has_value());
  EXPECT_TRUE(bg.Cause().has_value());
  EXPECT_FALSE(bg.Deadline().has_value());
  EXPECT_EQ(bg.Value(kActor), nullptr);
  // With no cancel state to wait on, WaitFor just sleeps out the 1ms and returns false.
  EXPECT_FALSE(bg.WaitFor(1ms));
  EXPECT_FALSE(Background().Done());
}

TEST(Context, CancelEndsTheContextAndItsDescendantsOnly) {
  auto [parent, cancel_parent] = WithCancel(Context{});
  auto [child, cancel_child] = WithCancel(parent);
  auto [sibling, cancel_sibling] = WithCancel(parent);
  // A value context shares its parent's cancel state, so great below is linked directly to child's
  // state.
  Context grandchild = WithValue(child, kCount, 3);
  auto [great, cancel_great] = WithCancel(grandchild);

  cancel_child();
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(grandchild.Done());
  EXPECT_TRUE(great.Done());
  EXPECT_FALSE(parent.Done());
  EXPECT_FALSE(sibling.Done());
  EXPECT_TRUE(Is(ErrOf(great.Err()), ErrCanceled));
  EXPECT_EQ(ErrOf(great.Err()).Text(), "context canceled");

  cancel_parent();
  EXPECT_TRUE(sibling.Done());
  EXPECT_TRUE(Is(ErrOf(sibling.Cause()), ErrCanceled));
  cancel_parent();  // again: nothing changes
  cancel_sibling();
  cancel_great();
  EXPECT_TRUE(Is(ErrOf(sibling.Err()), ErrCanceled));

  // A child of an ended parent starts ended.
  auto [late, cancel_late] = WithCancel(parent);
  // Registration on an ended parent is refused, and the new child then copies the parent's error
  // and cause before WithCancel returns.
  EXPECT_TRUE(late.Done());
  late.Wait();
}

TEST(Context, CauseTravelsDownAndOnlyTheFirstCounts) {
  const Error why = Errorf("client went away ({})", 42);
  auto [root, cancel] = WithCancelCause(Context{});
  auto [child, cancel_child] = WithCancel(WithValue(root, kActor, std::string("user")));
  cancel(why);
  cancel(Error("later cause"));
  EXPECT_TRUE(Is(ErrOf(root.Err()), ErrCanceled));
  EXPECT_TRUE(ErrOf(root.Cause()).SameAs(why));
  EXPECT_TRUE(Is(ErrOf(child.Err()), ErrCanceled));
  EXPECT_TRUE(ErrOf(child.Cause()).SameAs(why));
  // child already ended through root, so its own cancel must not replace the inherited cause.
  cancel_child();
  EXPECT_TRUE(ErrOf(child.Cause()).SameAs(why));
}

TEST(Context, ErrWorksWithTry) {
  auto work = [](const Context& ctx) -> Result<int> {
    TRY(ctx.Err());
    return 7;
  };
  auto [ctx, cancel] = WithCancel(Context{});
  EXPECT_EQ(work(ctx).value(), 7);
  cancel();
  EXPECT_TRUE(Is(work(ctx).error(), ErrCanceled));
}

TEST(Context, DeadlineOnAFakeClock) {
  FakeClock clock;
  const SysTime start = clock.Now();
  auto [ctx, cancel] = WithTimeout(Context{}, 5s, clock);
  auto [child, cancel_child] = WithCancel(ctx);
  ASSERT_TRUE(ctx.Deadline().has_value());
  EXPECT_EQ(*ctx.Deadline(), start + 5s);
  EXPECT_EQ(child.Deadline(), ctx.Deadline());

  // A later deadline below an earlier one keeps the earlier one.
  auto [later, cancel_later] = WithTimeout(ctx, 1h, clock);
  // The parent's 5s deadline comes before 1h, so later arms no timer of its own and ends through
  // ctx.
  EXPECT_EQ(later.Deadline(), ctx.Deadline());
  // An earlier one wins.
  auto [sooner, cancel_sooner] = WithTimeout(ctx, 2s, clock);
  EXPECT_EQ(*sooner.Deadline(), start + 2s);

  clock.Advance(2s);
  EXPECT_TRUE(sooner.Done());
  EXPECT_FALSE(ctx.Done());
  // 2s + 2999ms = 4.999s, still 1ms short of ctx's deadline.
  clock.Advance(2999ms);
  EXPECT_FALSE(ctx.Done());
  clock.Advance(1ms);
  EXPECT_TRUE(ctx.Done());
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(later.Done());
  for (const Context* c : {&ctx, &child, &later, &sooner}) {
    EXPECT_TRUE(Is(ErrOf(c->Err()), ErrDeadlineExceeded));
    EXPECT_TRUE(Is(ErrOf(c->Cause()), ErrDeadlineExceeded));
  }
  EXPECT_EQ(ErrOf(ctx.Err()).Text(), "context deadline exceeded");
  cancel();  // after the deadline: still deadline exceeded
  EXPECT_TRUE(Is(ErrOf(ctx.Err()), ErrDeadlineExceeded));
}

TEST(Context, CancelBeforeTheDeadlineStopsTheTimer) {
  FakeClock clock;
  auto [ctx, cancel] = WithDeadline(Context{}, clock.Now() + 1min, clock);
  EXPECT_EQ(clock.PendingTimers(), 1u);
  // Cancel takes the timer out of the state and stops it, so the pending count drops without the
  // clock moving.
  cancel();
  EXPECT_EQ(clock.PendingTimers(), 0u);
  clock.Advance(2min);
  EXPECT_TRUE(Is(ErrOf(ctx.Err()), ErrCanceled));
}

TEST(Context, DroppedDeadlineContextReleasesItsTimer) {
  FakeClock clock;
  {
    // Both ctx and cancel own the state, while the timer's callback holds only a weak reference.
    // Leaving the block therefore destroys the state, whose destructor stops the timer.
    [[maybe_unused]] auto [ctx, cancel] = WithTimeout(Context{}, 1min, clock);
    EXPECT_EQ(clock.PendingTimers(), 1u);
  }
  EXPECT_EQ(clock.PendingTimers(), 0u);
}

TEST(Context, PastDeadlineEndsAtOnceAndCauseVariantsReportTheirCause) {
  FakeClock clock;
  auto [past, cancel_past] = WithDeadline(Context{}, clock.Now() - 1s, clock);
  EXPECT_TRUE(Is(ErrOf(past.Err()), ErrDeadlineExceeded));
  EXPECT_EQ(clock.PendingTimers(), 0u);

  const Error slow("execution timed out after 30s");
  auto [run, cancel_run] = WithTimeoutCause(Context{}, 30s, slow, clock);
  clock.Advance(30s);
  EXPECT_TRUE(Is(ErrOf(run.Err()), ErrDeadlineExceeded));
  EXPECT_TRUE(ErrOf(run.Cause()).SameAs(slow));

  // Zero time left counts as already past: the context ends during creation, with the given cause.
  auto [zero, cancel_zero] = WithTimeoutCause(Context{}, 0s, slow, clock);
  EXPECT_TRUE(ErrOf(zero.Cause()).SameAs(slow));
}

TEST(Context, ValuesAreFoundUpTheChainByKeyIdentity) {
  Context a = WithValue(Context{}, kActor, std::string("user"));
  auto [b, cancel] = WithCancel(a);
  Context c = WithValue(b, kCount, 5);
  Context d = WithValue(c, kActor, "agent-1");  // shadows, converted to std::string

  // The search goes from c through b, whose null key matches nothing, to a.
  ASSERT_NE(c.Value(kActor), nullptr);
  EXPECT_EQ(*c.Value(kActor), "user");
  EXPECT_EQ(*d.Value(kActor), "agent-1");
  EXPECT_EQ(*d.Value(kCount), 5);
  EXPECT_EQ(a.Value(kCount), nullptr);
  EXPECT_EQ(d.Value(kOther), nullptr);  // same value type, different key
  ASSERT_NE(d.Lookup(kCount), nullptr);
  EXPECT_EQ(std::any_cast<int>(*d.Lookup(kCount)), 5);

  // Values share the cancellation of their parent.
  cancel();
  EXPECT_TRUE(d.Done());
}

TEST(Context, WithoutCancelKeepsValuesButNeverEnds) {
  FakeClock clock;
  auto [parent, cancel] = WithTimeout(WithValue(Context{}, kActor, std::string("user")), 1s, clock);
  Context detached = WithoutCancel(parent);
  auto [child, cancel_child] = WithCancel(detached);
  cancel();
  // The parent is canceled and its 1s deadline passes too; detached has no cancel state, so
  // neither can reach it.
  clock.Advance(1h);
  EXPECT_TRUE(parent.Done());
  EXPECT_FALSE(detached.Done());
  EXPECT_FALSE(detached.Deadline().has_value());
  EXPECT_FALSE(child.Done());
  ASSERT_NE(detached.Value(kActor), nullptr);
  EXPECT_EQ(*detached.Value(kActor), "user");
  cancel_child();
  EXPECT_TRUE(child.Done());
  EXPECT_FALSE(detached.Done());
}

TEST(Context, AfterFuncRunsOnceWhenTheContextEnds) {
  auto [parent, cancel_parent] = WithCancel(Context{});
  auto [ctx, cancel] = WithCancel(parent);
  int ran = 0, stopped_ran = 0;
  auto stop = AfterFunc(ctx, [&] { ++ran; });
  auto stop_other = AfterFunc(ctx, [&] { ++stopped_ran; });
  // Stopping and firing compete for one atomic flag: the first stop claims it and returns true,
  // the second finds it taken.
  EXPECT_TRUE(stop_other());
  EXPECT_FALSE(stop_other());
  cancel_parent();  // ends ctx through its parent
  cancel();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(stopped_ran, 0);
  EXPECT_FALSE(stop());  // it has run

  // Registering on an ended context runs the callback at once, on this thread.
  std::thread::id where;
  auto late = AfterFunc(ctx, [&] { where = std::this_thread::get_id(); });
  EXPECT_EQ(where, std::this_thread::get_id());
  EXPECT_FALSE(late());

  // On a context that never ends, the callback never runs and stop reports that it kept it.
  auto never = AfterFunc(Context{}, [&] { ++ran; });
  EXPECT_TRUE(never());
  EXPECT_EQ(ran, 1);
}

TEST(Context, CallbacksRunInOrderAndSurviveAThrowingOne) {
  auto [ctx, cancel] = WithCancel(Context{});
  std::vector<int> order;
  AfterFunc(ctx, [&] { order.push_back(1); });
  // Each callback runs under its own catch, so this exception must not keep the third one from
  // running.
  AfterFunc(ctx, [] { throw std::runtime_error("boom"); });
  AfterFunc(ctx, [&] {
    order.push_back(3);
    // Re-entrant use from inside a callback must not deadlock.
    AfterFunc(ctx, [&] { order.push_back(4); });
    EXPECT_TRUE(ctx.Done());
  });
  cancel();
  // The context is already marked done when callbacks run, so the nested registration runs inline,
  // putting 4 straight after 3.
  EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
}

TEST(Context, DeadlineFiresOnTheRealClock) {
  auto [ctx, cancel] = WithTimeout(Context{}, 1ms);
  // 30s is only an upper bound for a slow machine; the wait returns as soon as the 1ms deadline
  // fires.
  ASSERT_TRUE(ctx.WaitFor(30s));
  EXPECT_TRUE(Is(ErrOf(ctx.Err()), ErrDeadlineExceeded));
}

TEST(Context, ConcurrentCancelWakesAllWaitersAndReachesEveryChild) {
  for (int round = 0; round < 20; ++round) {
    auto [root, cancel] = WithCancel(Context{});
    std::atomic<int> woke = 0, callbacks = 0;
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&, root = root] {
        root.Wait();
        ++woke;
      });
    }
    std::vector<Context> kids[4];
    for (int i = 0; i < 4; ++i) {
      // Children made while the root is being canceled must still end, and each callback
      // must run exactly once.
      threads.emplace_back([&, i, root = root] {
        for (int k = 0; k < 50; ++k) {
          auto [child, cancel_child] = WithCancel(root);
          AfterFunc(child, [&] { ++callbacks; });
          // Keeping the handle matters: a child destroyed before it ends would never run its
          // callback, and the count would fall short. Each thread writes only its own kids[i], so
          // no lock is needed.
          kids[i].push_back(child);
        }
        kids[i].back().Wait();
      });
    }
    std::vector<std::jthread> cancelers;
    // Three threads race on one state; one ends it and the others return at once.
    for (int i = 0; i < 3; ++i) cancelers.emplace_back([c = cancel] { c(); });
    // Joining the cancelers first guarantees that the winner has run the callbacks it took.
    // Joining the rest then covers callbacks run inline by late children, so the total of 200 is
    // final.
    cancelers.clear();
    threads.clear();
    EXPECT_EQ(woke, 4);
    EXPECT_EQ(callbacks, 4 * 50);
    for (const auto& list : kids) {
      for (const Context& kid : list) EXPECT_TRUE(Is(ErrOf(kid.Err()), ErrCanceled));
    }
  }
}

}  // namespace
}  // namespace vantle::base
