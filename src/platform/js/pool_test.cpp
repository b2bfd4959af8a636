#include "platform/js/pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <js/GCAPI.h>
#include <jsapi.h>

#include "platform/js/pool_testing.h"

namespace vantle::js {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;

constexpr auto kPatience = 10s;  // bound on every wait; reached only when something is broken

// A one-shot signal between the test and a host function.
class Signal {
 public:
  void Raise() {
    std::lock_guard lock(mu_);
    raised_ = true;
    cv_.notify_all();
  }
  bool Wait() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kPatience, [&] { return raised_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool raised_ = false;
};

// Defines Started(), which raises started, and evaluates source.
auto EvaluateAfterStart(Signal& started, std::string source) {
  return [&started, source = std::move(source)](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.DefineFunction("Started", [&started](const CallInfo&) -> base::Result<json::Value> {
      started.Raise();
      return json::Value();
    }));
    return realm.Evaluate(source);
  };
}

base::Result<json::Value> Eval(Pool& pool, const std::string& source) {
  return pool.Run([&](Realm& realm) { return realm.Evaluate(source); });
}

// Eval that gives up (interrupting the run) instead of hanging when the run does not end.
base::Result<json::Value> EvalBounded(Pool& pool, const std::string& source) {
  auto run = std::make_shared<RunHandle>();
  auto result = pool.Submit([&](Realm& realm) { return realm.Evaluate(source); }, run);
  if (result.wait_for(kPatience) != std::future_status::ready) {
    run->Interrupt();
    result.wait();
    return base::Fail("run did not end");
  }
  return result.get();
}

const char* kSum = "let s = 0; for (let i = 0; i < 100000; i++) s += i; s";
const char* kSumResult = "4999950000";

TEST(Pool, RunsFourScriptsAtTheSameTime) {
  Pool pool({.threads = 4});
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  std::set<std::thread::id> threads;
  auto job = [&](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.DefineFunction("Arrive", [&](const CallInfo&) -> base::Result<json::Value> {
      std::unique_lock lock(mu);
      inside++;
      threads.insert(std::this_thread::get_id());
      cv.notify_all();
      return cv.wait_for(lock, kPatience, [&] { return inside == 4; });
    }));
    return realm.Evaluate("Arrive() ? 'all four inside' : 'alone'");
  };
  std::vector<std::future<base::Result<json::Value>>> runs;
  for (int i = 0; i < 4; i++) runs.push_back(pool.Submit(job));
  for (auto& run : runs) EXPECT_EQ(Outcome(run.get()), "\"all four inside\"");
  EXPECT_EQ(threads.size(), 4u);
}

// Jobs that hold every thread (long runs, pinned sessions) do not hold up the next job: the
// pool starts another thread, up to its bound, and the extra threads end once idle.
TEST(Pool, GrowsWhileEveryThreadIsBusyAndShrinksWhenIdle) {
  Pool pool({.threads = 1, .max_threads = 3, .idle_timeout = 50ms});
  EXPECT_EQ(pool.Size(), 1u);
  Signal release;
  std::vector<Signal> started(3);
  std::vector<std::future<base::Result<json::Value>>> held;
  for (int i = 0; i < 3; i++) {
    held.push_back(pool.Submit([&, i](Realm& realm) -> base::Result<json::Value> {
      started[i].Raise();
      release.Wait();
      return realm.Evaluate("'held'");
    }));
    ASSERT_TRUE(started[i].Wait()) << "job " << i << " waited behind the others";
  }
  EXPECT_EQ(pool.Size(), 3u);
  // At the bound, a job waits for a thread to come free.
  auto queued = pool.Submit([](Realm& realm) { return realm.Evaluate("'queued'"); });
  EXPECT_EQ(queued.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(pool.Size(), 3u);
  release.Raise();
  for (auto& h : held) EXPECT_EQ(Outcome(h.get()), "\"held\"");
  EXPECT_EQ(Outcome(queued.get()), "\"queued\"");
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (pool.Size() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(pool.Size(), 1u);
  // Grown again when needed.
  Signal again;
  auto blocker = pool.Submit([&](Realm&) -> base::Status {
    again.Wait();
    return base::Ok();
  });
  EXPECT_EQ(Outcome(EvalBounded(pool, kSum)), kSumResult);
  again.Raise();
  EXPECT_TRUE(blocker.get());
}

// A job given a wait fails with ErrNoInterpreter when every thread stays held past it, and
// leaves nothing behind in the queue; with a thread free, or one freed within the wait, it
// runs as usual.
TEST(Pool, RunWithinGivesUpWhenNoThreadComesFree) {
  Pool pool({.threads = 1, .max_threads = 2});
  std::vector<std::shared_ptr<RunHandle>> loops;
  std::vector<std::future<base::Result<json::Value>>> held;
  for (int i = 0; i < 2; i++) {
    Signal started;
    loops.push_back(std::make_shared<RunHandle>());
    held.push_back(pool.Submit(EvaluateAfterStart(started, "Started(); while (true) {}"), loops.back()));
    ASSERT_TRUE(started.Wait()) << "loop " << i;
  }
  bool ran = false;
  auto busy = pool.RunWithin(
      [&](Realm& realm) {
        ran = true;
        return realm.Evaluate("1");
      },
      50ms);
  ASSERT_FALSE(busy);
  EXPECT_TRUE(base::Is(busy.error(), ErrNoInterpreter)) << busy.error().Text();
  EXPECT_FALSE(ran);

  // One thread comes free while the next job waits: it runs there, within its wait.
  auto freed = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(50ms);
    loops[0]->Interrupt();
  });
  EXPECT_EQ(Outcome(pool.RunWithin([](Realm& realm) { return realm.Evaluate(kSum); }, 20s)),
            kSumResult);
  freed.get();
  EXPECT_EQ(Outcome(pool.RunWithin([](Realm& realm) { return realm.Evaluate(kSum); }, 50ms)),
            kSumResult);
  loops[1]->Interrupt();
  for (auto& h : held) EXPECT_TRUE(base::Is(h.get().error(), ErrInterrupted));
  EXPECT_FALSE(ran);  // the withdrawn job never ran later either
}

