/*
 * Checks which global a job finds when it names a preparer, names another one or names none.
 * Nearly all the pools have a single thread, so consecutive jobs share one interpreter and
 * whatever that thread kept from the job before is what the next job meets. A counting preparer
 * leaves a tag and a host function in the global; jobs then compare the count, the realm's own
 * answer about who prepared it, and what a script can see. The count is read from the test thread
 * while the interpreter thread raises it, hence an atomic.
 */
#include "platform/js/preparer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/js/kept_globals.h"
#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using testing::Outcome;

// Defines preparedBy (its tag) and Who(), which returns the string bound as the run's state.
class Tagged final : public Preparer {
 public:
  explicit Tagged(std::string tag) : tag_(std::move(tag)) {}
  base::Status Prepare(Realm& realm) const override {
    // Raised before the set-up is done, so a test that sees the new count knows only that the
    // preparation has begun. The next job still gets a finished global, because the pool's one
    // thread must complete this call first.
    prepares_.fetch_add(1);
    TRY(realm.DefineValue("preparedBy", json::Value(tag_)));
    return realm.DefineFunction("Who", [](const CallInfo& call) -> base::Result<json::Value> {
      // Looked up at call time, since no run exists yet when the function is defined. The pointer
      // is null both when nothing is bound and when the bound state has another type.
      const std::string* who = call.Owner().RunState<std::string>();
      if (!who) return base::Fail("Who: no run bound");
      return json::Value(*who);
    });
  }
  int prepares() const { return prepares_.load(); }

 private:
  std::string tag_;
  mutable std::atomic<int> prepares_{0};
};

class Failing final : public Preparer {
 public:
  base::Status Prepare(Realm&) const override { return base::Fail("set-up failed"); }
};

// Evaluates source in a job asking for preparer (none: a plain job).
base::Result<json::Value> EvalPrepared(Pool& pool, const std::shared_ptr<const Preparer>& preparer,
                               const std::string& source) {
  // Capturing source by reference is fine because Run waits for the job to end before returning.
  return pool.Run([&](Realm& realm) { return realm.Evaluate(source); }, nullptr, preparer);
}

// typeof gives "undefined" for a name that does not exist instead of throwing, so the same probe
// works in a plain global.
constexpr std::string_view kWhatIsSetUp = "typeof preparedBy + ',' + typeof Who";

