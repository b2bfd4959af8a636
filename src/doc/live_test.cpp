// Live edits: steps watched as they happen, kept as one undo step or thrown away.
#include "doc/live.h"

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "doc/manager.h"

namespace vantle::doc {
namespace {

using namespace std::chrono_literals;
using testing::FaultyOps;
using testing::OpenDoc;
using testing::Home;
using testing::Next;
using testing::Text;
using testing::TreeText;
using Peer = DocumentTestPeer;

// An error of the tests' own, so that a step's error can be told from those that Step makes
// itself.
const base::Error kBoom{"boom"};
constexpr std::string_view kActor = "agent-1";

// One page with two frames, f1 holding the text t1. The tests lean on its details: f1 is named
// "A", f2 is named "B", and no node has "n", "x" or "y" at the start.
struct LiveFixture : OpenDoc {
  LiveFixture()
      : OpenDoc(R"({"format":"vantle","version":"1.1","children":[
      {"id":"p1","type":"page","children":[
        {"id":"f1","type":"frame","name":"A","children":[{"id":"t1","type":"text","fill":"#000"}]},
        {"id":"f2","type":"frame","name":"B"}]}]})") {}

  // A failed begin is recorded as a test failure and gives null.
  std::unique_ptr<Live> Begin() {
    auto live = d->BeginLive(kActor);
    EXPECT_TRUE(live.has_value());
    return live ? std::move(*live) : nullptr;
  }
};

// A step that sets f1's "n" to a value it never had before.
TracedFunc Bump() {
  return [](schema::Document& w) -> base::Result<std::vector<std::string>> {
    json::Value f1 = w.Find("f1").node;
    // A missing "n" counts as 0, so the first bump gives 1 and the second 2. Each call therefore
    // makes a tree that differs from the last.
    f1.Set("n", f1.Get("n").AsNumber() + 1);
    return std::vector<std::string>{"f1"};
  };
}

// The lambda copies its arguments because it runs after this call has returned. It reports id as
// the touched node, as Step expects of its function.
TracedFunc Set(std::string id, std::string key, json::Value value) {
  return [=](schema::Document& w) -> base::Result<std::vector<std::string>> {
    w.Find(id).node.Set(key, value);
    return std::vector<std::string>{id};
  };
}

// f1 already has this name, so the copy comes out equal to the tree and Step returns success
// without a revision or an event.
TracedFunc Same() { return Set("f1", "name", "A"); }

// Changes its copy first and fails afterwards, so the tests can see that a half-made change is
// thrown away with the copy.
TracedFunc Failing() {
  return [](schema::Document& w) -> base::Result<std::vector<std::string>> {
    w.Find("f2").node.Set("name", "half done");
    return base::Fail(kBoom);
  };
}

std::string ErrText(const base::Status& st) { return st ? "" : st.error().Text(); }

