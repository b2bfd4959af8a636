// Mutations, revisions, undo and redo.
#include <atomic>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "doc/serial.h"
#include "json/depth.h"
#include "schema/node.h"

namespace vantle::doc {
namespace {

using testing::FaultyOps;
using testing::OpenDoc;
using testing::Home;
using testing::JSON;
using testing::Next;
using testing::Text;
using testing::TreeText;

const base::Error kBoom{"boom"};

// An open document holding two frames on one page.
struct Fixture : OpenDoc {
  Fixture()
      : OpenDoc(R"({"format":"vantle","version":"1.1","children":[
      {"id":"p1","type":"page","name":"One","children":[
        {"id":"f1","type":"frame","name":"A","children":[{"id":"t1","type":"text","fill":"#000"}]},
        {"id":"f2","type":"frame","name":"B"}]}]})") {}

  // Sets member key of node id to value.
  base::Status Set(const std::string& id, const std::string& key, json::Value value,
                   const std::string& actor = "") {
    return d->MutateBy(actor, [&](schema::Document& work) {
      work.Find(id).node.Set(key, value);
      return base::Ok();
    });
  }
};

TEST(Mutate, NoChangeMakesNoRevisionEventOrWrite) {
  Fixture f;
  const std::string before = f.Disk();
  // Any write would now fail the mutation.
  f.ops.failTempOpen = true;
  const MutateFunc noChanges[] = {
      [](schema::Document&) { return base::Ok(); },
      [](schema::Document& w) {
        w.Find("f1").node.Set("name", "changed");
        w.Find("f1").node.Set("name", "A");
        return base::Ok();
      },
      [](schema::Document& w) {
        w.Find("t1").node.Set("x", 1);
        w.Find("t1").node.Erase("x");
        return base::Ok();
      },
      [](schema::Document& w) {
        // The same members, as a record (insertion order) instead of a sorted object.
        json::Value rec = json::Value::Record({{"type", "frame"}, {"name", "B"}, {"id", "f2"}});
        json::Value kids = w.Find("p1").node.Get("children");
        kids.Items()[1] = rec;
        return base::Ok();
      },
  };
  for (const MutateFunc& fn : noChanges) {
    ASSERT_TRUE(f.d->MutateBy("user", fn));
  }
  EXPECT_EQ(f.d->Revision(), 0);
  EXPECT_EQ(f.d->Undo().error().Text(), "nothing to undo");
  EXPECT_EQ(f.Disk(), before);
  f.ops.failTempOpen = false;
  // Nothing was queued: the next event is the one of the next real change.
  ASSERT_TRUE(f.Set("f2", "name", "C"));
  EXPECT_EQ(Next(f.sub).Data.Get("revision").AsNumber(), 1);
}

// A function that reports its copy untouched: nothing is compared, written or announced, and
// the copy it got serves the next change, which is then written and announced whole. Each
// round begins in another state: loaded, after a change, after an undo.
TEST(Mutate, UntouchedCopyIsNoChangeAndServesTheNextOne) {
  Fixture f;
  const TracedFunc untouched = [](schema::Document&) -> base::Result<std::vector<std::string>> {
    return base::Fail(ErrUntouched);
  };
  const std::function<base::Status(Fixture&)> before[] = {
      [](Fixture&) { return base::Ok(); },
      [](Fixture& f) { return f.Set("f1", "name", "first"); },
      [](Fixture& f) { return f.d->Undo(); },
  };
  int round = 0;
  for (const auto& prepare : before) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(prepare(f));
    (void)f.Events();
    const int64_t revision = f.d->Revision();
    const std::string disk = f.Disk();
    f.ops.failTempOpen = true;  // any write would now fail the mutation
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(f.d->MutateTraced("user", untouched));
    f.ops.failTempOpen = false;
    EXPECT_EQ(f.d->Revision(), revision);
    EXPECT_EQ(f.Disk(), disk);
    EXPECT_TRUE(f.Events().empty());

    ASSERT_TRUE(f.Set("t1", "x", static_cast<double>(++round), "user"));
    std::vector<Event> events = f.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Data.Get("revision").AsNumber(), static_cast<double>(revision + 1));
    EXPECT_EQ(JSON(f.Disk()), JSON(TreeText(*f.d)));
    EXPECT_EQ(f.d->Tree()->Find("t1").node.Get("x").AsNumber(), round);
  }
}

