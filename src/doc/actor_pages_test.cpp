// Each actor's page and screens, the clearing of placeholder flags, and which pages an undo
// changed.
#include "doc/actor_pages.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "doc/live.h"
#include "doc/manager.h"

namespace vantle::doc {
namespace {

using namespace std::chrono_literals;
using testing::OpenDoc;
using testing::Home;
using testing::JSON;
using testing::Next;
using testing::Text;
using Ids = std::vector<std::string>;

struct Fixture : OpenDoc {
  Fixture()
      : OpenDoc(R"({"format":"vantle","version":"1.1","children":[
      {"id":"p1","type":"page","children":[
        {"id":"s1","type":"frame","placeholder":true},
        {"id":"s2","type":"frame","placeholder":"true"},
        {"id":"s3","type":"frame","placeholder":true}]},
      {"id":"p2","type":"page","children":[
        {"id":"s4","type":"frame","placeholder":true},
        {"id":"s5","type":"frame"}]}]})") {}

  bool Flagged(const std::string& id) {
    return d->Tree()->Find(id).node.Has("placeholder");
  }
};

TEST(ActorPages, PageForFallsBackToTheViewedPage) {
  Fixture f;
  EXPECT_EQ(f.d->PageFor("agent-1"), "");
  f.d->SetViewedPage("p1");
  f.d->SetActorPage("agent-1", "p2");
  struct Case {
    std::string actor;
    std::string page;
  };
  for (const Case& c : {Case{"agent-1", "p2"}, Case{"agent-2", "p1"}, Case{"", "p1"},
                        Case{"user", "p1"}}) {
    EXPECT_EQ(f.d->PageFor(c.actor), c.page) << c.actor;
  }
  // Following the viewed page means following it as it changes.
  f.d->SetViewedPage("p3");
  EXPECT_EQ(f.d->PageFor("agent-2"), "p3");
  EXPECT_EQ(f.d->PageFor("agent-1"), "p2");
  // An empty page puts the actor back on the viewed page.
  f.d->SetActorPage("agent-1", "");
  EXPECT_EQ(f.d->PageFor("agent-1"), "p3");
}

TEST(ActorPages, EmptyScreenListKeepsThePreviousOne) {
  Fixture f;
  EXPECT_TRUE(f.d->ActorScreens("agent-1").empty());
  f.d->SetActorScreens("agent-1", {"s1", "s3"});
  f.d->SetActorScreens("agent-1", {});
  EXPECT_EQ(f.d->ActorScreens("agent-1"), (Ids{"s1", "s3"}));
  // The answer is a copy.
  f.d->ActorScreens("agent-1").push_back("s4");
  EXPECT_EQ(f.d->ActorScreens("agent-1"), (Ids{"s1", "s3"}));
  f.d->SetActorScreens("agent-1", {"s4"});
  EXPECT_EQ(f.d->ActorScreens("agent-1"), (Ids{"s4"}));
  EXPECT_TRUE(f.d->ActorScreens("agent-2").empty());
}

// A list of running actors taken before an actor started cannot name it: what that actor was
// given after the mark stays, while what an ended actor was given before it goes.
TEST(ActorPages, KeepSparesWhatWasSetAfterTheMark) {
  Fixture f;
  f.d->SetViewedPage("p1");
  f.d->SetActorPage("ended", "p2");
  const uint64_t mark = f.d->ActorMark();
  f.d->SetActorPage("started", "p2");
  f.d->SetActorScreens("started", {"s3"});

  f.d->KeepActorPages({}, mark);
  EXPECT_EQ(f.d->PageFor("ended"), "p1");
  EXPECT_EQ(f.d->PageFor("started"), "p2");
  EXPECT_EQ(f.d->ActorScreens("started"), (Ids{"s3"}));
  EXPECT_TRUE(f.Flagged("s3"));

  // A later list, taken after the actor started and without it, forgets it.
  f.d->KeepActorPages({}, f.d->ActorMark());
  EXPECT_EQ(f.d->PageFor("started"), "p1");
  EXPECT_TRUE(f.d->ActorScreens("started").empty());
}

