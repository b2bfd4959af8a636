/*
 * Runs JavaScript snippets on documents through Engine::Run and checks both the answer and what is
 * left behind: the tree, the revision, the kept globals and the failed snippet held for a retry.
 * The fixture's engine runs on a shared interpreter pool and knows only a small table of test
 * functions instead of the real design functions. Tests that need a fake clock, a measurer or a
 * full pool build an engine of their own. The edit matching, the closest-line hint and the JSON
 * forms are tested directly, without an engine.
 */
#include "execute/engine.h"

#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "base/clock.h"
#include "layout/measure.h"
#include "render/capturer.h"

#include "doc/actor.h"
#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "fsx/testdir.h"
#include "json/parse.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;

// The static is built on first use and shared by the engines that ask for it, so tests do not each
// start interpreters of their own.
std::shared_ptr<js::Pool> sharedPool() {
  static auto pool = std::make_shared<js::Pool>(js::PoolOptions{.threads = 2});
  return pool;
}

// Test-only design functions: adding a node through the run state, logging and warning, and
// a C++ fault.
std::vector<apiFunction> testAPI() {
  // Returns a fresh table on each call, so a test can add functions to its own copy. Engines are
  // given the table's address, so the table must outlive them.
  return {
      {"TestAdd",
       [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
         json::Value node = st.normalizeNewNode(json::Value::Object({{"type", "frame"}, {"name", call.argStr(0)}}));
         // A second argument pins the id, for tests that need a known one.
         if (!call.argStr(1).empty()) node.Set("id", call.argStr(1));
         // The id is settled before this point, so the tree, the names table and the returned
         // value all carry the same one.
         st.tree.Canvas(st.activePage()).Push(node);
         collectNames(node, st.out.names);
         st.warn("added " + call.argStr(0));
         return node.Get("id");
       },
       {}, touchResult},
      {"TestLog",
       [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
         st.out.logs.push_back(call.argStr(0));
         return json::Value();
       }},
      {"TestFault",
       [](runtimeState&, apiCall&) -> base::Result<json::Value> {
         // Thrown, not returned as a failed Result, to exercise the path for C++ exceptions.
         throw std::runtime_error("kaboom");
       }},
  };
}

// Member order matters: manager is built from home.cfg, and makeEngine passes the address of api,
// so both must exist before engine does. Destruction runs in reverse, so the engine goes before
// the table it points to.
struct Fixture : ::testing::Test {
  doc::testing::Home home;
  doc::Manager manager{home.cfg};
  std::vector<apiFunction> api = testAPI();
  std::unique_ptr<Engine> engine = makeEngine(std::chrono::seconds(30));

  std::unique_ptr<Engine> makeEngine(std::chrono::nanoseconds timeout) {
    return std::make_unique<Engine>(EngineOptions{.pool = sharedPool(), .timeout = timeout, .api = &api});
  }
  std::shared_ptr<doc::Document> open(std::string_view name) {
    auto d = manager.Create(name);
    EXPECT_TRUE(d.has_value());
    return *d;
  }
  RunResult run(doc::Document& d, std::string input) {
    return engine->Run(base::Background(), d, Request{.input = std::move(input)});
  }
  // Sends only the edits and the id, with no input, so the engine has to patch the snippet it
  // recorded for d.
  RunResult retry(doc::Document& d, std::string id, std::vector<Edit> edits) {
    return engine->Run(base::Background(), d, Request{.edits = std::move(edits), .editID = std::move(id)});
  }
};

using EngineTest = Fixture;

// Input of nothing but whitespace counts as empty.
TEST_F(EngineTest, EmptySnippetIsRecordedNowhere) {
  auto d = open("A");
  RunResult r = run(*d, " \n\t ");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "empty snippet");
  EXPECT_EQ(r.editID, "");
  // Nothing was recorded: the first real failure still gets the first edit id.
  RunResult again = retry(*d, "edit-1", {{"x", "y"}});
  EXPECT_EQ(again.error, "unknown editId \"edit-1\": no failed snippet to retry, resend input");
  // Two refused calls came before this one, the empty snippet and the unknown id, and neither used
  // up a number.
  EXPECT_EQ(run(*d, "throw new Error('x')").editID, "edit-1");
}