TEST(Mutate, FailingFunctionLeavesEverythingAsItWas) {
  Fixture f;
  const std::string tree = TreeText(*f.d);
  auto st = f.d->MutateTraced("agent-1", [&](schema::Document& w) -> base::Result<std::vector<std::string>> {
    w.Find("f1").node.Set("name", "half done");
    EXPECT_EQ(f.d->Editor(), "agent-1");
    // Readers are not blocked while the function runs.
    EXPECT_EQ(f.d->Revision(), 0);
    return base::Fail(base::Wrap("step 2", kBoom));
  });
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), kBoom));
  EXPECT_EQ(st.error().Text(), "step 2: boom");
  EXPECT_EQ(TreeText(*f.d), tree);
  EXPECT_EQ(f.d->Revision(), 0);
  EXPECT_EQ(f.d->Editor(), "");
  EXPECT_EQ(f.d->Undo().error().Text(), "nothing to undo");
  // The next change starts from the document, not from the abandoned copy; so does one after a
  // change that came to nothing.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(f.d->Mutate([](schema::Document& w) {
      EXPECT_EQ(w.Find("f1").node.Get("name").AsString(), "A");
      w.Find("f1").node.Set("name", "same again");
      w.Find("f1").node.Set("name", "A");
      return base::Ok();
    }));
  }
}

TEST(Mutate, UndoKeepsAHundredStepsAndNewChangesClearRedo) {
  Fixture f;
  for (int i = 1; i <= 101; ++i) ASSERT_TRUE(f.Set("f2", "x", i));
  EXPECT_EQ(f.d->Revision(), 101);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(f.d->Undo()) << i;
  EXPECT_EQ(f.d->Undo().error().Text(), "nothing to undo");
  // Back to the tree after the first change, written to the file.
  auto tree = *f.d->Tree();
  EXPECT_EQ(tree.Find("f2").node.Get("x").AsNumber(), 1);
  EXPECT_EQ(JSON(f.Disk()).Get("children").At(0).Get("children").At(1).Get("x").AsNumber(), 1);
  EXPECT_EQ(f.d->Revision(), 201);

  ASSERT_TRUE(f.d->Redo());
  EXPECT_EQ(f.d->Tree()->Find("f2").node.Get("x").AsNumber(), 2);
  ASSERT_TRUE(f.Set("f2", "y", 0));
  EXPECT_EQ(f.d->Redo().error().Text(), "nothing to redo");
  ASSERT_TRUE(f.d->Undo());
  EXPECT_FALSE(f.d->Tree()->Find("f2").node.Has("y"));
}

TEST(Mutate, AutosaveFailureTakesTheChangeBack) {
  Fixture f;
  ASSERT_TRUE(f.Set("f1", "name", "first"));
  EXPECT_EQ(Next(f.sub).Data.Get("revision").AsNumber(), 1);
  const std::string tree = TreeText(*f.d);
  const std::string disk = f.Disk();

  f.ops.failTempOpen = true;
  auto st = f.Set("f1", "name", "second", "user");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "autosave: write " + f.d->Path() + ".tmp: open " + f.d->Path() +
                                   ".tmp: permission denied");
  EXPECT_EQ(f.d->Revision(), 1);
  EXPECT_EQ(TreeText(*f.d), tree);
  EXPECT_EQ(f.Disk(), disk);
  EXPECT_FALSE(f.d->Info().Dirty);

  // A tree that JSON cannot hold is a change that cannot be written either.
  f.ops.failTempOpen = false;
  st = f.Set("f1", "x", std::nan(""));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "autosave: serialize document: json: unsupported value: NaN");
  EXPECT_EQ(TreeText(*f.d), tree);

  // The undo history is as before both failures: one step, back to the loaded tree.
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(f.d->Tree()->Find("f1").node.Get("name").AsString(), "A");
  EXPECT_EQ(f.d->Undo().error().Text(), "nothing to undo");
  // The failed changes sent nothing; the undo did.
  EXPECT_TRUE(Next(f.sub).Data.Get("undone").AsBool());
}

