/*
 * Exercises pinned sessions on pools limited to a single thread, so whether the session holds that
 * thread shows in whether other jobs run. The tests cover shared variables, the hold on the
 * thread, interruption, and a pool destroyed before its session. Waits of 50ms expect work to be
 * still pending; those of 10s only bound work that should finish.
 */
#include "platform/js/pinned.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/js/pool.h"
#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;

TEST(Pinned, KeepsOneGlobalAcrossEvaluations) {
  Pool pool({.threads = 1, .max_threads = 1});
  Pinned session = pool.Pin();
  auto declared = session.EvaluateDetailed("let x = 1;");
  ASSERT_TRUE(declared) << declared.error().Text();
  EXPECT_TRUE(declared->undefined);
  EXPECT_EQ(Outcome(session.Evaluate("x + 1")), "2");
  // The function declaration adds no completion value, so the result is the assignment's 10.
  EXPECT_EQ(Outcome(session.Evaluate("x = 10; function twice(v) { return v * 2 }")), "10");
  ASSERT_TRUE(session.Run([](Realm& realm) {
    return realm.DefineFunction("Base", [](const CallInfo&) -> base::Result<json::Value> {
      return 100;
    });
  }));
  // twice(10) is 20, plus 100 from the native Base.
  EXPECT_EQ(Outcome(session.Evaluate("twice(x) + Base()")), "120");
  // A failed statement leaves the session usable.
  EXPECT_EQ(Outcome(session.Evaluate("nope")), "error: ReferenceError: nope is not defined");
  EXPECT_EQ(Outcome(session.Evaluate("x")), "10");
}

TEST(Pinned, HoldsItsThreadUntilReleased) {
  Pool pool({.threads = 1, .max_threads = 1});
  Pinned session = pool.Pin();
  ASSERT_EQ(Outcome(session.Evaluate("'pinned'")), "\"pinned\"");
  // With max_threads at 1 the pool cannot start another thread, so this job stays queued behind
  // the session.
  auto other = pool.Submit([](Realm& realm) { return realm.Evaluate("typeof x"); });
  EXPECT_EQ(other.wait_for(50ms), std::future_status::timeout);
  ASSERT_EQ(Outcome(session.Evaluate("var x = 1; x")), "1");
  session.Release();
  ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(Outcome(other.get()), "\"undefined\"");  // a fresh global, not the session's
  EXPECT_FALSE(session.Active());
  auto after = session.Evaluate("1");
  EXPECT_TRUE(base::Is(after.error(), ErrSessionEnded));
}

TEST(Pinned, InterruptEndsTheSessionsScripts) {
  Pool pool({.threads = 1, .max_threads = 1});
  Pinned session = pool.Pin();
  ASSERT_TRUE(session.Evaluate("let n = 5;"));
  auto looping = session.Submit([](Realm& realm) { return realm.Evaluate("while (true) {}"); });
  EXPECT_EQ(looping.wait_for(50ms), std::future_status::timeout);
  session.Interrupt();
  ASSERT_EQ(looping.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(base::Is(looping.get().error(), ErrInterrupted));
  EXPECT_TRUE(base::Is(session.Evaluate("n").error(), ErrInterrupted));
  // The only thread must leave Serve first, or the Run below would never return.
  session.Release();
  EXPECT_EQ(Outcome(pool.Run([](Realm& realm) { return realm.Evaluate("6 * 7"); })), "42");
}

TEST(Pinned, EndsWithThePool) {
  auto pool = std::make_unique<Pool>(PoolOptions{.threads = 1, .max_threads = 1});
  Pinned session = pool->Pin();
  ASSERT_TRUE(session.Evaluate("1"));
  // The pool's destructor ends the session with ErrPoolClosed; the Pinned still owns the session
  // object, so the next call fails at once instead of waiting.
  pool.reset();
  EXPECT_TRUE(base::Is(session.Evaluate("1").error(), ErrPoolClosed));
}

}  // namespace
}  // namespace vantle::js