// A thread that is still making its interpreter will take the job: a short wait does not
// withdraw it (on a busy machine that start alone can outlast the wait).
TEST(Pool, RunWithinWaitsForAThreadThatIsStillStarting) {
  for (size_t base : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(base);
    Pool pool({.threads = base, .max_threads = 1});
    EXPECT_EQ(Outcome(pool.RunWithin([](Realm& realm) { return realm.Evaluate(kSum); }, 1ms)),
              kSumResult);
  }
}

TEST(Pool, EachJobGetsAFreshGlobal) {
  Pool pool({.threads = 1, .max_threads = 1});
  ASSERT_EQ(Outcome(Eval(pool, "var leaked = 1; globalThis.other = 2; let lex = 3; leaked")), "1");
  EXPECT_EQ(Outcome(Eval(pool, "[typeof leaked, typeof other, typeof lex]")),
            "[\"undefined\",\"undefined\",\"undefined\"]");
}

TEST(Pool, InterruptStopsALoopTheScriptCannotCatch) {
  Pool pool({.threads = 1, .max_threads = 1});
  for (const char* loop : {"try { while (true) {} } catch (e) {} 'escaped'",
                           "try { while (true) {} } finally { 'escaped' }",
                           "Promise.resolve().then(() => { while (true) {} }); 'completed'"}) {
    Signal started;
    auto run = std::make_shared<RunHandle>();
    auto result = pool.Submit(EvaluateAfterStart(started, std::string("Started();\n") + loop), run);
    ASSERT_TRUE(started.Wait()) << loop;
    run->Interrupt();
    ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready) << loop;
    auto r = result.get();
    ASSERT_FALSE(r) << loop;
    EXPECT_TRUE(base::Is(r.error(), ErrInterrupted)) << loop << ": " << r.error().Text();
    EXPECT_EQ(r.error().Text(), "script interrupted");

    // The same thread runs the next script normally, also after a late Interrupt().
    EXPECT_EQ(Outcome(EvalBounded(pool, kSum)), kSumResult) << loop;
    run->Interrupt();
    EXPECT_EQ(Outcome(EvalBounded(pool, kSum)), kSumResult) << loop;
  }
}

TEST(Pool, InterruptedRunLeavesNoPromiseJobsBehind) {
  Pool pool({.threads = 1, .max_threads = 1});
  // Interrupted while running a promise job, and while still in the script with jobs queued.
  // Had the queued loops survived, they would run inside the next run, which nobody stops.
  for (const char* script : {
           "Promise.resolve().then(() => { Started(); while (true) {} })\n"
           "  .then(() => { while (true) {} });\n"
           "Promise.resolve().then(() => { while (true) {} });",
           "Promise.resolve().then(() => { while (true) {} });\n"
           "Started(); while (true) {}",
       }) {
    Signal started;
    auto run = std::make_shared<RunHandle>();
    auto result = pool.Submit(EvaluateAfterStart(started, script), run);
    ASSERT_TRUE(started.Wait()) << script;
    run->Interrupt();
    EXPECT_TRUE(base::Is(result.get().error(), ErrInterrupted)) << script;
    EXPECT_EQ(Outcome(EvalBounded(pool, "'clean'")), "\"clean\"") << script;
  }
}

TEST(Pool, InterruptRequestLeftOverFromARunDoesNotStopTheNext) {
  Pool pool({.threads = 1, .max_threads = 1});
  auto run = std::make_shared<RunHandle>();
  // Interrupted after its last script, the run ends with the engine's request still pending,
  // so the next run on the thread meets it at its first interrupt check.
  auto first = pool.Run(
      [&](Realm& realm) -> base::Result<json::Value> {
        json::Value r = TRY(realm.Evaluate("'first'"));
        run->Interrupt();
        return r;
      },
      run);
  EXPECT_EQ(Outcome(first), "\"first\"");
  EXPECT_EQ(Outcome(EvalBounded(pool, kSum)), kSumResult);
}