// An undo or redo whose file cannot be written is taken back whole, like a change: the answer
// and the document agree, and the step can be taken again once the disk takes writes.
TEST(Mutate, UndoOrRedoWhoseWriteFailsIsTakenBack) {
  Fixture f;
  ASSERT_TRUE(f.Set("f1", "name", "first"));
  ASSERT_TRUE(f.Set("f1", "name", "second"));
  ASSERT_TRUE(f.d->Undo());
  (void)f.Events();
  const std::string disk = f.Disk();
  for (bool undo : {true, false}) {
    SCOPED_TRACE(undo ? "undo" : "redo");
    const std::string tree = TreeText(*f.d);
    const int64_t revision = f.d->Revision();
    f.ops.failWrite = true;
    auto st = undo ? f.d->Undo() : f.d->Redo();
    f.ops.failWrite = false;
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().Text().starts_with("autosave: write ")) << st.error().Text();
    EXPECT_TRUE(st.error().Text().ends_with(": no space left on device")) << st.error().Text();
    EXPECT_EQ(TreeText(*f.d), tree);
    EXPECT_EQ(f.d->Revision(), revision);
    EXPECT_FALSE(f.d->Info().Dirty);
    EXPECT_EQ(f.Disk(), disk);
    EXPECT_TRUE(f.Events().empty());
  }
  // Both stacks are as they were: one undo and one redo still wait.
  ASSERT_TRUE(f.d->Redo());
  EXPECT_EQ(f.d->Tree()->Find("f1").node.Get("name").AsString(), "second");
  EXPECT_EQ(f.d->Redo().error().Text(), "nothing to redo");
  ASSERT_TRUE(f.d->Undo());
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(f.d->Tree()->Find("f1").node.Get("name").AsString(), "A");
  EXPECT_FALSE(f.d->Info().Dirty);
  EXPECT_EQ(JSON(f.Disk()).Get("children").At(0).Get("children").At(0).Get("name").AsString(), "A");
}

// A change that would nest the tree deeper than the reader accepts is refused, so the file
// never holds what could not be opened again; the deepest tree that fits is written, in a file
// whose size grows with its depth, and opens.
TEST(Mutate, TreeTooDeepToReadBackIsRefused) {
  Fixture f;
  // f1 (level 5) holds a chain of frames down to the deepest level the reader accepts.
  const size_t fits = (json::kMaxDepth - 7) / 2;
  ASSERT_TRUE(f.d->Mutate([&](schema::Document& w) {
    json::Value node = JSON(R"({"id":"leaf","type":"frame"})");
    for (size_t i = fits; i > 0; --i) {
      json::Value parent = json::Value::Object({{"id", "c" + std::to_string(i)}, {"type", "frame"}});
      parent.Set("children", json::Value::Array({node}));
      node = parent;
    }
    w.Find("f1").node.Set("children", json::Value::Array({node}));
    return base::Ok();
  }));
  const std::string disk = f.Disk();
  EXPECT_LT(disk.size(), 2 * CompactJSON(f.d->Tree()->Root)->size() + 100000);
  (void)f.Events();

  auto st = f.d->Mutate([](schema::Document& w) {
    w.Find("leaf").node.Set("children", json::Value::Array({JSON(R"({"id":"x","type":"frame"})")}));
    return base::Ok();
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "autosave: serialize document: json: value nested more than 10000 levels deep");
  EXPECT_EQ(f.d->Revision(), 1);
  EXPECT_EQ(f.Disk(), disk);
  EXPECT_TRUE(f.Events().empty());

  Home other;
  fsx::TestDir::Write(other.dir / "copy.vnt", disk);
  Manager m(other.cfg);
  auto reopened = m.Open(other.dir / "copy.vnt");
  ASSERT_TRUE(reopened) << reopened.error().Text();
  EXPECT_TRUE((*reopened)->Tree()->Find("leaf").node.IsObject());
}

TEST(Mutate, ClosedDocumentRefusesChangesUndoAndRedo) {
  Fixture f;
  ASSERT_TRUE(f.Set("f1", "name", "first"));
  ASSERT_TRUE(f.d->Undo());
  const std::string tree = TreeText(*f.d);
  f.d->Close();
  for (auto st : {f.Set("f1", "name", "late"), f.d->Undo(), f.d->Redo(), f.d->Save()}) {
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), ErrClosed));
    EXPECT_EQ(st.error().Text(), "document is closed");
  }
  EXPECT_EQ(TreeText(*f.d), tree);
  EXPECT_EQ(f.d->Revision(), 2);
}