// The counter belongs to the engine, while the record of the failed snippet belongs to one
// document. A's second failure is therefore edit-3, since B took edit-2, and it replaces edit-1 as
// the one A can retry.
TEST_F(EngineTest, EditIDsCountAcrossDocumentsAndOnlyTheLatestRetries) {
  auto a = open("A");
  auto b = open("B");
  auto c = open("C");
  EXPECT_EQ(run(*a, "throw 1").editID, "edit-1");
  EXPECT_EQ(run(*b, "throw 2").editID, "edit-2");
  EXPECT_EQ(run(*a, "TestLog('a'); throw 3").editID, "edit-3");

  RunResult old = retry(*a, "edit-1", {{"3", "4"}});
  EXPECT_EQ(old.error,
            "unknown editId \"edit-1\": only the latest failed snippet can be retried, use editId "
            "\"edit-3\"");
  EXPECT_EQ(old.editID, "");
  // edit-2 exists, but it is B's; C has never failed, so it has nothing to retry.
  EXPECT_EQ(retry(*c, "edit-2", {{"2", "5"}}).error,
            "unknown editId \"edit-2\": no failed snippet to retry, resend input");

  // B's failure did not disturb A's record, and a failed edit keeps it as it was.
  RunResult bad = retry(*a, "edit-3", {{"nope", ""}});
  EXPECT_EQ(bad.editID, "edit-3");
  EXPECT_THAT(bad.error, HasSubstr("edit 1 of 1: find text not found"));
  RunResult fixed = retry(*a, "edit-3", {{"throw 3", "TestLog('fixed')"}});
  EXPECT_TRUE(fixed.success) << fixed.error;
  // The whole patched snippet runs again, so "a" is logged by this run and not carried over from
  // the failed one.
  EXPECT_EQ(fixed.logs, (std::vector<std::string>{"a", "fixed"}));
  // A later success does not clear the record; an edit id with no edits runs the input as sent.
  EXPECT_TRUE(retry(*a, "edit-3", {{"throw 3", "1"}}).success);
  // edit-9 was never given out; with no edits to apply, the id is not looked at.
  EXPECT_TRUE(engine->Run(base::Background(), *a, {.input = "TestLog(1)", .editID = "edit-9"}).success);
}

TEST(ApplyEdits, MessagesAndOrder) {
  const std::string code = "let a = 1;\nlet b = a + a;\nPrint(b);";
  struct Case {
    std::vector<Edit> edits;
    std::string want;  // the patched code, or the error
    bool ok;
  };
  const Case cases[] = {
      {{{"", "x"}}, "edit 1 of 1: find is empty", false},
      {{{"a + a", "a * 2"}, {"", "x"}}, "edit 2 of 2: find is empty", false},
      {{{"a", "z"}},
       "edit 1 of 1: find text matches 3 times: \"a\"; add surrounding text to make it unique, or "
       "set all: true to replace every match",
       false},
      {{{"a", "z", true}}, "let z = 1;\nlet b = z + z;\nPrint(b);", true},
      // Each edit sees the result of the one before.
      {{{"a + a", "a * 2"}, {"a * 2", "3"}}, "let a = 1;\nlet b = 3;\nPrint(b);", true},
      // "Prin" matches 4 bytes of line 3: hint; "Prx" only 2 and "let x" 4 of line 1.
      {{{"Prinf(b)", ""}},
       "edit 1 of 1: find text not found: \"Prinf(b)\"; copy it exactly from the failed "
       "snippet; closest is line 3: Print(b);",
       false},
      {{{"let x", ""}},
       "edit 1 of 1: find text not found: \"let x\"; copy it exactly from the failed snippet; "
       "closest is line 1: let a = 1;",
       false},
      {{{"Pri(b)", ""}},
       "edit 1 of 1: find text not found: \"Pri(b)\"; copy it exactly from the failed snippet",
       false},
  };
  for (const Case& c : cases) {
    auto got = applyEdits(code, c.edits);
    // Has to stop the test on a mismatch, because the next line reads either the value or the
    // error according to c.ok.
    ASSERT_EQ(got.has_value(), c.ok) << c.want;
    EXPECT_EQ(c.ok ? *got : got.error().Text(), c.want);
  }
}