TEST(Pool, InterruptBeforeTheRunStartsSkipsIt) {
  Pool pool({.threads = 1, .max_threads = 1});
  auto run = std::make_shared<RunHandle>();
  run->Interrupt();
  bool ran = false;
  auto r = pool.Run(
      [&](Realm&) {
        ran = true;
        return base::Ok();
      },
      run);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrInterrupted));
  EXPECT_FALSE(ran);
}

TEST(Pool, AHandleServesOneRun) {
  Pool pool({.threads = 1, .max_threads = 1});
  auto run = std::make_shared<RunHandle>();
  EXPECT_TRUE(pool.Run([](Realm&) { return base::Ok(); }, run));
  auto again = pool.Run([](Realm&) { return base::Ok(); }, run);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "js: run handle already used by another run");
}

TEST(Pool, ThousandsOfRunsOnOneThreadDoNotExhaustTheHeap) {
  // A small heap limit makes a leak of globals show within the loop.
  Pool pool({.threads = 1, .max_threads = 1, .max_heap_bytes = 64u << 20});
  const char* script =
      "let items = [];\n"
      "for (let i = 0; i < 2500; i++) items.push({i, name: 'item ' + i, tags: [i, i + 1]});\n"
      "items.length";
  for (int i = 0; i < 2000; i++) {
    auto r = Eval(pool, script);
    ASSERT_TRUE(r) << "run " << i << ": " << r.error().Text();
    ASSERT_EQ(r->AsNumber(), 2500);
  }
}

TEST(Pool, GlobalsLeftByRunsAreCollectedLongBeforeTheHeapLimit) {
  // Each run leaves its global behind; they hold far more outside the heap than in it, so a
  // thread that has served hundreds of runs must not still be carrying them all.
  Pool pool({.threads = 1});
  std::vector<size_t> heap;
  for (int i = 0; i < 600; i++) {
    auto r = pool.Run([&heap](Realm& realm) -> base::Result<json::Value> {
      heap.push_back(JS_GetGCParameter(realm.Context(), JSGC_BYTES));
      return realm.Evaluate("let parts = []; for (let i = 0; i < 200; i++) parts.push({i}); parts.length");
    });
    ASSERT_TRUE(r) << "run " << i << ": " << r.error().Text();
  }
  const size_t first = heap.front();
  const size_t most = *std::max_element(heap.begin(), heap.end());
  EXPECT_LE(most, first + (4u << 20)) << "first " << first << " bytes";
}

TEST(Pool, JobExceptionsBecomeErrors) {
  auto r = testing::SharedPool().Run([](Realm&) -> base::Status {
    throw std::runtime_error("kaput");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "kaput");
}

TEST(Pool, DestructionInterruptsRunningJobsAndFailsQueuedOnes) {
  auto pool = std::make_unique<Pool>(PoolOptions{.threads = 1, .max_threads = 1});
  Signal started;
  auto running = pool->Submit(EvaluateAfterStart(started, "Started(); while (true) {}"));
  auto queued = pool->Submit([](Realm& realm) { return realm.Evaluate("1"); });
  ASSERT_TRUE(started.Wait());
  pool.reset();
  EXPECT_TRUE(base::Is(running.get().error(), ErrInterrupted));
  EXPECT_TRUE(base::Is(queued.get().error(), ErrPoolClosed));
}

TEST(Pool, PromiseJobsRunBeforeTheResult) {
  std::vector<double> seen;
  auto r = testing::SharedPool().Run([&](Realm& realm) -> base::Result<json::Value> {
    TRY(realm.DefineFunction("Record", [&](const CallInfo& call) -> base::Result<json::Value> {
      seen.push_back(call.Arg(0).AsNumber());
      return json::Value();
    }));
    return realm.Evaluate(
        "Promise.resolve(2).then(Record);\n"
        "(async () => { await null; await null; Record(3); })();\n"
        "Record(1); 'sync part done'");
  });
  EXPECT_EQ(Outcome(r), "\"sync part done\"");
  EXPECT_EQ(seen, (std::vector<double>{1, 2, 3}));
}

TEST(Pool, InterruptOnDoneFollowsAContext) {
  Pool pool({.threads = 1, .max_threads = 1});
  auto [ctx, cancel] = base::WithCancel(base::Background());
  Signal started;
  auto run = std::make_shared<RunHandle>();
  auto stop = RunHandle::InterruptOnDone(ctx, run);
  auto result = pool.Submit(EvaluateAfterStart(started, "Started(); while (true) {}"), run);
  ASSERT_TRUE(started.Wait());
  cancel();
  EXPECT_TRUE(base::Is(result.get().error(), ErrInterrupted));
  EXPECT_FALSE(stop());
}

}  // namespace
}  // namespace vantle::js