// An unreadable step goes, and the older ones that could only be reached through it with it;
// the tree stays as it is.
TEST(Mutate, UnreadableSnapshotIsDropped) {
  Fixture f;
  ASSERT_TRUE(f.Set("f1", "name", "first"));
  ASSERT_TRUE(f.Set("f1", "name", "second"));
  DocumentTestPeer::CorruptNewestUndo(*f.d);
  auto st = f.d->Undo();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("restore snapshot: ")) << st.error().Text();
  EXPECT_EQ(f.d->Tree()->Find("f1").node.Get("name").AsString(), "second");
  EXPECT_EQ(f.d->Revision(), 2);
  EXPECT_EQ(f.d->Undo().error().Text(), "nothing to undo");
  // The history starts again with the next change.
  ASSERT_TRUE(f.Set("f1", "name", "third"));
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(f.d->Tree()->Find("f1").node.Get("name").AsString(), "second");
}

TEST(Mutate, ChangedEvents) {
  Fixture f;
  // The user adds a text to frame A and renames A.
  ASSERT_TRUE(f.d->MutateTraced("user", [](schema::Document& w) -> base::Result<std::vector<std::string>> {
    json::Value a = w.Find("f1").node;
    a.Set("name", "A2");
    a.Get("children").Push(JSON(R"({"id":"t2","type":"text","fill":"#111"})"));
    return std::vector<std::string>{"t2", "f1"};
  }));
  EXPECT_EQ(Text(Next(f.sub).Data),
            R"({"actor":"user","changes":[{"id":"t2","kind":"added"},{"id":"f1","kind":"updated"}],)"
            R"("frames":["f1"],"revision":1})");

  // Without an actor there is none on the event.
  ASSERT_TRUE(f.Set("f2", "name", "B2"));
  EXPECT_EQ(Text(Next(f.sub).Data),
            R"({"changes":[{"id":"f2","kind":"updated"}],"frames":["f2"],"revision":2})");

  // Undo and redo say so, name the pages whose content differs, and carry no actor or changes.
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(Text(Next(f.sub).Data), R"({"frames":["f2"],"pages":["p1"],"revision":3,"undone":true})");
  ASSERT_TRUE(f.d->Redo());
  EXPECT_EQ(Text(Next(f.sub).Data), R"({"frames":["f2"],"pages":["p1"],"redone":true,"revision":4})");

  // A root member: everything is redrawn.
  ASSERT_TRUE(f.d->Mutate([](schema::Document& w) {
    w.Root.Get("variables").Set("brand", JSON(R"({"type":"color","value":"#f00"})"));
    return base::Ok();
  }));
  EXPECT_EQ(Text(Next(f.sub).Data), R"({"all":true,"revision":5})");
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(Text(Next(f.sub).Data), R"({"all":true,"revision":6,"undone":true})");
}

TEST(Mutate, WaitingWriterBuildsOnThePreviousResult) {
  Fixture f;
  std::promise<void> entered;
  std::promise<void> release;
  std::thread first([&] {
    ASSERT_TRUE(f.d->Mutate([&](schema::Document& w) {
      entered.set_value();
      release.get_future().wait();
      w.Find("f2").node.Set("x", 1);
      return base::Ok();
    }));
  });
  entered.get_future().wait();
  std::atomic<bool> secondDone = false;
  std::thread second([&] {
    ASSERT_TRUE(f.d->Mutate([&](schema::Document& w) {
      json::Value n = w.Find("f2").node;
      n.Set("x", n.Get("x").AsNumber() + 10);
      return base::Ok();
    }));
    secondDone = true;
  });
  EXPECT_FALSE(secondDone);
  release.set_value();
  first.join();
  second.join();
  EXPECT_EQ(f.d->Tree()->Find("f2").node.Get("x").AsNumber(), 11);
  EXPECT_EQ(f.d->Revision(), 2);
}

TEST(Mutate, ConcurrentWritersReadersAndSavesLoseNothing) {
  Fixture f;
  std::atomic<bool> writing = true;
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&] {
      while (writing) {
        auto tree = f.d->Tree();
        ASSERT_TRUE(tree);
        // Never a half-made change: the counter and its copy always agree.
        EXPECT_EQ(tree->Find("f2").node.Get("n").AsNumber(), tree->Find("f1").node.Get("n").AsNumber());
        ASSERT_TRUE(f.d->Save());
      }
    });
  }
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(f.d->Mutate([](schema::Document& work) {
          const double n = work.Find("f2").node.Get("n").AsNumber() + 1;
          work.Find("f2").node.Set("n", n);
          work.Find("f1").node.Set("n", n);
          return base::Ok();
        }));
      }
    });
  }
  for (auto& t : writers) t.join();
  writing = false;
  for (auto& t : readers) t.join();
  EXPECT_EQ(f.d->Tree()->Find("f2").node.Get("n").AsNumber(), 100);
  EXPECT_EQ(f.d->Revision(), 100);
  EXPECT_EQ(f.Disk(), *f.d->Content());
  EXPECT_FALSE(testing::Exists(f.home.Backup()));  // our own saves are no external change
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(f.d->Undo());
  EXPECT_FALSE(f.d->Tree()->Find("f2").node.Has("n"));
}