// "abcd" shares only "abc" with the line abcz, while "abcde" shares "abcd" with abcdz and gets the
// hint. Lines count from 1 and are shown without their surrounding spaces.
TEST(ClosestLine, ThreeBytesGiveNoHintFourDo) {
  EXPECT_EQ(closestLine("x\n  abcz  \ny", "abcd"), "");
  EXPECT_EQ(closestLine("x\n  abcdz  \ny", "abcde"), "; closest is line 2: abcdz");
  // The first longest match wins; positions step by character.
  EXPECT_EQ(closestLine("é abcd1\nabcd2", "abcdX"), "; closest is line 1: é abcd1");
  // The line is 204 bytes long; the hint cuts it to 157 and adds three dots, 160 in all.
  std::string longLine(200, 'q');
  EXPECT_EQ(closestLine("qqqq" + longLine, "qqqqqqz"),
            "; closest is line 1: " + std::string(157, 'q') + "...");
}

// What is kept is data held in a var. fn is declared with var too, but its value is a function, so
// it is undefined in the next run, just like gone.
TEST_F(EngineTest, VarIsKeptForTheNextRunLetAndFunctionsAreNot) {
  auto d = open("A");
  auto other = open("B");
  ASSERT_TRUE(run(*d, "var kept = {n: 1, list: [1, 2]}; let gone = 2; var fn = function() {};")
                  .success);
  RunResult next = run(*d, "TestLog([typeof kept, kept.n, kept.list.length, typeof gone, typeof fn].join())");
  ASSERT_TRUE(next.success) << next.error;
  EXPECT_EQ(next.logs, (std::vector<std::string>{"object,1,2,undefined,undefined"}));
  // Another document has its own globals.
  RunResult elsewhere = run(*other, "TestLog(typeof kept)");
  EXPECT_EQ(elsewhere.logs, (std::vector<std::string>{"undefined"}));
  // A failed run does not change them.
  EXPECT_FALSE(run(*d, "kept = 5; throw 1").success);
  // Had the failed run's kept = 5 survived, kept.n would log "undefined" here.
  EXPECT_EQ(run(*d, "TestLog(String(kept.n))").logs, (std::vector<std::string>{"1"}));
}

// Logs and warnings of a failed run are still returned, since they help to mend the snippet. Names
// are not, because the nodes they would point to were never committed.
TEST_F(EngineTest, ThrowAfterAChangeLeavesTheDocumentAndIsRetryable) {
  auto d = open("A");
  const std::string before = *d->Content();
  const int64_t revision = d->Revision();
  RunResult r = run(*d, "TestAdd('Card'); TestLog('made it'); throw new Error('boom');");
  EXPECT_FALSE(r.success);
  EXPECT_THAT(r.error, HasSubstr("Error: boom"));
  EXPECT_EQ(r.logs, (std::vector<std::string>{"made it"}));
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"added Card"}));
  EXPECT_TRUE(r.names.empty());
  EXPECT_EQ(*d->Content(), before);
  EXPECT_EQ(d->Revision(), revision);

  RunResult fixed = retry(*d, r.editID, {{"throw new Error('boom');", ""}});
  ASSERT_TRUE(fixed.success) << fixed.error;
  ASSERT_EQ(fixed.names.count("Card"), 1u);
  // The run adds a single revision, and the Card of the failed attempt is not added to it.
  EXPECT_EQ(d->Revision(), revision + 1);
  auto tree = d->Tree();
  EXPECT_TRUE(tree->Find(fixed.names["Card"]).ok);
}