TEST(ActorPages, KeepForgetsStoppedActorsAndClearsTheirPlaceholders) {
  Fixture f;
  f.d->SetViewedPage("p1");
  f.d->SetActorPage("agent-1", "p2");
  f.d->SetActorPage("agent-2", "p2");
  // A screen deleted meanwhile and a string "true" flag are passed over.
  f.d->SetActorScreens("agent-1", {"s2", "gone", "s1"});
  f.d->SetActorScreens("agent-2", {"s3"});
  const int64_t r0 = f.d->Revision();

  f.d->KeepActorPages({"agent-2"});
  EXPECT_FALSE(f.Flagged("s1"));
  EXPECT_EQ(f.d->Tree()->Find("s2").node.Get("placeholder").AsString(), "true");
  EXPECT_TRUE(f.Flagged("s3"));  // agent-2 still runs
  EXPECT_TRUE(f.Flagged("s4"));  // nobody's screen
  EXPECT_EQ(f.d->PageFor("agent-1"), "p1");
  EXPECT_EQ(f.d->PageFor("agent-2"), "p2");
  EXPECT_TRUE(f.d->ActorScreens("agent-1").empty());
  EXPECT_EQ(f.d->ActorScreens("agent-2"), (Ids{"s3"}));

  EXPECT_EQ(f.d->Revision(), r0 + 1);
  EXPECT_FALSE(f.d->Info().Dirty);
  EXPECT_FALSE(JSON(fsx::TestDir::Read(f.d->Path())).Get("children").At(0)
                   .Get("children").At(0).Has("placeholder"));
  const std::vector<Event> events = f.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, "changed");
  EXPECT_FALSE(events[0].Data.Has("actor"));
  EXPECT_EQ(Text(events[0].Data.Get("changes")), R"([{"id":"s1","kind":"updated"}])");
  EXPECT_EQ(Text(events[0].Data.Get("frames")), R"(["s1"])");
  // Not an undo step.
  EXPECT_EQ(f.d->Undo().error().Text(), "nothing to undo");
}

// Clearing the flags is no undo step, yet undo and redo on either side of it still give back
// each tree as it was.
TEST(ActorPages, UndoAndRedoAcrossAClearingGiveBackTheirTrees) {
  Fixture f;
  auto name = [&](const char* v) {
    return f.d->Mutate([v](schema::Document& w) {
      w.Find("s5").node.Set("name", v);
      return base::Ok();
    });
  };
  ASSERT_TRUE(name("a"));
  ASSERT_TRUE(name("b"));
  ASSERT_TRUE(f.d->Undo());  // now "a", with "b" to redo
  f.d->SetActorScreens("agent-1", {"s1"});
  f.d->KeepActorPages({});
  ASSERT_FALSE(f.Flagged("s1"));

  ASSERT_TRUE(f.d->Undo());  // the tree before "a", flag and all
  EXPECT_FALSE(f.d->Tree()->Find("s5").node.Has("name"));
  EXPECT_TRUE(f.Flagged("s1"));
  ASSERT_TRUE(f.d->Redo());  // the tree the undo replaced: "a", cleared
  EXPECT_EQ(f.d->Tree()->Find("s5").node.Get("name").AsString(), "a");
  EXPECT_FALSE(f.Flagged("s1"));
  ASSERT_TRUE(f.d->Redo());  // "b", as it was before the clearing
  EXPECT_EQ(f.d->Tree()->Find("s5").node.Get("name").AsString(), "b");
  EXPECT_TRUE(f.Flagged("s1"));
  EXPECT_EQ(f.d->Redo().error().Text(), "nothing to redo");
}