// Values kept for a tree last as long as that tree is the document's, and come back with it:
// a change replaces them with its own, an undo or redo brings back those of the tree it
// restores, and a change taken back (failed, or it came to nothing) leaves them.
TEST(Mutate, MemosBelongToOneTree) {
  Fixture f;
  auto value = [](int n) { return std::make_shared<const int>(n); };
  auto kept = [&]() -> int {
    auto v = f.d->Memo("k");
    return v ? *std::static_pointer_cast<const int>(v) : -1;
  };
  EXPECT_EQ(kept(), -1);
  f.d->KeepMemo("k", value(1));
  EXPECT_EQ(kept(), 1);
  EXPECT_EQ(f.d->Memo("other"), nullptr);
  ASSERT_TRUE(f.d->Mutate([](schema::Document&) { return base::Ok(); }));
  EXPECT_EQ(kept(), 1);  // nothing changed
  ASSERT_TRUE(f.Set("f2", "name", "C"));
  EXPECT_EQ(kept(), -1);
  f.d->KeepMemo("k", value(2));
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(kept(), 1);
  ASSERT_TRUE(f.d->Redo());
  EXPECT_EQ(kept(), 2);
  // The function's own values for the tree it leaves: kept only with a kept change.
  auto change = [&](const char* name, int memo, bool fail) {
    return f.d->Mutate([&](schema::Document& w) -> base::Status {
      w.Find("f2").node.Set("name", name);
      f.d->KeepMemoOfChange("k", value(memo));
      if (fail) return base::Fail("no");
      return base::Ok();
    });
  };
  EXPECT_FALSE(change("D", 5, true));
  EXPECT_EQ(kept(), 2);
  EXPECT_TRUE(change("C", 6, false));  // the name it already has: nothing changed
  EXPECT_EQ(kept(), 2);
  EXPECT_TRUE(change("D", 7, false));
  EXPECT_EQ(kept(), 7);
  ASSERT_TRUE(f.d->Undo());
  EXPECT_EQ(kept(), 2);
  // A failed autosave takes the change back, and the tree it restores keeps its values; so
  // does a redo whose write fails.
  f.ops.failTempOpen = true;
  EXPECT_FALSE(change("E", 8, false));
  EXPECT_EQ(kept(), 2);
  EXPECT_FALSE(f.d->Redo());
  EXPECT_EQ(kept(), 2);
  f.ops.failTempOpen = false;
  ASSERT_TRUE(f.d->Redo());
  EXPECT_EQ(kept(), 7);
}