// Work that fails after the snippet's last statement (a rejected promise nothing handles)
// fails the run whole, as a throw does; a rejection the snippet handles does not.
TEST_F(EngineTest, ALateFailureFailsTheRunAndKeepsNothing) {
  auto d = open("A");
  const std::string before = *d->Content();
  const int64_t revision = d->Revision();
  // The first two snippets add their frame before the failure and the third adds it after an
  // await, once the last statement is done, so an unchanged document shows that neither kind is
  // kept. The expected errors stop before the column number.
  struct Case {
    const char* snippet;
    const char* error;
  } cases[] = {
      {"TestAdd('Card'); Promise.reject(new Error('x'));", "Error: x at snippet:1:"},
      {"TestAdd('Card'); Promise.resolve().then(() => { throw new Error('in then'); });",
       "Error: in then at snippet:1:"},
      {"(async () => { await null; TestAdd('Card'); throw new Error('after await'); })();",
       "Error: after await at snippet:1:"},
  };
  for (const Case& c : cases) {
    RunResult r = run(*d, c.snippet);
    EXPECT_FALSE(r.success) << c.snippet;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.snippet;
    EXPECT_FALSE(r.editID.empty()) << c.snippet;
    EXPECT_TRUE(r.names.empty()) << c.snippet;
    EXPECT_EQ(*d->Content(), before) << c.snippet;
    EXPECT_EQ(d->Revision(), revision) << c.snippet;
  }
  RunResult handled = run(*d, "TestAdd('Card'); Promise.reject(new Error('x')).catch(() => TestLog('caught'));");
  ASSERT_TRUE(handled.success) << handled.error;
  EXPECT_EQ(handled.logs, (std::vector<std::string>{"caught"}));
  // The same frame with a handled rejection is committed, so it is the unhandled failure that held
  // back the change above.
  EXPECT_EQ(d->Revision(), revision + 1);
}

// The snippet leaves a new global behind, but keeping a global is not a change to the document.
TEST_F(EngineTest, ARunThatChangesNothingSucceedsWithoutARevision) {
  auto d = open("A");
  const int64_t revision = d->Revision();
  RunResult r = run(*d, "var x = 1 + 1; TestLog(String(x));");
  EXPECT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(d->Revision(), revision);
}

// A snippet that calls no design function cannot change the tree, so nothing after it looks at
// the tree; what it leaves must still be what a full run leaves: the empty variables object
// settling gives a root without one, the globals it declares, and a tree the next change
// writes whole.
TEST_F(EngineTest, ARunWithoutDesignCallsLeavesWhatAFullRunLeaves) {
  auto d = open("A");
  ASSERT_TRUE(d->Mutate([](schema::Document& work) {
    work.Root.Erase("variables");
    return base::Ok();
  }));
  // Read after the erase, so that change is not counted among those of the runs.
  const int64_t start = d->Revision();
  // The cases build on each other: b needs a from the first run and c needs b, giving 1, 2 and 3.
  // Their order cannot be changed.
  const struct {
    std::string input;
    int64_t revisions;  // added by the run
  } cases[] = {
      {"var a = 1;", 1},  // the root gains its variables object
      {"var b = a + 1;", 0},
      {"1", 0},
      {"var c = b + 1; TestLog(String(c));", 0},
  };
  // Holds the expected revision as the runs add up: start + 1 after the first case, and the same
  // after the other three.
  int64_t want = start;
  for (const auto& c : cases) {
    RunResult r = run(*d, c.input);
    ASSERT_TRUE(r.success) << c.input << ": " << r.error;
    want += c.revisions;
    EXPECT_EQ(d->Revision(), want) << c.input;
  }
  auto tree = d->Tree();
  ASSERT_TRUE(tree.has_value());
  EXPECT_TRUE(tree->Root.Get("variables").IsObject());
  EXPECT_EQ(run(*d, "TestLog([a, b, c].join())").logs, (std::vector<std::string>{"1,2,3"}));

  const std::string id = run(*d, "TestAdd('after')").names.at("after");
  EXPECT_EQ(d->Revision(), want + 1);
  auto disk = json::Parse(fsx::TestDir::Read(d->Path()));
  ASSERT_TRUE(disk.has_value());
  auto now = d->Tree();
  ASSERT_TRUE(now.has_value());
  // The whole file is compared with the tree in memory, so a part left unwritten by the earlier
  // runs would show up here.
  EXPECT_EQ(*disk, now->Root);
  EXPECT_TRUE(now->Find(id).ok);
}

