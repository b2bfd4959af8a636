/*
 * Feeds pieces of unfinished execute calls to the agent service and checks what the document shows
 * at each stage: layers appear while the script is still being written, and the final call either
 * finishes that stream or runs from a clean state. PreRunTest supplies an engine with one open
 * document and a fake clock, so idle limits pass by advancing time instead of waiting. The tests
 * observe the number of open streams, the layer names, the undo depth and the writer lock. The
 * last test checks that real agent runs and their sub-agents feed the same table.
 */
#include "engine/prerun.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "doc/actor.h"
#include "engine/agent_testing.h"
#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "schema/node.h"

namespace vantle::engine {
namespace {

using namespace std::chrono_literals;
using testing::Home;

// Gives one complete statement, ended by a semicolon and a newline, so that whatever is appended
// starts a new one. The name goes into a quoted string unescaped and must not contain quotes.
std::string insert(std::string_view name) {
  return "Insert(document, {type: \"rectangle\", name: \"" + std::string(name) +
         "\", width: 10, height: 10});\n";
}
// A statement being written: what comes before it is complete.
constexpr std::string_view kWriting = "Insert(docu";

// Polls cond for up to 10 seconds.
template <class F>
bool eventually(F cond) {
  // Real time, not the fake clock: the awaited work runs on other threads, which do not follow the
  // fake one.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The names of the layers on a document's first page.
std::vector<std::string> names(doc::Document& d) {
  std::vector<std::string> out;
  // While a stream is open this also shows the layers of its live edit, which is how the tests see
  // statements that ran ahead of the final call.
  auto tree = d.Tree();
  EXPECT_TRUE(tree);
  if (!tree) return out;
  const json::Value layers = tree->Canvas(tree->ActivePage(""));
  for (const json::Value& layer : layers.Items()) {
    out.push_back(schema::StringMember(layer, "name"));
  }
  return out;
}

using Names = std::vector<std::string>;

class PreRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e = home.Start();
    // Has to come before the first piece: a timer armed on the earlier clock would not react to
    // Advance.
    e->AgentRuns().SetStreamClock(clock);
    auto opened = e->Open(base::Background(), home.dir / "A.vnt");
    ASSERT_TRUE(opened) << opened.error().Text();
    d = *opened;
  }
  // A test may have closed the engine already, as the one on Close does, so closing twice has to
  // work.
  void TearDown() override { e->Close(); }

  // The written flag picks the idle limit: 30 seconds while the call is still being written, 15
  // once its arguments are complete.
  agent::Snippet piece(std::string_view call, std::string_view input, bool written = false) {
    return {.callID = std::string(call), .filePath = d->Path(), .input = std::string(input),
            .written = written};
  }
  // Plays the final call of an agent. The actor must be the one its pieces were fed under, because
  // the waiting stream is looked up by document id and actor.
  execute::RunResult run(std::string_view actor, std::string_view input,
                      std::string_view editID = "") {
    execute::Request req;
    req.input = std::string(input);
    req.editID = std::string(editID);
    return e->Execute(doc::WithActor(base::Background(), std::string(actor)), *d, req);
  }
  size_t undoDepth() { return doc::DocumentTestPeer::UndoDepth(*d); }

