/*
 * Checks streamed runs against plain runs, using fake script functions that count calls, record
 * threads, stop at the hold check or prepare generations. A typical test feeds growing text to a
 * stream, looks at the document meanwhile, then finishes or aborts and compares the tree, logs,
 * errors and undo depth with a twin document or the initial tree. The fixture owns the engine with
 * all it points to, while the call counter and the thread set are static and have to be reset for
 * each test. Later tests cover the live sketch and a step stopped by a fake clock.
 */
#include "execute/stream.h"

#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "doc/actor.h"
#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "execute/edit_testing.h"
#include "execute/svg_api.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// Generations that only count what the run did with them.
struct countingGen : Orchestrator {
  // Keeps a reference to the orchestrator that made it, so that a launch is counted there; the
  // orchestrator must outlive it.
  struct prepared : Prepared {
    countingGen& gen;
    doc::Pending rec;
    explicit prepared(countingGen& g) : gen(g) {}
    const doc::Pending& Record() const override { return rec; }
    base::Status Apply(schema::Document&) override { return base::Ok(); }
    void Launch() override { ++gen.launched; }
  };
  // Atomic because script work runs on a pool thread while the test thread reads the counts.
  std::atomic<int> launched{0}, cancelled{0};

  // Ignores its arguments and always succeeds, so a test can tell generations apart only by the
  // two counters.
  base::Result<std::shared_ptr<Prepared>> Prepare(const base::Context&, doc::Document&,
                                                  std::string_view, std::string_view,
                                                  std::string_view, const std::vector<std::string>&,
                                                  bool) override {
    return std::make_shared<prepared>(*this);
  }
  // A null generation is not counted, so the counter stands for generations that were really
  // prepared.
  void Cancel(const std::shared_ptr<Prepared>& p) override {
    if (p) ++cancelled;
  }
  // Reports that nothing was pending and leaves the cancelled counter alone, so that counter moves
  // only through Cancel.
  size_t CancelPendings(doc::Document&, const std::vector<std::string>&) override { return 0; }
};

// Member order matters: the engine is given gen, pool and the address of fns, so these are
// declared before it and destroyed after it.
struct StreamTest : ::testing::Test {
  doc::testing::Home home;
  doc::Manager manager{home.cfg};
  std::shared_ptr<countingGen> gen = std::make_shared<countingGen>();
  // A stream keeps one thread for its whole life; the second leaves room for plain runs beside it
  // and gives the one-thread test something to prove.
  std::shared_ptr<js::Pool> pool = std::make_shared<js::Pool>(js::PoolOptions{.threads = 2});
  std::vector<apiFunction> fns = api();
  Engine engine{EngineOptions{.gen = gen, .pool = pool, .api = &fns}};
  base::Context ctx = doc::WithActor(base::Background(), "agent-1");
  int made = 0;

  // Calls of TestCount and the threads the script functions ran on.
  inline static std::atomic<int> counted{0};
  // Guards the set below, which script functions fill on pool threads. These members are static
  // because the script functions capture nothing and so have no fixture to reach.
  inline static std::mutex threadsMu;
  inline static std::set<std::thread::id> threads;

  // The static members outlive a fixture, so what an earlier test left in them is cleared here.
  void SetUp() override {
    counted = 0;
    std::lock_guard lock(threadsMu);
    threads.clear();
  }

  // Called by the initializer of fns while the fixture is still being constructed, so it may use
  // only static members.
  std::vector<apiFunction> api() {
    std::vector<apiFunction> out = edittest::editAPI();
    for (apiFunction& f : svgAPI()) out.push_back(std::move(f));
    out.push_back({"TestCount", [](runtimeState&, apiCall&) -> base::Result<json::Value> {
                     ++counted;
                     std::lock_guard lock(threadsMu);
                     threads.insert(std::this_thread::get_id());
                     return json::Value();
                   }});
    // TestHeld(x): waits for the final call, then logs "ran x".
    out.push_back({"TestHeld", [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                     // Leaves before the log line, so "ran x" can come only from a run that is not
                     // streaming.
                     if (auto held = holdWhileStreaming(st)) return *held;
                     st.out.logs.push_back("ran " + call.argStr(0));
                     return json::Value();
                   }});
    // TestPrepare(): prepares a generation, launched after the commit.
    out.push_back({"TestPrepare", [](runtimeState& st, apiCall&) -> base::Result<json::Value> {
                     auto p = st.in.gen->Prepare(st.in.ctx, *st.in.doc, "ai", "", "", {}, false);
                     if (!p) return runtimeState::fail(p.error().Text());
                     // Handing the generation to the run state lets the run launch it after a
                     // commit, or cancel it when its step is dropped.
                     st.out.prepared.push_back(*p);
                     return json::Value();
                   }});
    return out;
  }