TEST_F(EngineTest, ASnippetThatNeverEndsTimesOutAndIsRetryable) {
  engine = makeEngine(std::chrono::milliseconds(150));
  auto d = open("A");
  // Both the catch and the finally lead on to more looping, which shows that a script can neither
  // swallow the time-out nor outlast it.
  RunResult r = run(*d, "TestAdd('Loop'); try { while (true) {} } catch (e) {} finally { while (true) {} }");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "execution timed out after 150ms");
  ASSERT_FALSE(r.editID.empty());
  // Cutting out the loops leaves only the TestAdd call, which has to finish within a new 150 ms of
  // its own.
  RunResult fixed = retry(*d, r.editID, {{"try { while (true) {} } catch (e) {} finally { while (true) {} }", ""}});
  EXPECT_TRUE(fixed.success) << fixed.error;
}

// The limit holds outside the interpreter too: a run whose time ran out while a host call
// worked, or after the script's last statement, fails with the time-out and changes nothing,
// instead of going on to settle and commit.
TEST_F(EngineTest, TimeRunningOutOutsideTheScriptFailsTheRun) {
  // Time moves only when a test calls Advance, so the 30 second limit is reached without waiting.
  // The clock is declared before the engine that holds its address.
  base::FakeClock clock;
  std::vector<apiFunction> timed = testAPI();
  timed.push_back({"TestTimeUp", [&clock](runtimeState&, apiCall&) -> base::Result<json::Value> {
                     clock.Advance(std::chrono::seconds(30));
                     return json::Value();
                   }});
  Engine e(EngineOptions{
      .pool = sharedPool(), .timeout = std::chrono::seconds(30), .clock = &clock, .api = &timed});
  auto d = open("A");
  const auto before = d->Revision();
  // In the first snippet the time is used up by the last call, with no script left to interrupt;
  // in the second a design call still follows. Both must end the same way.
  for (const char* snippet : {"TestAdd('Late'); TestTimeUp()", "TestTimeUp(); TestAdd('Late')"}) {
    RunResult r = e.Run(base::Background(), *d, Request{.input = snippet});
    EXPECT_FALSE(r.success) << snippet;
    EXPECT_EQ(r.error, "execution timed out after 30s") << snippet;
    EXPECT_FALSE(r.editID.empty()) << snippet;
    EXPECT_EQ(d->Revision(), before) << snippet;
  }
  // By now the clock stands 60 seconds past its start. The run passes because its limit counts
  // from its own beginning.
  RunResult next = e.Run(base::Background(), *d, Request{.input = "TestAdd('Next')"});
  EXPECT_TRUE(next.success) << next.error;
}

// A text measurer that lets the run's time run out the first time the checks after a run
// measure text.
class slowMeasurer final : public render::Capturer {
 public:
  explicit slowMeasurer(base::FakeClock& clock) : clock_(clock) {}
  bool Available() const override { return true; }
  base::Status Err() const override { return base::Ok(); }
  layout::Extent MeasureText(const layout::TextStyle& style, double width) const override {
    // exchange tests and clears the flag in one step, so one Arm moves the clock once, however
    // many texts are measured afterwards.
    if (armed_.exchange(false)) clock_.Advance(std::chrono::seconds(30));
    // The sizes are the estimator's own; only the clock is tampered with.
    return layout::Estimator().MeasureText(style, width);
  }
  void Arm() { armed_ = true; }