TEST(Mutate, GlobalsAreHandedOutAsShallowCopies) {
  Fixture f;
  EXPECT_EQ(f.d->Globals().Size(), 0u);
  json::Value shared = JSON(R"({"list":[1]})");
  f.d->SetGlobals(json::Value::Object({{"state", shared}}));
  json::Value g = f.d->Globals();
  g.Set("added", true);  // a new object: the document's is not touched
  g.Get("state").Get("list").Push(2);  // but the values are the document's own
  EXPECT_EQ(Text(f.d->Globals()), R"({"state":{"list":[1,2]}})");
}

TEST(WriterLock, ReleasedByAnotherThread) {
  WriterLock lock;
  lock.Lock();
  EXPECT_FALSE(lock.TryLock());
  std::thread([&] { lock.Unlock(); }).join();
  EXPECT_TRUE(lock.TryLock());
  lock.Unlock();
}

TEST(Snapshot, PackedBytesRoundTripAndDamage) {
  const std::string bytes(100000, 'x');
  auto s = pack(bytes);
  ASSERT_TRUE(s);
  EXPECT_LT(s->size(), 1000u);
  EXPECT_EQ(*unpack(*s), bytes);
  EXPECT_EQ(*unpack(*pack("")), "");
  // Large inputs are packed as several members; all of them come back, in order.
  std::string large;
  for (long long i = 0; large.size() < 3'000'000; ++i) large += std::to_string(i * 7919) + ",";
  auto many = pack(large);
  ASSERT_TRUE(many);
  EXPECT_EQ(*unpack(*many), large);
  EXPECT_EQ(unpack(s->substr(0, s->size() / 2)).error().Text(),
            "restore snapshot: gunzip: unexpected EOF");
}

// A step keeps only where the tree differs from the bytes it follows, and gives the tree back
// from exactly those bytes.
TEST(Snapshot, AStepGivesBackItsTreeFromTheBytesItFollows) {
  std::string big;
  for (int i = 0; big.size() < 200'000; ++i) big += "{\"id\":\"n" + std::to_string(i) + "\",\"x\":1},";
  std::string edited = big;
  edited.replace(100'000, 1, "7");  // one byte in the middle
  std::string grown = big;
  grown.insert(150'000, "{\"id\":\"new\"},");
  struct Case {
    const char* name;
    std::string next;
    std::string tree;
    size_t most;  // the most the packed span may take
  } cases[] = {
      {"same", big, big, 64},
      {"one byte in the middle", edited, big, 64},
      {"a node added", grown, big, 64},
      {"a node taken out", big, grown, 96},
      {"changed at both ends", "A" + big + "B", "C" + big + "D", big.size()},
      {"from nothing", "", big, big.size()},
      {"to nothing", big, "", 64},
      {"both empty", "", "", 64},
      {"one inside the other", "abcabc", "abc", 64},
      {"repeats", "aaaa", "aaaaaa", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto step = stepBetween(c.next, c.tree);
    ASSERT_TRUE(step);
    EXPECT_LE(step->packed.size(), c.most);
    auto back = stepBack(*step, c.next);
    ASSERT_TRUE(back) << back.error().Text();
    EXPECT_EQ(*back, c.tree);
  }

  // Bytes other than those it follows give nothing back.
  auto step = stepBetween(edited, big);
  ASSERT_TRUE(step);
  EXPECT_EQ(stepBack(*step, big + " ").error().Text(),
            "restore snapshot: the step does not fit the tree it follows");
  std::string other = edited;
  other[10] = 'Z';  // same size, outside the span the step keeps
  EXPECT_EQ(stepBack(*step, other).error().Text(),
            "restore snapshot: the step gives back other bytes than it kept");

  // A whole step follows anything; a damaged one says so.
  auto whole = wholeStep(big);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*stepBack(*whole, ""), big);
  EXPECT_EQ(*stepBack(*whole, edited), big);
  whole->crc ^= 1;
  EXPECT_EQ(stepBack(*whole, "").error().Text(),
            "restore snapshot: the step gives back other bytes than it kept");

  // Made to follow other bytes, a step gives back the same tree, its memos with it.
  step->memos["m"] = std::make_shared<int>(3);
  auto moved = stepFollowing(*step, edited, grown);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*stepBack(*moved, grown), big);
  EXPECT_TRUE(moved->memos.contains("m"));
  EXPECT_FALSE(stepFollowing(*step, other, grown));
}

}  // namespace
}  // namespace vantle::doc