  // The counter gives each document of a test its own name, "Doc 1", "Doc 2" and so on, so a twin
  // never shares one.
  std::shared_ptr<doc::Document> open(std::string_view children = "[]") {
    return edittest::createDoc(manager, fmt::format("Doc {}", ++made), children);
  }

  // The yardstick for streamed results: the same engine, functions and actor, with no stream
  // involved.
  RunResult plain(doc::Document& d, std::string input) {
    Request req;
    req.input = std::move(input);
    return engine.Run(ctx, d, req);
  }

  // Feeds text in chunks of n bytes.
  static void feedChunks(Stream& s, std::string_view text, size_t n) {
    // Each feed passes the whole text so far, not just the new chunk. With 20 bytes and n = 9 the
    // lengths are 9, 18 and 20: the bound lets len reach 27, which min cuts to 20. With 18 bytes
    // it stops at 18 without feeding the full text twice.
    for (size_t len = n; len < text.size() + n; len += n) s.Feed(text.substr(0, std::min(len, text.size())));
  }

  // The committed root children with every id a run gave a named node replaced by its name,
  // so that two documents built by the same snippet compare equal.
  static std::string named(doc::Document& d, const RunResult& r) {
    // Each id goes into the pattern unescaped, so it must hold no characters special to regular
    // expressions. A node without an entry in names keeps its id and would make two documents
    // differ.
    std::string text = doc::testing::Text(d.Tree()->Children());
    for (const auto& [name, id] : r.names) {
      text = std::regex_replace(text, std::regex(id), "<" + name + ">");
    }
    return text;
  }
};

// Mixes the ways a statement can end: a semicolon, a bare line end, and a loop whose body and
// template text hold semicolons that end no top-level statement. The log takes the length of the
// id rather than the id, because ids differ between two runs.
const std::string kSnippet =
    "var n = 2;\n"
    "const a = Insert(document, {type: \"frame\", name: \"Card\", width: 100, height: 50})\n"
    "TestCount()\n"
    "for (let i = 0; i < n; i++) { Insert(a, {type: \"text\", name: \"Line\" + i, text: `row ${i};`}) }\n"
    "Update(a, {width: 120}); TestLog(\"made \" + a.length); TestCount();\n";

// The streamed document is compared with a twin that gets the same snippet in one plain run,
// because a second run on the same document would find the first one's nodes.
TEST_F(StreamTest, StreamedRunEqualsPlainRunAsOneUndoStep) {
  auto d = open();
  auto twin = open();
  const std::string initial = doc::testing::TreeText(*d);
  const size_t undoBefore = doc::DocumentTestPeer::UndoDepth(*d);

  auto s = engine.StartStream(ctx, d);
  EXPECT_EQ(s->Doc(), d);
  // The cut falls just after "TestCount(", so the Insert is complete but the first counted call is
  // not.
  feedChunks(*s, kSnippet.substr(0, kSnippet.find("()\nfor") + 1), 9);
  // The frame is on the canvas while the snippet is still being written.
  EXPECT_NE(doc::testing::TreeText(*d), initial);
  // Starts again at 9 bytes, so the stream also receives texts shorter than what it already ran.
  // The count of 2 below holds only if such a text does not end the streaming.
  feedChunks(*s, kSnippet, 9);
  EXPECT_EQ(counted, 2);  // both calls ran while streaming
  ASSERT_TRUE(s->Matches(kSnippet + "  \n"));
  RunResult streamed = s->Finish(ctx, kSnippet + "  \n");  // only white space is left to run
  ASSERT_TRUE(streamed.success) << streamed.error;
  EXPECT_EQ(counted, 2) << "the finish ran a statement again";
  EXPECT_EQ(doc::DocumentTestPeer::UndoDepth(*d), undoBefore + 1);
  EXPECT_TRUE(doc::DocumentTestPeer::WriterFree(*d));

  RunResult direct = plain(*twin, kSnippet);
  ASSERT_TRUE(direct.success) << direct.error;
  EXPECT_EQ(streamed.logs, direct.logs);
  EXPECT_EQ(streamed.warnings, direct.warnings);
  ASSERT_EQ(streamed.names.size(), direct.names.size());
  EXPECT_EQ(named(*d, streamed), named(*twin, direct));
  // A top-level var of a streamed snippet has to reach the document's globals, as a number.
  EXPECT_EQ(d->Globals().Get("n"), json::Value(2.0));

  // One undo must take back every streamed step, not just the last one.
  ASSERT_TRUE(d->Undo());
  EXPECT_EQ(doc::testing::TreeText(*d), initial);
}