 private:
  base::FakeClock& clock_;
  // Mutable because MeasureText is const, and atomic so that the measuring may happen on another
  // thread than Arm.
  mutable std::atomic<bool> armed_{false};
};

TEST_F(EngineTest, TimeRunningOutWhileSettlingFailsTheRun) {
  base::FakeClock clock;
  std::vector<apiFunction> timed = testAPI();
  // Adds a text node, since the plain frame of TestAdd would give the checks after the run no text
  // to measure.
  timed.push_back({"TestText", [](runtimeState& st, apiCall&) -> base::Result<json::Value> {
                     json::Value node = st.normalizeNewNode(json::Value::Object(
                         {{"type", "text"}, {"content", "Hello"}, {"fill", "#000000"}}));
                     st.tree.Canvas(st.activePage()).Push(node);
                     return node.Get("id");
                   },
                   {}, touchResult});
  Engine e(EngineOptions{
      .pool = sharedPool(), .timeout = std::chrono::seconds(30), .clock = &clock, .api = &timed});
  auto measurer = std::make_shared<slowMeasurer>(clock);
  e.SetRenderer(measurer);
  auto d = open("A");
  const auto before = d->Revision();
  // Armed just before the run, after the document is created, so that the run's own measuring sets
  // it off.
  measurer->Arm();
  RunResult r = e.Run(base::Background(), *d, Request{.input = "TestText()"});
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "execution timed out after 30s");
  EXPECT_EQ(d->Revision(), before);
  // The same snippet passes once the flag is spent, so the time-out above came from the measuring
  // and not from the node.
  RunResult next = e.Run(base::Background(), *d, Request{.input = "TestText()"});
  EXPECT_TRUE(next.success) << next.error;
}

// With every interpreter held by other runs, a run waits only a short while for one and is
// answered "busy, try again": nothing ran, nothing is recorded for retry. Once an interpreter
// is free the same request runs normally.
TEST_F(EngineTest, ARunFindingEveryInterpreterHeldIsBusy) {
  // One thread with no room to grow, so a single held run takes up the whole pool.
  auto pool = std::make_shared<js::Pool>(js::PoolOptions{.threads = 1, .max_threads = 1});
  std::mutex mu;
  std::condition_variable cv;
  bool holding = false, release = false;
  std::vector<apiFunction> held = testAPI();
  held.push_back({"TestHold", [&](runtimeState&, apiCall&) -> base::Result<json::Value> {
                    std::unique_lock lock(mu);
                    holding = true;
                    cv.notify_all();
                    // The wait is bounded so that a failed assertion cannot hang the test: the
                    // future's destructor waits for the holder to finish, and release would then
                    // never be set.
                    cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
                    return json::Value();
                  }});
  Engine e(EngineOptions{.pool = pool, .api = &held, .busyWait = std::chrono::milliseconds(100)});
  auto a = open("A");
  auto b = open("B");
  // The async policy starts the holder at once on its own thread. A deferred one would not run
  // until get(), and the wait for holding below would run out.
  auto holder = std::async(std::launch::async, [&] {
    return e.Run(base::Background(), *a, Request{.input = "TestHold(); TestAdd('Held')"});
  });
  {
    std::unique_lock lock(mu);
    // The predicate covers a holder that signalled before this wait began. Going on without it
    // could let the second run take the interpreter first.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return holding; }));
  }
  const auto before = b->Revision();
  // Uses another document, so the two runs compete for the interpreter and not for the same tree.
  RunResult busy = e.Run(base::Background(), *b, Request{.input = "TestAdd('Mine')"});
  EXPECT_FALSE(busy.success);
  EXPECT_TRUE(busy.busy);
  EXPECT_EQ(busy.error, "busy, try again");
  EXPECT_EQ(busy.editID, "");
  EXPECT_EQ(b->Revision(), before);
  EXPECT_EQ(busy.ToJSON().Get("error").AsString(), "busy, try again");
  // The busy flag is for C++ callers; in the JSON only the error text tells.
  EXPECT_FALSE(busy.ToJSON().Has("busy"));

  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  // get() waits for the holder to end, so the next run finds the interpreter free.
  EXPECT_TRUE(holder.get().success);
  RunResult mine = e.Run(base::Background(), *b, Request{.input = "TestAdd('Mine')"});
  EXPECT_TRUE(mine.success) << mine.error;
  EXPECT_FALSE(mine.busy);
  EXPECT_EQ(mine.names.count("Mine"), 1u);
  // Nothing was recorded for the busy answer: the first failure still gets the first edit id.
  EXPECT_EQ(e.Run(base::Background(), *b, Request{.input = "throw 1"}).editID, "edit-1");
}