// Each row gets a fresh document, brings an edit into the state "from", and runs one operation.
// The numbers in a row are differences from just before that operation, so the set-up does not
// count.
TEST(LiveEdit, StateTable) {
  enum class From { Clean, Changed, Committed, RolledBack };
  enum class Op { StepChange, StepSame, StepFails, Commit, Rollback };
  struct Row {
    From from;
    Op op;
    std::string err;
    int revision;  // how much the operation raised it
    int undo;      // how many undo steps it added
    int events;    // "changed" events it queued
    bool open;     // the edit still holds the document (editor set, writer lock taken)
  };
  const std::string ended = "live edit already ended";
  // A changed edit shows the contrast. Commit adds one undo step but no revision or event, since
  // the steps already raised and announced theirs; Rollback adds a revision and an event, since
  // putting the old tree back is itself a change. Rolling back an ended edit succeeds and does
  // nothing, whereas Step and Commit then fail.
  const Row rows[] = {
      {From::Clean, Op::StepChange, "", 1, 0, 1, true},
      {From::Clean, Op::StepSame, "", 0, 0, 0, true},
      {From::Clean, Op::StepFails, "boom", 0, 0, 0, true},
      {From::Clean, Op::Commit, "", 0, 0, 0, false},
      {From::Clean, Op::Rollback, "", 0, 0, 0, false},
      {From::Changed, Op::StepChange, "", 1, 0, 1, true},
      {From::Changed, Op::StepSame, "", 0, 0, 0, true},
      {From::Changed, Op::StepFails, "boom", 0, 0, 0, true},
      {From::Changed, Op::Commit, "", 0, 1, 0, false},
      {From::Changed, Op::Rollback, "", 1, 0, 1, false},
      {From::Committed, Op::StepChange, ended, 0, 0, 0, false},
      {From::Committed, Op::Commit, ended, 0, 0, 0, false},
      {From::Committed, Op::Rollback, "", 0, 0, 0, false},
      {From::RolledBack, Op::StepChange, ended, 0, 0, 0, false},
      {From::RolledBack, Op::Commit, ended, 0, 0, 0, false},
      {From::RolledBack, Op::Rollback, "", 0, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "from " << static_cast<int>(row.from) << ", op "
                                      << static_cast<int>(row.op));
    LiveFixture f;
    auto live = f.Begin();
    ASSERT_TRUE(live);
    // Committed and RolledBack also start from one real step, so that ending the edit has
    // something to keep or restore.
    if (row.from != From::Clean) {
      ASSERT_TRUE(live->Step(Bump()));
    }
    if (row.from == From::Committed) {
      ASSERT_TRUE(live->Commit());
    }
    if (row.from == From::RolledBack) {
      ASSERT_TRUE(live->Rollback());
    }
    // Empties the queue of the set-up's events, so that only those of the tested operation are
    // counted below.
    f.Events();
    const int64_t revision = f.d->Revision();
    const size_t undo = Peer::UndoDepth(*f.d);

    base::Status st;
    switch (row.op) {
      case Op::StepChange: st = live->Step(Bump()); break;
      case Op::StepSame: st = live->Step(Same()); break;
      case Op::StepFails: st = live->Step(Failing()); break;
      case Op::Commit: st = live->Commit(); break;
      case Op::Rollback: st = live->Rollback(); break;
    }

    EXPECT_EQ(ErrText(st), row.err);
    // The text alone could belong to another error; this ties it to ErrLiveEnded itself.
    if (!st && row.err == ended) {
      EXPECT_TRUE(base::Is(st.error(), ErrLiveEnded));
    }
    EXPECT_EQ(f.d->Revision() - revision, row.revision);
    // The subtraction is unsigned, which works because no operation in the table shrinks the undo
    // stack.
    EXPECT_EQ(Peer::UndoDepth(*f.d) - undo, static_cast<size_t>(row.undo));
    const std::vector<Event> events = f.Events();
    EXPECT_EQ(events.size(), static_cast<size_t>(row.events));
    for (const Event& e : events) {
      EXPECT_EQ(e.Type, "changed");
      EXPECT_EQ(e.Data.Get("actor").AsString(), kActor);
    }
    EXPECT_EQ(f.d->Editor(), row.open ? kActor : "");
    // A failing step leaves the edit open, so the writer lock must still be taken then; after
    // Commit or Rollback it must be free.
    EXPECT_EQ(Peer::WriterFree(*f.d), !row.open);
    // The failing step's half-made change never shows.
    EXPECT_EQ(f.d->Tree()->Find("f2").node.Get("name").AsString(), "B");
  }
}