// Each case streams something first and then makes the stream useless in its own way. The result
// must equal that of a plain run on an untouched twin, including the error text of the failing
// cases.
TEST_F(StreamTest, StreamThatCannotFinishFallsBackToPlainRun) {
  struct Case {
    const char* name;
    std::vector<std::string> feeds;
    std::string final;
    bool success;
  };
  // Ends with a line break after a semicolon, so both statements are complete and run as soon as
  // this is fed.
  const std::string one = "TestCount(); Insert(document, {type: \"frame\", name: \"A\"});\n";
  // The first two cases change text that already ran, once during the feeds and once only in the
  // final input. The last two fail in the script itself, once while streaming and once in a
  // statement that only the finish sees.
  const std::vector<Case> cases = {
      {"rewritten prefix", {one, "TestCount(); Insert(document, {type: \"frame\", name: \"B\"});\nX"},
       "TestCount(); Insert(document, {type: \"frame\", name: \"B\"});", true},
      {"final input differs from what ran", {one + "TestLog(1)\n"},
       "TestCount(); Insert(document, {type: \"frame\", name: \"C\"});", true},
      {"statement throws", {"TestCount(); throw new Error(\"boom\");\nTestLog(2);"},
       "TestCount(); throw new Error(\"boom\");\nTestLog(2);", false},
      {"finish statement throws", {one},
       one + "Insert(\"nowhere\", {type: \"frame\"});", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so SetUp does not reset the counter between them.
    counted = 0;
    auto d = open();
    auto twin = open();
    const std::string initial = doc::testing::TreeText(*d);
    auto s = engine.StartStream(ctx, d);
    for (const std::string& f : c.feeds) s->Feed(f);
    // Copied before the finish, because the fallback and the twin's run call TestCount too. At
    // least one call shows that the stream really ran something that had to be thrown away.
    const int streamedCalls = counted;
    EXPECT_GE(streamedCalls, 1);
    RunResult got = s->Finish(ctx, c.final);
    RunResult want = plain(*twin, c.final);
    EXPECT_EQ(got.success, c.success) << got.error;
    EXPECT_EQ(want.success, c.success) << want.error;
    EXPECT_EQ(got.error, want.error);
    EXPECT_EQ(got.logs, want.logs);
    // Edit ids differ between runs, so only their presence is compared.
    EXPECT_EQ(got.editID.empty(), want.editID.empty());
    // The plain run started from the document as it was before the stream.
    if (c.success) {
      EXPECT_EQ(named(*d, got), named(*twin, want));
    } else {
      // A failed run must also leave no trace of nodes that were on the canvas while streaming.
      EXPECT_EQ(doc::testing::TreeText(*d), initial);
    }
    EXPECT_TRUE(doc::DocumentTestPeer::WriterFree(*d));
  }
}

// A held call stops the stream without failing it: the finish continues after the last kept step
// and repeats only the dropped one.
TEST_F(StreamTest, HeldCallsRunAtFinishOnce) {
  auto d = open();
  const std::string line1 = "Insert(document, {type: \"frame\", name: \"First\"}); TestLog(\"a\");\n";
  const std::string line2 =
      "TestPrepare(); TestLog(\"b\"); try { TestHeld(\"x\") } catch (e) { TestLog(\"caught\") } "
      "TestLog(\"c\");\n";
  const std::string line3 = "TestLog(\"d\");\n";
  auto s = engine.StartStream(ctx, d);
  // The added "T" opens the next statement, leaving the line before it complete and something
  // unfinished behind it.
  s->Feed(line1 + "T");
  const std::string shown = doc::testing::TreeText(*d);
  EXPECT_NE(shown.find("First"), std::string::npos);
  // The script catches the error of the held call, yet this must not let the step go on: "caught"
  // is missing from the logs expected below.
  s->Feed(line1 + line2 + "T");
  // The step stopped at the held call was dropped, with the generation it prepared.
  EXPECT_EQ(gen->cancelled, 1);
  s->Feed(line1 + line2 + line3 + "T");
  EXPECT_EQ(doc::testing::TreeText(*d), shown) << "a held stream runs nothing more";

  const std::string input = line1 + line2 + line3;
  RunResult got = s->Finish(ctx, input);
  ASSERT_TRUE(got.success) << got.error;
  // "b" was logged in the dropped step and again at the finish but appears once, so dropping a
  // step also takes back its logs. "a" appears once because the first line is not run again.
  const std::vector<std::string> want = {"a", "b", "ran x", "c", "d"};
  EXPECT_EQ(got.logs, want);
  // The stream prepared two generations: the one cancelled with the dropped step and the one
  // launched by the finish. This is checked before the plain run below, which prepares another.
  EXPECT_EQ(gen->launched, 1);
  EXPECT_EQ(gen->cancelled, 1);
  RunResult direct = plain(*open(), input);
  EXPECT_EQ(direct.logs, want);
}

// The fed text deletes a node, adds one and prepares a generation, so the rollback has to undo
// three kinds of work.
TEST_F(StreamTest, AbortRollsBackAndEndsTheStream) {
  auto d = open(R"([{"id":"keep","type":"frame","name":"Keep"}])");
  const std::string initial = doc::testing::TreeText(*d);
  auto s = engine.StartStream(ctx, d);
  const std::string text = "TestPrepare(); Delete(\"keep\"); Insert(document, {type: \"frame\"});\nT";
  s->Feed(text);
  EXPECT_NE(doc::testing::TreeText(*d), initial);
  // The live edit keeps the document's writer for as long as the stream is open; the abort has to
  // give it back.
  EXPECT_FALSE(doc::DocumentTestPeer::WriterFree(*d));
  s->Abort();
  EXPECT_EQ(doc::testing::TreeText(*d), initial);
  EXPECT_EQ(gen->cancelled, 1);
  EXPECT_TRUE(doc::DocumentTestPeer::WriterFree(*d));
  // This completes the pending "T" to a full TestCount call, which would run if the stream were
  // still open.
  s->Feed(text + "estCount();");
  EXPECT_EQ(counted, 0);
  // The final call after an abort is a plain run.
  RunResult got = s->Finish(ctx, "TestCount(); Delete(\"keep\");");
  ASSERT_TRUE(got.success) << got.error;
  EXPECT_EQ(counted, 1);
  // Deleting "keep" can succeed only if the abort brought the node back, so an empty list shows
  // both the rollback and the new run.
  EXPECT_EQ(doc::testing::Text(d->Tree()->Children()), "[]");
}

TEST_F(StreamTest, FeedsFromManyThreadsRunOnOnePinnedThread) {
  auto d = open();
  auto s = engine.StartStream(ctx, d);
  std::string text;
  std::set<std::thread::id> feeders;
  for (int i = 0; i < 3; ++i) {
    text += "TestCount();\n";
    // Text is copied into the thread, and the join ends each feed before the next begins, so the
    // feeds arrive in order though each comes from another thread.
    std::thread t([&s, text] { s->Feed(text + "T"); });
    // Taken before the join, after which the thread object no longer has an id.
    feeders.insert(t.get_id());
    t.join();
  }
  EXPECT_EQ(counted, 3);
  // Leaves one statement for the finish, which is called from the test's own thread and must still
  // run it on the pinned one.
  text += "TestCount();";
  RunResult got = s->Finish(ctx, text);
  ASSERT_TRUE(got.success) << got.error;
  EXPECT_EQ(counted, 4);
  std::lock_guard lock(threadsMu);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_FALSE(feeders.contains(*threads.begin()));
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

// The top-level frames named "Vector" and the ids of the first one's shapes.
struct vectors {
  std::vector<std::string> frames;
  std::vector<std::string> shapes;
};
// Reads the committed tree anew at each call, so results taken before and after a feed can be
// compared.
vectors vectorsOf(doc::Document& d) {
  vectors out;
  // Held in a local so that the items stay alive for the whole loop.
  const json::Value top = d.Tree()->Children();
  for (const json::Value& n : top.Items()) {
    if (n.Get("name") != json::Value("Vector")) continue;
    out.frames.push_back(schema::NodeID(n));
    // Further frames are still counted, so a sketch left beside the final drawing shows up as a
    // second frame, but their shapes are not mixed in.
    if (out.frames.size() > 1) continue;
    const json::Value kids = schema::NodeChildren(n);
    for (const json::Value& k : kids.Items()) out.shapes.push_back(schema::NodeID(k));
  }
  return out;
}

TEST_F(StreamTest, SketchGrowsPerShapeAndFinalNodesKeepItsIds) {
  auto d = open();
  // The first call completes and runs. The rest is an InsertSVG whose template string is still
  // open, with a comment before it that the sketch has to skip.
  const std::string head =
      "TestCount();\n// drawing\nconst icon = InsertSVG(document, `<svg viewBox=\"0 0 40 40\">";
  const std::vector<std::string> shapes = {"<path d=\"M0 0L10 10L0 10Z\"/>",
                                           "<rect x=\"2\" y=\"2\" width=\"5\" height=\"5\"/>",
                                           "<circle cx=\"20\" cy=\"20\" r=\"4\"/>"};
  auto s = engine.StartStream(ctx, d);
  std::string text = head;
  s->Feed(text);
  // An svg tag without shapes gives drawSketch nothing to draw, so no empty frame appears.
  EXPECT_TRUE(vectorsOf(*d).frames.empty());
  std::string frame;
  std::vector<std::string> lastShapes;
  for (size_t i = 0; i < 2; ++i) {
    text += shapes[i].substr(0, 6);  // half a tag: nothing new to draw
    s->Feed(text);
    EXPECT_EQ(vectorsOf(*d).shapes.size(), i) << "redrawn before the tag was complete";
    text += shapes[i].substr(6);
    s->Feed(text);
    vectors v = vectorsOf(*d);
    ASSERT_EQ(v.frames.size(), 1u);
    ASSERT_EQ(v.shapes.size(), i + 1);
    // drawStep removes the sketched frame and builds it again at each redraw, so equal ids mean
    // that the same ids were handed out in the same order.
    if (i > 0) {
      EXPECT_EQ(v.frames[0], frame);
      EXPECT_EQ(v.shapes[0], lastShapes[0]);
    }
    frame = v.frames[0];
    lastShapes = v.shapes;
  }
  // The third shape arrives together with the end of the call, so it is never sketched. The real
  // InsertSVG runs instead: the frame and the first two shapes take over the sketch's ids, and the
  // third gets a new one.
  text += shapes[2] + "</svg>`);\n";
  s->Feed(text);
  vectors final = vectorsOf(*d);
  ASSERT_EQ(final.frames.size(), 1u);
  EXPECT_EQ(final.frames[0], frame);
  ASSERT_EQ(final.shapes.size(), 3u);
  EXPECT_EQ(final.shapes[0], lastShapes[0]);
  EXPECT_EQ(final.shapes[1], lastShapes[1]);
  EXPECT_NE(final.shapes[2], lastShapes[1]);

  // All of the text ran during the feeds, so the finish must neither count again nor replace the
  // nodes.
  RunResult got = s->Finish(ctx, text);
  ASSERT_TRUE(got.success) << got.error;
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(vectorsOf(*d).frames, final.frames);
  EXPECT_EQ(vectorsOf(*d).shapes, final.shapes);
}

// Covers which targets and surroundings allow a sketch. Where none can be drawn, the canvas simply
// shows no path.
TEST_F(StreamTest, SketchTargets) {
  struct Case {
    const char* name;
    std::string before;  // statements that run first
    std::string call;    // the call being written
    bool drawn;
  };
  // The path tag is complete but the svg and the template string are open. The call therefore
  // never runs, and a path on the canvas can come only from the sketch.
  const std::string markup = "`<svg viewBox=\"0 0 10 10\"><path d=\"M0 0L5 5L0 5Z\"/>";
  const std::vector<Case> cases = {
      {"quoted id", "", "InsertSVG(\"box\", " + markup, true},
      {"variable holding an id", "var target = \"box\";\n", "InsertSVG(target, " + markup, true},
      {"undefined variable", "", "InsertSVG(missing, " + markup, false},
      {"variable holding a number", "var target = 3;\n", "InsertSVG(target, " + markup, false},
      {"substitution in the markup", "var c = 1;\n",
       "InsertSVG(\"box\", `<svg viewBox=\"0 0 10 10\">${c}<path d=\"M0 0L5 5L0 5Z\"/>", false},
      {"another statement first", "", "if (true) InsertSVG(\"box\", " + markup, false},
      {"comments and empty statements first", "TestCount();", " ;; /* a */ // b\n InsertSVG(\"box\", " + markup,
       true},
      {"ReplaceSVG on a sized frame", "", "ReplaceSVG(\"box\", " + markup, true},
      {"ReplaceSVG on a hugging frame", "", "ReplaceSVG(\"hug\", " + markup, false},
      {"ReplaceSVG on a text", "", "ReplaceSVG(\"label\", " + markup, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "box" has a fixed size, "hug" has a width that is no number, and "label" is no frame, which
    // are the two grounds on which drawStep refuses ReplaceSVG. None of them contains a path at
    // the start.
    auto d = open(R"([{"id":"box","type":"frame","width":10,"height":10,"children":[]},
                      {"id":"hug","type":"frame","width":"hug","height":10,"children":[]},
                      {"id":"label","type":"text","text":"x"}])");
    const std::string initial = doc::testing::TreeText(*d);
    auto s = engine.StartStream(ctx, d);
    s->Feed(c.before + c.call);
    const std::string now = doc::testing::TreeText(*d);
    const bool pathShown = now.find("\"type\":\"path\"") != std::string::npos;
    EXPECT_EQ(pathShown, c.drawn) << now;
    s->Abort();
    // This must hold for undrawn cases too, where statements before the call may have run.
    EXPECT_EQ(doc::testing::TreeText(*d), initial);
  }
}

}  // namespace
}  // namespace vantle::execute