// The answer is the exception's text behind "internal error: ", and the empty log proves that the
// snippet's catch block never ran.
TEST_F(EngineTest, AFaultInsideAFunctionIsAnInternalErrorTheSnippetCannotCatch) {
  auto d = open("A");
  RunResult r = run(*d, "try { TestFault(); } catch (e) { TestLog('caught'); }");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "internal error: kaboom");
  EXPECT_TRUE(r.logs.empty());
}

TEST_F(EngineTest, HintsForUnquotedIdsAndListMethodsOnPlaceholders) {
  auto d = open("A");
  // The id is pinned to one that is also a valid JavaScript name, so that leaving out the quotes
  // gives a ReferenceError and not a syntax error.
  ASSERT_TRUE(run(*d, "TestAdd('Card', 'aB3dE5')").success);
  RunResult unquoted = run(*d, "TestLog(aB3dE5)");
  EXPECT_EQ(unquoted.error,
            "ReferenceError: aB3dE5 is not defined at snippet:1:1; aB3dE5 is a node id: quote it, "
            "\"aB3dE5\"");
  // A name that matches no node id gets the plain error, without advice to quote it.
  RunResult other = run(*d, "TestLog(notAnId)");
  EXPECT_THAT(other.error, HasSubstr("ReferenceError: notAnId is not defined"));
  EXPECT_THAT(other.error, ::testing::Not(HasSubstr("quote it")));
  // The string "..." has no map method. The hint speaks of a node's children only as a
  // possibility, and here the object is indeed no node.
  RunResult list = run(*d, "const node = {children: '...'}; node.children.map(c => c)");
  EXPECT_THAT(list.error,
              HasSubstr("; if that was a node's children: past the Get depth they read as the "
                        "string \"...\", so pass a larger depth or walk them with a visitor"));
}

// The output is compared as text, so the order of the keys counts as well. In the result, success
// is written even when false, while the empty logs, warnings and names leave no keys.
TEST(RequestJSON, EmptyMembersAreLeftOut) {
  Request r = Request::FromJSON(*json::Parse(R"({"input":"x","edits":[{"find":"a","replace":"b","all":true}],"editId":"edit-1"})"));
  EXPECT_EQ(r.input, "x");
  ASSERT_EQ(r.edits.size(), 1u);
  EXPECT_TRUE(r.edits[0].all);
  EXPECT_EQ(*json::Write(r.ToJSON()), R"({"input":"x","edits":[{"find":"a","replace":"b","all":true}],"editId":"edit-1"})");
  EXPECT_EQ(*json::Write(RunResult{.error = "e", .editID = "edit-2"}.ToJSON()),
            R"({"success":false,"error":"e","editId":"edit-2"})");
}

}  // namespace
}  // namespace vantle::execute