TEST(LiveEdit, CommitIsOneUndoStepAndSendsNoEvent) {
  LiveFixture f;
  // A redo waiting from before: the committed edit is a new change and drops it.
  ASSERT_TRUE(f.d->MutateBy("user", [](schema::Document& w) {
    w.Find("f2").node.Set("x", 10);
    return base::Ok();
  }));
  // Leaves one change waiting on the redo stack and the undo stack empty; both facts are checked
  // after the commit.
  ASSERT_TRUE(f.d->Undo());
  f.Events();
  const std::string start = TreeText(*f.d);
  const int64_t r0 = f.d->Revision();

  auto live = f.Begin();
  ASSERT_TRUE(live->Step(Bump()));
  ASSERT_TRUE(live->Step(Set("t1", "fill", "#f00")));
  ASSERT_TRUE(live->Step(Bump()));
  // Readers see each step at once; the file waits for the commit.
  EXPECT_EQ(f.d->Tree()->Find("f1").node.Get("n").AsNumber(), 2);
  EXPECT_TRUE(f.d->Info().Dirty);

  const std::vector<Event> steps = f.Events();
  ASSERT_EQ(steps.size(), 3u);
  for (size_t i = 0; i < steps.size(); ++i) {
    // The steps carry r0 + 1, r0 + 2 and r0 + 3, so one event belongs to one revision with no
    // gaps.
    EXPECT_EQ(steps[i].Data.Get("revision").AsNumber(), static_cast<double>(r0 + 1 + i));
    EXPECT_EQ(steps[i].Data.Get("actor").AsString(), kActor);
    // The second step touched only t1, yet its frame is f1, the frame that holds it. The "changes"
    // list below names the node itself.
    EXPECT_EQ(Text(steps[i].Data.Get("frames")), R"(["f1"])");
  }
  EXPECT_EQ(Text(steps[1].Data.Get("changes")), R"([{"id":"t1","kind":"updated"}])");

  ASSERT_TRUE(live->Commit());
  EXPECT_TRUE(f.Events().empty());
  const std::string done = TreeText(*f.d);
  // Still the three steps' revisions: the commit adds none of its own.
  EXPECT_EQ(f.d->Revision(), r0 + 3);
  EXPECT_FALSE(f.d->Info().Dirty);
  // The file is parsed first, so its layout on disk plays no part in the comparison.
  EXPECT_EQ(Text(*json::Parse(f.Disk())), done);
  EXPECT_EQ(ErrText(f.d->Redo()), "nothing to redo");

  // One undo goes back over all three steps, and nothing is left to undo before them.
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(TreeText(*f.d), start);
  // The "user" change was undone before the edit began, so the live edit was the only step on the
  // stack.
  EXPECT_EQ(ErrText(f.d->Undo()), "nothing to undo");
  ASSERT_TRUE(f.d->Redo());
  EXPECT_EQ(TreeText(*f.d), done);
}

TEST(LiveEdit, StepsThatComeBackLeaveNoUndoStep) {
  LiveFixture f;
  const int64_t r0 = f.d->Revision();
  auto live = f.Begin();
  ASSERT_TRUE(live->Step(Set("f1", "name", "Z")));
  // Two real steps, each with its own revision and event, but the tree ends as it began. Commit
  // compares it with the text kept at Begin and adds no undo step.
  ASSERT_TRUE(live->Step(Set("f1", "name", "A")));
  EXPECT_EQ(f.Events().size(), 2u);
  EXPECT_TRUE(f.d->Info().Dirty);
  ASSERT_TRUE(live->Commit());
  // Commit saves before it makes that comparison, so the file is written even though no undo step
  // results.
  EXPECT_EQ(f.d->Revision(), r0 + 2);
  EXPECT_FALSE(f.d->Info().Dirty);  // written all the same
  EXPECT_EQ(ErrText(f.d->Undo()), "nothing to undo");
}

TEST(LiveEdit, FailingStepBetweenGoodOnesLeavesNoTrace) {
  LiveFixture f;
  const std::string start = TreeText(*f.d);
  auto live = f.Begin();
  ASSERT_TRUE(live->Step(Set("f1", "x", 1)));
  const base::Status failed = live->Step(Failing());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().SameAs(kBoom));  // the step's own error, unchanged
  // The failed step did not end the edit: a further step is still accepted and builds on x alone.
  ASSERT_TRUE(live->Step(Set("f1", "y", 2)));
  ASSERT_TRUE(live->Commit());

  const auto tree = *f.d->Tree();
  EXPECT_EQ(tree.Find("f1").node.Get("x").AsNumber(), 1);
  EXPECT_EQ(tree.Find("f1").node.Get("y").AsNumber(), 2);
  EXPECT_EQ(tree.Find("f2").node.Get("name").AsString(), "B");
  // A single undo takes back both good steps, x and y together.
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(TreeText(*f.d), start);
}