namespace vantle::execute {
namespace {

TEST_F(StreamTest, StepThatNeverEndsIsStoppedAndTheFinalCallRunsPlainly) {
  // Lets the run's time limit pass at once instead of being waited for. Declared before the engine
  // that holds its address.
  base::FakeClock clock;
  Engine timed{EngineOptions{.gen = gen, .pool = pool, .clock = &clock, .api = &fns}};
  auto d = open();
  auto s = timed.StartStream(ctx, d);
  // Feed blocks until its step ends, so it needs a thread of its own while this one moves the
  // clock.
  std::thread feeder([&] { s->Feed("TestCount(); while (true) {}\nT("); });
  // Once TestCount has run, the step is inside the loop with its timer armed.
  while (counted == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  clock.Advance(runTimeout);
  // Returns only if the endless loop was really interrupted.
  feeder.join();
  EXPECT_EQ(counted, 1);
  // With nothing kept, the text that ran is empty and every input starts with it, even one with a
  // different loop.
  EXPECT_TRUE(s->Matches("TestCount(); while (false) {}"));  // nothing ran to completion
  RunResult got = s->Finish(ctx, "TestCount(); while (false) {}; TestLog(\"x\")");
  ASSERT_TRUE(got.success) << got.error;
  EXPECT_EQ(counted, 2);  // the final input ran again, plainly
  EXPECT_EQ(got.logs, std::vector<std::string>{"x"});
  EXPECT_TRUE(doc::DocumentTestPeer::WriterFree(*d));
}

}  // namespace
}  // namespace vantle::execute