TEST(ActorPages, KeepWithNoneRunningClearsEveryActorInOneEvent) {
  Fixture f;
  f.d->SetActorScreens("agent-1", {"s1"});
  f.d->SetActorScreens("agent-2", {"s3", "s4"});
  const int64_t r0 = f.d->Revision();
  f.d->KeepActorPages({});
  EXPECT_FALSE(f.Flagged("s1"));
  EXPECT_FALSE(f.Flagged("s3"));
  EXPECT_FALSE(f.Flagged("s4"));
  EXPECT_EQ(f.d->Revision(), r0 + 1);
  const std::vector<Event> events = f.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Text(events[0].Data.Get("frames")), R"(["s1","s3","s4"])");
}

TEST(ActorPages, KeepWithoutFlagsChangesNothing) {
  Fixture f;
  f.d->SetActorScreens("agent-1", {"s2", "s5", "gone"});
  const int64_t r0 = f.d->Revision();
  f.d->KeepActorPages({});
  EXPECT_TRUE(f.d->ActorScreens("agent-1").empty());
  EXPECT_EQ(f.d->Revision(), r0);
  EXPECT_TRUE(f.Events().empty());
}

TEST(ActorPages, KeepWaitsForTheWriterBeforeClearing) {
  Fixture f;
  f.d->SetActorScreens("agent-1", {"s1"});
  auto live = *f.d->BeginLive("agent-2");
  auto keep = std::async(std::launch::async, [&] { f.d->KeepActorPages({"agent-2"}); });
  EXPECT_EQ(keep.wait_for(50ms), std::future_status::timeout);
  // The tables are forgotten at once (once the call has begun); only the clearing waits.
  // Readers are not blocked.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!f.d->ActorScreens("agent-1").empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(f.d->ActorScreens("agent-1").empty());
  EXPECT_TRUE(f.Flagged("s1"));
  ASSERT_TRUE(live->Commit());
  ASSERT_EQ(keep.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(f.Flagged("s1"));
}

TEST(ActorPages, ChangedPages) {
  const json::Value before = JSON(R"({"children":[
    {"id":"p1","type":"page","children":[{"id":"a","type":"rectangle"}]},
    {"id":"p2","type":"page","children":[{"id":"b","type":"rectangle","fill":"#000"}]},
    {"id":"p3","type":"page"},
    {"id":5,"type":"page","name":"x"}]})");
  const json::Value after = JSON(R"({"children":[
    {"id":"p4","type":"page"},
    {"id":"p2","type":"page","children":[{"id":"b","type":"rectangle","fill":"#fff"}]},
    {"id":"p1","type":"page","children":[{"id":"a","type":"rectangle"}]},
    {"id":5,"type":"page","name":"y"},
    {"id":"f","type":"frame"}]})");
  // p3 went away and is not listed; a page whose id is no text is listed as "".
  EXPECT_EQ(changedPages(before, after), (Ids{"p4", "p2", ""}));
  EXPECT_EQ(changedPages(after, before), (Ids{"p2", "p3", ""}));
}

TEST(ActorPages, UndoNamesThePagesItChanged) {
  Fixture f;
  ASSERT_TRUE(f.d->Mutate([](schema::Document& w) {
    w.Find("s5").node.Set("fill", "#f00");
    return base::Ok();
  }));
  ASSERT_TRUE(f.d->Mutate([](schema::Document& w) {
    json::Value pages = w.Children();
    pages.Items().erase(pages.Items().begin());  // page p1 goes
    return base::Ok();
  }));
  f.Events();
  // Undoing the removal re-adds p1.
  ASSERT_TRUE(f.d->Undo());
  // Undoing the recolour changes only p2.
  ASSERT_TRUE(f.d->Undo());
  // Redoing the removal lists nothing for the removed page.
  ASSERT_TRUE(f.d->Redo());
  ASSERT_TRUE(f.d->Redo());
  const std::vector<Event> events = f.Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(Text(events[0].Data.Get("pages")), R"(["p1"])");
  EXPECT_EQ(Text(events[1].Data.Get("pages")), R"(["p2"])");
  EXPECT_EQ(Text(events[2].Data.Get("pages")), R"(["p2"])");
  EXPECT_FALSE(events[3].Data.Has("pages"));
}

}  // namespace
}  // namespace vantle::doc