TEST(LiveEdit, RollbackRestoresAndRaisesTheRevision) {
  LiveFixture f;
  const std::string start = TreeText(*f.d);
  const int64_t r0 = f.d->Revision();
  auto live = f.Begin();
  ASSERT_TRUE(live->Step(Bump()));
  ASSERT_TRUE(live->Step(Set("t1", "fill", "#f00")));
  f.Events();

  ASSERT_TRUE(live->Rollback());
  EXPECT_EQ(TreeText(*f.d), start);
  EXPECT_EQ(f.d->Revision(), r0 + 3);  // two steps and the restore
  // The steps were never written, and Rollback saves the restored tree, so the file holds the
  // starting tree.
  EXPECT_EQ(Text(*json::Parse(f.Disk())), start);
  EXPECT_FALSE(f.d->Info().Dirty);
  EXPECT_EQ(ErrText(f.d->Undo()), "nothing to undo");

  const std::vector<Event> events = f.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Data.Get("revision").AsNumber(), static_cast<double>(r0 + 3));
  EXPECT_EQ(events[0].Data.Get("actor").AsString(), kActor);
  // One event covers both steps: f1 from the bump and t1 from the fill. Rollback passes no touched
  // ids, so these must come from the old and new trees.
  EXPECT_EQ(Text(events[0].Data.Get("changes")),
            R"([{"id":"f1","kind":"updated"},{"id":"t1","kind":"updated"}])");
}

TEST(LiveEdit, MutationWaitsForTheEditAndBuildsOnItsCommit) {
  LiveFixture f;
  const std::string start = TreeText(*f.d);
  auto live = f.Begin();
  ASSERT_TRUE(live->Step(Set("f1", "x", 1)));

  // Fulfilled inside the mutation's function, which can run only once the writer lock has been
  // obtained.
  std::promise<void> entered;
  auto mutation = std::async(std::launch::async, [&] {
    return f.d->MutateBy("user", [&](schema::Document& w) {
      entered.set_value();
      // Built on the committed steps.
      EXPECT_EQ(w.Find("f1").node.Get("x").AsNumber(), 1);
      w.Find("f2").node.Set("x", 2);
      return base::Ok();
    });
  });
  // A timeout is the expected result here, so a slow start of the other thread cannot make this
  // check fail.
  EXPECT_EQ(entered.get_future().wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(f.d->Editor(), kActor);

  // The edit is ended on another thread than the one that began it.
  std::thread([&] { EXPECT_TRUE(live->Commit()); }).join();
  // Ten seconds is only an upper limit; the wait ends as soon as the mutation is done.
  ASSERT_EQ(mutation.wait_for(10s), std::future_status::ready);
  ASSERT_TRUE(mutation.get());

  const auto tree = *f.d->Tree();
  EXPECT_EQ(tree.Find("f1").node.Get("x").AsNumber(), 1);
  EXPECT_EQ(tree.Find("f2").node.Get("x").AsNumber(), 2);
  EXPECT_EQ(f.d->Editor(), "");
  // Two undo steps: the mutation, then the whole live edit.
  ASSERT_TRUE(f.d->Undo());
  // The first undo removes f2's x and the second removes f1's x, which leads back to the start.
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(TreeText(*f.d), start);
}

// Each undo step gives back the tree next to it on the stack: a live edit between two changes
// makes a tree of its own, which the later change's undo step must give back.
TEST(LiveEdit, ChangesAroundAnEditUndoToEachTree) {
  LiveFixture f;
  const std::string start = TreeText(*f.d);
  // The trees in order: start; changed, with f2's x at 10; edited, with f1's x at 1; reedited,
  // with f1's x at 5; last, with f2's x at 2. Each differs from its neighbour in one value, so an
  // undo step that gave back the wrong tree would show.
  ASSERT_TRUE(f.d->MutateTraced("user", Set("f2", "x", 10)));
  const std::string changed = TreeText(*f.d);
  auto live = f.Begin();
  ASSERT_TRUE(live->Step(Set("f1", "x", 1)));
  ASSERT_TRUE(live->Commit());
  const std::string edited = TreeText(*f.d);
  // A second edit begins on the tree the first one left: its step gives back that tree.
  auto again = f.Begin();
  ASSERT_TRUE(again->Step(Set("f1", "x", 5)));
  ASSERT_TRUE(again->Commit());
  const std::string reedited = TreeText(*f.d);
  ASSERT_TRUE(f.d->MutateTraced("user", Set("f2", "x", 2)));
  const std::string last = TreeText(*f.d);

  // Walks back from last, one undo for each tree, and checks that the file follows every time.
  for (const std::string* want : {&reedited, &edited, &changed, &start}) {
    ASSERT_TRUE(f.d->Undo());
    EXPECT_EQ(TreeText(*f.d), *want);
    EXPECT_EQ(Text(*json::Parse(f.Disk())), *want);
  }
  ASSERT_TRUE(f.d->Redo());
  // The first redo leads from start to changed, the second from changed to edited.
  ASSERT_TRUE(f.d->Redo());
  EXPECT_EQ(TreeText(*f.d), edited);
  // A change made on a tree redo brought back: its undo step is that tree again, and so is
  // the step of an edit begun there.
  ASSERT_TRUE(f.d->MutateTraced("user", Set("f2", "y", 3)));
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(TreeText(*f.d), edited);
  auto third = f.Begin();
  ASSERT_TRUE(third->Step(Set("f1", "x", 7)));
  ASSERT_TRUE(third->Commit());
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(TreeText(*f.d), edited);
  // Makes sure that the matches above mean something: the final tree of the first round is a
  // different one.
  EXPECT_NE(TreeText(*f.d), last);
}

TEST(LiveEdit, SecondEditWaitsForTheFirst) {
  LiveFixture f;
  auto first = f.Begin();
  ASSERT_TRUE(first->Step(Set("f1", "x", 1)));
  // BeginLive blocks inside the call until the first edit gives up the writer lock, so it needs a
  // thread of its own.
  auto second = std::async(std::launch::async, [&] { return f.d->BeginLive("agent-2"); });
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
  ASSERT_TRUE(first->Rollback());
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  auto next = second.get();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(f.d->Editor(), "agent-2");
  // The second edit begins on the restored tree, so the first edit's x is gone.
  EXPECT_TRUE(f.d->Tree()->Find("f1").node.Get("x").IsNull());
}

TEST(LiveEdit, FailedCommitWritePutsTheStartBack) {
  LiveFixture f;
  const std::string start = TreeText(*f.d);
  const int64_t r0 = f.d->Revision();
  auto live = f.Begin();
  ASSERT_TRUE(live->Step(Set("f1", "x", 1)));
  f.Events();

  // From here on the save inside Commit fails, which sends it down the path that puts the starting
  // tree back.
  f.ops.failTempOpen = true;
  const base::Status st = live->Commit();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("autosave: write ")) << st.error().Text();
  EXPECT_EQ(TreeText(*f.d), start);
  // One revision for the step and one for the restore.
  EXPECT_EQ(f.d->Revision(), r0 + 2);
  const std::vector<Event> events = f.Events();
  // The restore's event. Subscribers had already seen the step, so they must be told that it was
  // taken back.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Data.Get("actor").AsString(), kActor);

  f.ops.failTempOpen = false;
  EXPECT_EQ(ErrText(f.d->Undo()), "nothing to undo");
  // Commit ends the edit before it tries to save, so a failed commit cannot be retried or
  // continued, and the writer lock is free all the same.
  EXPECT_EQ(ErrText(live->Step(Bump())), "live edit already ended");
  EXPECT_TRUE(Peer::WriterFree(*f.d));
}