// The count follows the run number: run 1 sets up inline (0 to 1), the thread then prepares ahead
// (1 to 2), and run 2 takes that global with the count still at 2.
TEST(Preparer, JobGetsTheGlobalPreparedForItBeforeItStarts) {
  Pool pool({.threads = 1, .max_threads = 1});
  auto a = std::make_shared<Tagged>("a");
  for (int run = 1; run <= 3; run++) {
    if (run > 1) {
      // After a job has answered, its thread prepares the next global on its own.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (a->prepares() < run && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    // Only the first job sets up its own global; a later one takes the one made ahead.
    auto seen = pool.Run(
        [&](Realm& realm) -> base::Result<json::Value> {
          EXPECT_TRUE(realm.PreparedBy(*a));
          // Had run 2 ignored the global made ahead and set up its own, the count would be 3 here.
          EXPECT_EQ(a->prepares(), run) << "run " << run;
          return realm.Evaluate("preparedBy");
        },
        nullptr, a);
    EXPECT_EQ(Outcome(seen), R"("a")");
  }
}

// The order a, plain, a, b, a makes the job after each change of preparer meet a thread whose last
// job wanted something else. Both preparers have the same type, so they can be told apart only by
// identity.
TEST(Preparer, OtherJobsGetTheirOwnGlobal) {
  Pool pool({.threads = 1, .max_threads = 1});
  auto a = std::make_shared<Tagged>("a");
  auto b = std::make_shared<Tagged>("b");
  EXPECT_EQ(Outcome(EvalPrepared(pool, a, "preparedBy")), R"("a")");
  // A plain job after a prepared one, and a prepared one after a plain one.
  auto plain = pool.Run([&](Realm& realm) -> base::Result<json::Value> {
    EXPECT_FALSE(realm.PreparedBy(*a));
    return realm.Evaluate(std::string(kWhatIsSetUp));
  });
  EXPECT_EQ(Outcome(plain), R"("undefined,undefined")");
  EXPECT_EQ(Outcome(EvalPrepared(pool, a, "preparedBy")), R"("a")");
  auto other = pool.Run(
      [&](Realm& realm) -> base::Result<json::Value> {
        EXPECT_TRUE(realm.PreparedBy(*b));
        EXPECT_FALSE(realm.PreparedBy(*a));
        return realm.Evaluate("preparedBy");
      },
      nullptr, b);
  EXPECT_EQ(Outcome(other), R"("b")");
  EXPECT_EQ(Outcome(EvalPrepared(pool, a, "preparedBy")), R"("a")");
}

TEST(Preparer, GlobalOfAGonePreparerIsNeverUsed) {
  Pool pool({.threads = 1, .max_threads = 1});
  auto a = std::make_shared<Tagged>("a");
  EXPECT_EQ(Outcome(EvalPrepared(pool, a, "preparedBy")), R"("a")");
  a.reset();  // the thread holds a global prepared by it; a new preparer may take its address
  auto b = std::make_shared<Tagged>("b");
  auto seen = pool.Run(
      [&](Realm& realm) -> base::Result<json::Value> {
        // Taking the old global for b's would leave this count at 0 and make the script read "a".
        EXPECT_EQ(b->prepares(), 1);  // its own global, set up at the start of this job
        return realm.Evaluate("preparedBy");
      },
      nullptr, b);
  EXPECT_EQ(Outcome(seen), R"("b")");
}

TEST(Preparer, FailedSetUpFailsOnlyTheJobThatAskedForIt) {
  Pool pool({.threads = 1, .max_threads = 1});
  auto failing = std::make_shared<Failing>();
  // The script would answer 1 if it ran, so the error text shows that the job's body was skipped.
  // Asking twice, then running a plain job, shows the sole thread goes on serving after the
  // failures.
  EXPECT_EQ(Outcome(EvalPrepared(pool, failing, "1")), "error: set-up failed");
  EXPECT_EQ(Outcome(EvalPrepared(pool, failing, "1")), "error: set-up failed");
  EXPECT_EQ(Outcome(EvalPrepared(pool, nullptr, std::string(kWhatIsSetUp))), R"("undefined,undefined")");
}

TEST(Preparer, NothingARunDidReachesTheNextUnlessRestored) {
  Pool pool({.threads = 1, .max_threads = 1});
  auto a = std::make_shared<Tagged>("a");
  // Names the preparer put there. The script overwrites both, yet neither may appear among the
  // captured globals.
  const NameSet host = {"preparedBy", "Who"};
  auto kept = pool.Run(
      [&](Realm& realm) -> base::Result<json::Value> {
        TRY(realm.Evaluate("var v = 1; let l = 2; globalThis.g = 3; Who = 4; preparedBy = 'x';"
                           "Number.prototype.extra = 5;"));
        return CaptureGlobals(realm, json::Value::Object(), host);
      },
      nullptr, a);
  ASSERT_TRUE(kept) << kept.error().Text();
  // Only v and g are captured: a top-level let is not a property of the global object, and extra
  // sits on Number.prototype rather than on the global.
  EXPECT_EQ(testing::Text(*kept), R"({"g":3,"v":1})");
  // The last entry reads through Number.prototype, so a patch that outlived its run would show as
  // "number".
  const std::string probe =
      "[typeof v, typeof l, typeof g, typeof Who, preparedBy, typeof (1).extra].join()";
  EXPECT_EQ(Outcome(EvalPrepared(pool, a, probe)), R"("undefined,undefined,undefined,function,a,undefined")");
  auto restored = pool.Run(
      [&](Realm& realm) -> base::Result<json::Value> {
        TRY(RestoreGlobals(realm, *kept));
        return realm.Evaluate(probe);
      },
      nullptr, a);
  // Restoring brings back v and g alone; Who and preparedBy stay as the preparer made them, not as
  // the earlier script left them.
  EXPECT_EQ(Outcome(restored), R"("number,undefined,number,function,a,undefined")");
}

TEST(Preparer, HostFunctionReadsTheStateOfTheRunCallingIt) {
  Pool pool({.threads = 1, .max_threads = 1});
  auto a = std::make_shared<Tagged>("a");
  auto run = [&](auto bind) {
    return pool.Run(
        [&](Realm& realm) -> base::Result<json::Value> {
          bind(realm);
          // The script catches the host function's error and returns its message, so a refused
          // call still ends in a successful run whose text can be compared.
          return realm.Evaluate("try { Who() } catch (e) { 'threw: ' + e.message }");
        },
        nullptr, a);
  };
  std::string first = "first", second = "second";
  int number = 7;
  EXPECT_EQ(Outcome(run([&](Realm& r) { r.BindRunState(&first); })), R"("first")");
  EXPECT_EQ(Outcome(run([&](Realm& r) { r.BindRunState(&second); })), R"("second")");
  // No state, state of another type, and state unbound again all fail the call, not the run.
  const std::string refused = R"("threw: Who: no run bound")";
  EXPECT_EQ(Outcome(run([](Realm&) {})), refused);
  EXPECT_EQ(Outcome(run([&](Realm& r) { r.BindRunState(&number); })), refused);
  EXPECT_EQ(Outcome(run([&](Realm& r) {
              r.BindRunState(&first);
              r.UnbindRunState();
            })),
            refused);
}

}  // namespace
}  // namespace vantle::js