  Home home;
  // The engine only borrows the clock. Declared before the engine pointer, it is destroyed after
  // it.
  base::FakeClock clock;
  std::shared_ptr<Engine> e;
  std::shared_ptr<doc::Document> d;
};

TEST_F(PreRunTest, PiecesWithoutAnOpenDocumentAreIgnoredAndTheFinalCallRunsNormally) {
  const std::string other = home.dir / "B.vnt";
  // Each piece is turned away at a different point: no path, no input, and the path of a document
  // that is not open.
  const agent::Snippet ignored[] = {
      {.callID = "c1", .filePath = "", .input = insert("a") + std::string(kWriting)},
      {.callID = "c1", .filePath = d->Path(), .input = ""},
      {.callID = "c1", .filePath = other, .input = insert("a") + std::string(kWriting)},
  };
  for (const agent::Snippet& p : ignored) {
    e->AgentRuns().streamSnippet("a1", p);
    EXPECT_EQ(e->AgentRuns().openStreams(), 0u) << p.filePath;
  }
  EXPECT_EQ(names(*d), Names{});
  // The piece did not open the other document; its final call does, and runs as a whole.
  EXPECT_EQ(e->Docs().Get(e->Docs().IDFor(other)), nullptr);
  auto b = e->Open(base::Background(), other);
  ASSERT_TRUE(b);
  execute::Request req;
  req.input = insert("a");
  execute::RunResult res = e->Execute(doc::WithActor(base::Background(), "a1"), **b, req);
  EXPECT_TRUE(res.success) << res.error;
  EXPECT_EQ(names(**b), Names{"a"});
}

TEST_F(PreRunTest, ARelativePathNamesTheOpenDocument) {
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  agent::Snippet p = piece("c1", insert("a") + std::string(kWriting));
  // Taken from the process's working folder because that is the folder a relative piece path is
  // resolved against.
  p.filePath = std::filesystem::relative(d->Path(), cwd).string();
  // Guards the premise of the test: an absolute path would bypass the lookup of the working
  // folder.
  ASSERT_NE(p.filePath.front(), '/');
  e->AgentRuns().streamSnippet("a1", p);
  EXPECT_EQ(e->AgentRuns().openStreams(), 1u);
  EXPECT_EQ(names(*d), Names{"a"});  // the first statement ran while the second is written
}

TEST_F(PreRunTest, APieceOfARecentlyFinishedCallIsIgnoredForThirtySeconds) {
  const std::string input = insert("a") + insert("b");
  // Runs without any pre-run, yet its input is still remembered as finished, since take records it
  // before looking for a stream.
  ASSERT_TRUE(run("a1", input).success);
  // A true prefix of the finished input, as the cut-off text is also how the second statement
  // begins. That prefix match is what marks the piece as late.
  const agent::Snippet late = piece("c1", insert("a") + std::string(kWriting));
  e->AgentRuns().streamSnippet("a1", late);
  EXPECT_EQ(e->AgentRuns().openStreams(), 0u);
  EXPECT_EQ(names(*d), (Names{"a", "b"}));
  // Another agent's piece is not held back by it.
  e->AgentRuns().streamSnippet("a2", late);
  EXPECT_EQ(e->AgentRuns().openStreams(), 1u);
  // Finishes the second agent's live edit. Left open, it would hold the writer lock and the first
  // agent's piece below would wait for it.
  ASSERT_TRUE(run("a2", insert("a")).success);

  // Exactly the limit is enough: the memory holds only while the age is less than 30 seconds, and
  // 30 is not less than 30.
  clock.Advance(finishedMemory);
  e->AgentRuns().streamSnippet("a1", late);
  EXPECT_EQ(e->AgentRuns().openStreams(), 1u);
  // The first two layers come from the first run, the third from the second agent, and the last
  // from the late piece that now starts a stream.
  EXPECT_EQ(names(*d), (Names{"a", "b", "a", "a"}));
}

TEST_F(PreRunTest, TwoAgentsHoldSeparateStreamsAndTheSecondWaitsForTheFirst) {
  const size_t before = undoDepth();
  e->AgentRuns().streamSnippet("a1", piece("c1", insert("a") + std::string(kWriting)));
  EXPECT_EQ(names(*d), Names{"a"});
  // The second agent's first statement needs the writer lock the first agent's live edit holds.
  auto second = std::async(std::launch::async, [&] {
    e->AgentRuns().streamSnippet("a2", piece("c9", insert("b") + std::string(kWriting)));
  });
  // The count reaches 2 although the second feed is blocked, because a stream enters the table
  // before it is fed and the table's lock is released in between.
  ASSERT_TRUE(eventually([&] { return e->AgentRuns().openStreams() == 2; }));
  // The timeout is the expected result: the second agent is still waiting after 200 milliseconds,
  // and its layer is not in the document.
  EXPECT_EQ(second.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(names(*d), Names{"a"});

  // Committing the first agent's edit releases the writer lock, which lets the blocked piece go
  // on.
  execute::RunResult first = run("a1", insert("a"));
  EXPECT_TRUE(first.success) << first.error;
  // Waits until the second piece has been fed; only then is the list of layers settled.
  second.get();
  EXPECT_EQ(names(*d), (Names{"a", "b"}));
  execute::RunResult last = run("a2", insert("b"));
  EXPECT_TRUE(last.success) << last.error;
  EXPECT_EQ(names(*d), (Names{"a", "b"}));
  // One undo step for each agent, however their pieces were interleaved.
  EXPECT_EQ(undoDepth(), before + 2);
  EXPECT_EQ(e->AgentRuns().openStreams(), 0u);
}

TEST_F(PreRunTest, ANewCallAbortsTheUnfinishedStreamOfThePreviousOne) {
  const size_t before = undoDepth();
  e->AgentRuns().streamSnippet("a1", piece("c1", insert("a") + std::string(kWriting)));
  EXPECT_EQ(names(*d), Names{"a"});
  // The new call id makes the table remove the old stream and abort it on this same thread before
  // feeding the new one. That is why the next checks need no polling.
  e->AgentRuns().streamSnippet("a1", piece("c2", insert("b") + std::string(kWriting)));
  EXPECT_EQ(e->AgentRuns().openStreams(), 1u);
  EXPECT_EQ(names(*d), Names{"b"});
  // The input goes beyond what was streamed: "b" has already run and must not appear twice, while
  // "c" is new.
  execute::RunResult res = run("a1", insert("b") + insert("c"));
  EXPECT_TRUE(res.success) << res.error;
  EXPECT_EQ(names(*d), (Names{"b", "c"}));
  // The aborted call leaves no undo step behind.
  EXPECT_EQ(undoDepth(), before + 1);
}

TEST_F(PreRunTest, AForgottenStreamIsDroppedByItsTimerAndRolledBack) {
  struct Case {
    bool written;                      // whether the second piece completes the call
    std::chrono::nanoseconds timeout;  // its timer after the second piece
  };
  for (const Case c : {Case{false, streamIdle}, Case{true, streamWritten}}) {
    SCOPED_TRACE(c.written ? "written" : "still writing");
    const std::string call = c.written ? "w" : "s";
    e->AgentRuns().streamSnippet("a1", piece(call, insert("a") + std::string(kWriting)));
    // A piece of the same call restarts the timer.
    clock.Advance(20s);
    e->AgentRuns().streamSnippet(
        "a1", piece(call, insert("a") + insert("b") + std::string(kWriting), c.written));
    // One second short of the restarted limit. Counted from the first piece that is 20 + 29 = 49
    // seconds while still writing, or 20 + 14 = 34 once written, both beyond the first timer's 30,
    // so a timer that had not been restarted would show here.
    clock.Advance(c.timeout - 1s);
    EXPECT_EQ(e->AgentRuns().openStreams(), 1u);
    EXPECT_EQ(names(*d), (Names{"a", "b"}));
    clock.Advance(1s);
    // Checked at once because the timer takes the entry out of the table itself. The abort that
    // follows runs on a thread of its own, so its effects are polled for.
    EXPECT_EQ(e->AgentRuns().openStreams(), 0u);
    EXPECT_TRUE(eventually([&] { return names(*d).empty(); }));
    // The rollback has to release the writer lock as well, or the first piece of the next case
    // would block.
    EXPECT_TRUE(eventually([&] { return doc::DocumentTestPeer::WriterFree(*d); }));
  }
  // A final call after the stream was dropped runs the whole input once.
  execute::RunResult res = run("a1", insert("a") + insert("b"));
  EXPECT_TRUE(res.success) << res.error;
  EXPECT_EQ(names(*d), (Names{"a", "b"}));
}

TEST_F(PreRunTest, AFinalCallSixteenSecondsAfterTheLastPieceRunsTheWholeInput) {
  const std::string input = insert("a") + insert("b");
  // The whole input arrives as the last piece, so the shorter limit of 15 seconds applies from
  // here.
  e->AgentRuns().streamSnippet("a1", piece("c1", input, true));
  ASSERT_FALSE(names(*d).empty());  // it ran ahead
  clock.Advance(16s);
  ASSERT_TRUE(eventually([&] { return names(*d).empty(); }));
  // The stream is gone, so this call has nothing to continue. Each layer appearing exactly once
  // shows that the early run was rolled back before the input ran again.
  execute::RunResult res = run("a1", input);
  EXPECT_TRUE(res.success) << res.error;
  EXPECT_EQ(names(*d), (Names{"a", "b"}));
}

TEST_F(PreRunTest, AFinishedStreamIsOneUndoStepThatAnswersLikeAPlainRun) {
  const size_t before = undoDepth();
  // The first statement is an assignment and the last only prints, so the final call has to keep
  // the state of the script and collect its output across pieces.
  const std::string input = "const first = " + insert("a") + insert("b") + "Print('made')\n";
  // The first "Insert(" stands at position 14, so a search from 20 finds the second one. Three
  // more characters end the piece in "Ins", leaving just the first statement complete.
  e->AgentRuns().streamSnippet("a1", piece("c1", input.substr(0, input.find("Insert(", 20) + 3)));
  // Ends in "Pri": both inserts are complete, while the print is left for the final call.
  e->AgentRuns().streamSnippet("a1", piece("c1", input.substr(0, input.find("Print") + 3)));
  EXPECT_EQ(names(*d), (Names{"a", "b"}));
  execute::RunResult res = run("a1", input);
  ASSERT_TRUE(res.success) << res.error;
  EXPECT_EQ(res.logs, std::vector<std::string>{"made"});
  EXPECT_EQ(names(*d), (Names{"a", "b"}));
  // Two pieces and a final call still make a single undo step, so the one Undo below empties the
  // document.
  EXPECT_EQ(undoDepth(), before + 1);
  ASSERT_TRUE(d->Undo());
  EXPECT_EQ(names(*d), Names{});
}

TEST_F(PreRunTest, AFinalCallThatDiffersOrRetriesRunsFromTheUntouchedDocument) {
  struct Case {
    std::string name;
    bool retry;  // the final call retries a failed run by its edit id
    std::string input;
    Names after;
  };
  const Case cases[] = {
      // The statement that already ran was changed: the stream's "a" goes, "c" comes.
      {"changed statement", false, insert("c") + insert("b"), {"c", "b"}},
      // A retry never finishes a pre-run, even with an input that continues it: the failed
      // snippet, mended, runs instead.
      {"edit id", true, insert("a"), {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = undoDepth();
    execute::Request req;
    req.input = c.input;
    if (c.retry) {
      // Fails after its insert. Nothing of it may stay, as the check after the piece expects "a"
      // alone.
      execute::RunResult failed = run("a1", insert("x") + "Oops();\n");
      ASSERT_FALSE(failed.success);
      ASSERT_FALSE(failed.editID.empty());
      req.editID = failed.editID;
      // Cuts the failing statement out of the remembered snippet, so the retry inserts only "x"
      // and the input "a" given with it is not what runs.
      req.edits = {{.find = "Oops();", .replace = ""}};
    }
    // No input run before this point starts with the insert of "a", so the memory of finished
    // calls does not swallow the piece.
    e->AgentRuns().streamSnippet("a1", piece("c-" + c.name, insert("a") + std::string(kWriting)));
    ASSERT_EQ(names(*d), Names{"a"});
    execute::RunResult res = e->Execute(doc::WithActor(base::Background(), "a1"), *d, req);
    EXPECT_TRUE(res.success) << res.error;
    EXPECT_EQ(names(*d), c.after);
    EXPECT_EQ(undoDepth(), before + 1);
    EXPECT_EQ(e->AgentRuns().openStreams(), 0u);
    // Takes the document back to empty, which the next case relies on when it expects "a" alone.
    ASSERT_TRUE(d->Undo());
  }
}

TEST_F(PreRunTest, AStreamOfAReopenedDocumentIsNotFinishedOnIt) {
  e->AgentRuns().streamSnippet("a1", piece("c1", insert("a") + std::string(kWriting)));
  // Keeps the old object alive, so its path can still be read and the new document cannot be given
  // the same address, which would upset the comparison below.
  auto stale = d;
  // Closing throws the live edit away only when the stream is aborted; reopen the file as a
  // new open document under the same id.
  e->Docs().Forget(d->ID());
  auto reopened = e->Open(base::Background(), stale->Path());
  ASSERT_TRUE(reopened);
  ASSERT_NE(*reopened, stale);
  d = *reopened;
  // The table key is the same for both documents, as it is built from the id and the actor. The
  // waiting stream belongs to the old object, so the whole input has to run on the new one.
  execute::RunResult res = run("a1", insert("a") + insert("b"));
  EXPECT_TRUE(res.success) << res.error;
  EXPECT_EQ(names(*d), (Names{"a", "b"}));
}

TEST_F(PreRunTest, CloseAbortsOpenStreamsAndIgnoresLaterPieces) {
  e->AgentRuns().streamSnippet("a1", piece("c1", insert("a") + std::string(kWriting)));
  ASSERT_EQ(names(*d), Names{"a"});
  // Close waits for the aborts it starts, so the rollback and the free writer lock are checked
  // directly, without polling.
  e->Close();
  EXPECT_EQ(e->AgentRuns().openStreams(), 0u);
  EXPECT_TRUE(doc::DocumentTestPeer::WriterFree(*d));
  EXPECT_EQ(names(*d), Names{});
  // After closing, a piece must not start a stream, as its live edit would have nobody left to end
  // it.
  e->AgentRuns().streamSnippet("a1", piece("c2", insert("b") + std::string(kWriting)));
  EXPECT_EQ(e->AgentRuns().openStreams(), 0u);
}

TEST(PreRunRunsTest, AgentRunsAndSubAgentsHandTheirPiecesToTheEngine) {
  testing::AgentEngine t;
  t.claude->hold = true;
  auto lead = t.Run(R"({"backend": "claude", "prompt": "lead", "agents": 2, "strategy": "Split Work"})",
                    false);
  ASSERT_TRUE(lead) << lead.error().Text();
  // The lead has to be running before the sub-agent is spawned; this fixes the order of the specs
  // that are read by index below.
  ASSERT_TRUE(t.claude->WaitStarted(1));
  const std::string leadID = (*lead)->Info().id;
  auto spawned = t.e->AgentRuns().SpawnAgents(base::Background(), *t.d, leadID, {{"f1", "do A"}});
  ASSERT_TRUE(spawned) << spawned.error().Text();
  ASSERT_TRUE(t.claude->WaitStarted(2));
  const std::string childID = spawned->Get("agents").At(0).Get("id").AsString();

  const std::vector<agent::Spec> specs = t.claude->Specs();
  ASSERT_EQ(specs.size(), 2u);
  // The specs come in start order: the lead's, then the sub-agent's.
  const std::pair<std::string, std::string> sessions[] = {{leadID, "lead"}, {childID, "child"}};
  // The sessions take turns: each final call commits before the next session's piece, which would
  // otherwise wait for the writer lock.
  for (size_t i = 0; i < 2; ++i) {
    const auto& [id, name] = sessions[i];
    ASSERT_TRUE(specs[i].stream) << name;
    // The call names no actor. That the session's own id finishes the stream afterwards shows that
    // each spec's function is bound to its session.
    specs[i].stream({.callID = "c1", .filePath = t.d->Path(),
                     .input = insert(name) + std::string(kWriting)});
    EXPECT_EQ(t.e->AgentRuns().openStreams(), 1u) << name;
    execute::Request req;
    req.input = insert(name);
    // The final call of that session finishes its stream.
    execute::RunResult res = t.e->Execute(doc::WithActor(base::Background(), id), *t.d, req);
    EXPECT_TRUE(res.success) << res.error;
    EXPECT_EQ(t.e->AgentRuns().openStreams(), 0u);
  }
  // No statement here inserts "A" or "B"; they belong to the document the test engine opens. The
  // two sessions' layers follow in the order in which they ran.
  EXPECT_EQ(names(*t.d), (Names{"A", "B", "lead", "child"}));
}

}  // namespace
}  // namespace vantle::engine