TEST(LiveEdit, EndedWhileAStepRunsDropsTheStep) {
  LiveFixture f;
  const std::string start = TreeText(*f.d);
  auto live = f.Begin();
  // Step runs this function without holding the document's state lock. That is what lets the other
  // thread's Rollback finish; if the lock were held, the join would wait for ever.
  const base::Status st = live->Step([&](schema::Document& w) -> base::Result<std::vector<std::string>> {
    // An abort arrives from elsewhere while the statement runs.
    std::thread([&] { EXPECT_TRUE(live->Rollback()); }).join();
    // The change matters: an unchanged copy would make Step return success before it looks again
    // at whether the edit has ended.
    w.Find("f1").node.Set("x", 1);
    return std::vector<std::string>{"f1"};
  });
  EXPECT_EQ(ErrText(st), "live edit already ended");
  EXPECT_EQ(TreeText(*f.d), start);
  EXPECT_TRUE(Peer::WriterFree(*f.d));
}

TEST(LiveEdit, DroppedOpenEditIsRolledBack) {
  LiveFixture f;
  const std::string start = TreeText(*f.d);
  {
    // The inner scope destroys the edit without Commit or Rollback, so the destructor has to
    // restore the tree and free the document.
    auto live = f.Begin();
    ASSERT_TRUE(live->Step(Bump()));
  }
  EXPECT_EQ(TreeText(*f.d), start);
  EXPECT_EQ(f.d->Editor(), "");
  EXPECT_TRUE(Peer::WriterFree(*f.d));
}

}  // namespace
}  // namespace vantle::doc
