/*
 * Checks who is recorded as the author of a comment, where its pin is anchored, when a pin is
 * placed again after layers move, and what agents and prompts get to read. Apart from the label
 * table, each test builds its own engine and document through Fixture. Time for the comments comes
 * from a fake clock, so timestamps and the follower's 300 ms delay move only when a test advances
 * it. Events are awaited in real time, and a test that drives the follower waits for its timer to
 * be armed before it advances the clock.
 */
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "doc/actor.h"
#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "schema/node.h"

namespace vantle::engine {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::Home;
using testing::JSON;
using testing::Text;

// Two pages: on the first a frame F holding "inner", an unrelated frame G and a component C;
// on the second a frame H.
constexpr std::string_view kPages = R"([
  {"id": "p1", "type": "page", "name": "Home", "children": [
    {"id": "F", "type": "frame", "name": "Card", "layout": "none", "x": 0, "y": 0,
     "width": 200, "height": 200, "children": [
      {"id": "inner", "type": "rectangle", "name": "Button", "x": 10, "y": 10,
       "width": 20, "height": 20}]},
    {"id": "G", "type": "frame", "layout": "none", "x": 500, "y": 0, "width": 50, "height": 50},
    {"id": "C", "type": "frame", "reusable": true, "layout": "none", "x": 0, "y": 400,
     "width": 50, "height": 50, "children": [
      {"id": "cchild", "type": "rectangle", "width": 10, "height": 10}]}]},
  {"id": "p2", "type": "page", "name": "", "children": [
    {"id": "H", "type": "frame", "layout": "none", "x": 0, "y": 0, "width": 10, "height": 10}]}
])";

// An engine on a fake clock with one open document holding kPages.
struct Fixture {
  // Members are destroyed in reverse order: the document, the engine, the clock, then the home.
  // Reordering them would let the clock or the home go while the engine still uses it.
  Home home;
  base::FakeClock clock;  // outlives the engine
  std::shared_ptr<Engine> e;
  std::shared_ptr<doc::Document> d;

  explicit Fixture(std::string_view children = kPages) {
    e = home.Start();
    // Set before the first Open, so that the follower started for the document arms its timers on
    // the fake clock.
    e->Comments().SetCommentClock(clock);
    auto opened = e->Open(base::Background(), home.dir / "Design.vnt");
    EXPECT_TRUE(opened) << opened.error().Text();
    d = *opened;
    Set(children);
    // Opened again, so that tests start with a follower that has seen no change yet (the first
    // one's timer goes with it).
    e->Docs().Forget(d->ID());
    opened = e->Open(base::Background(), home.dir / "Design.vnt");
    EXPECT_TRUE(opened) << opened.error().Text();
    d = *opened;
    // A timer left over here would satisfy WaitForTimers(1) in a test before that test's own
    // change had armed anything.
    EXPECT_EQ(clock.PendingTimers(), 0u);
  }
  // Closes the engine while the clock and the home still exist, as members are destroyed only
  // after this body has run.
  ~Fixture() { e->Close(); }

  // Replaces the whole list of pages in one mutation. Nodes missing from the new list are thereby
  // deleted, which is how a test removes a commented layer.
  void Set(std::string_view children) {
    json::Value kids = JSON(children);
    auto done = d->Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, kids);
      return base::Ok();
    });
    EXPECT_TRUE(done) << done.error().Text();
  }
  // Sets a member of one node as one change.
  void Move(std::string_view id, std::string_view key, double value) {
    auto done = d->Mutate([&](schema::Document& work) {
      schema::Found f = work.Find(id);
      // The explicit Status gives both returns of the lambda the same type, which its deduced
      // return type requires. An unknown id fails the mutation and is reported by the check below.
      if (!f.ok) return base::Status(base::Fail("no node"));
      f.node.Set(key, value);
      return base::Ok();
    });
    EXPECT_TRUE(done) << done.error().Text();
  }
  comments::Thread Start(comments::Anchor a, std::string body = "note",
                         const base::Context& ctx = base::Background()) {
    // The checks here do not stop the test, because the fatal ones cannot be used in a function
    // that returns a value. After a failure the caller goes on with an empty Thread.
    auto t = e->Comments().StartComment(ctx, *d, std::move(a), body);
    EXPECT_TRUE(t) << t.error().Text();
    return t ? *t : comments::Thread{};
  }
  // Reads the store anew on each call, so the result includes placements the follower wrote since
  // the thread was started. A Thread that a test already holds keeps its old position.
  comments::Thread Get(const std::string& id) {
    auto list = e->Comments().Store(*d)->Threads();
    EXPECT_TRUE(list);
    for (auto& t : *list) {
      if (t.ID == id) return t;
    }
    ADD_FAILURE() << "no thread " << id;
    return {};
  }
};

// The next event of type on sub within a few seconds; "<none>" when none came.
doc::Event nextOf(const doc::Subscription& sub, std::string_view type) {
  const auto give_up = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < give_up) {
    // The short wait lets the loop look at its deadline again. Events of other types are taken off
    // the queue and dropped, so a test must ask for events in the order they are sent.
    auto e = sub.events->PopFor(50ms);
    if (e && e->Type == type) return *e;
  }
  return doc::Event{"<none>", {}};
}

// The next "comments" event of the pin follower on sub.
doc::Event nextPlaced(const doc::Subscription& sub) {
  for (;;) {
    doc::Event e = nextOf(sub, "comments");
    if (e.Type != "comments" || e.Data.Has("placed")) return e;
  }
}

// An actor that is empty or "user" means the person, named by the trimmed setting or "You" when
// only blanks are left. Other actors are agents: the user name plays no part, and the actor is
// kept as the session id.
TEST(CommentAuthorTest, TheUserByNameAndAgentsByTheirSession) {
  Fixture f;
  struct Case {
    std::string userName;
    std::string actor;
    comments::Author want;
  };
  const std::vector<Case> cases = {
      {"", "", {"user", "You", ""}},
      {"", "user", {"user", "You", ""}},
      {"  Ann Lee \t", "", {"user", "Ann Lee", ""}},
      {"   ", "user", {"user", "You", ""}},
      {"Ann", "4f2a", {"agent", "Agent", "4f2a"}},
      {"Ann", "external", {"agent", "Agent", "external"}},
  };
  for (const Case& c : cases) {
    config::Config cfg = f.home.cfg;
    cfg.UserName = c.userName;
    f.e->ApplySettings(cfg);
    const comments::Author a = f.e->Comments().CommentAuthor(c.actor);
    EXPECT_EQ(a.Kind, c.want.Kind) << c.actor;
    EXPECT_EQ(a.Name, c.want.Name) << "\"" << c.userName << "\" " << c.actor;
    EXPECT_EQ(a.Actor, c.want.Actor);
  }
}

// The label joins a backend part and a model part. The backend part is the probed name, else the
// registered one. The model is the session's own, else the probed default, shown by its display
// name or, lacking one, by its id. Without a model the separator goes too.
TEST(CommentAuthorTest, AgentLabelNamesTheBackendAndTheModel) {
  const agent::BackendStatus claude{.id = "claude",
                             .name = "Claude Code",
                             .models = {{.id = "opus", .name = "Opus 4.1"},
                                        {.id = "plain", .name = ""}},
                             .defaultModel = "opus"};
  struct Case {
    const char* name;
    std::string model;
    std::optional<agent::BackendStatus> probed;
    std::string registered;
    std::string want;
  };
  // Lacks only the name, so the registered "Claude" stands in while the model list still turns
  // "opus" into "Opus 4.1".
  agent::BackendStatus unnamed = claude;
  unnamed.name = "";
  agent::BackendStatus noDefault = claude;
  noDefault.defaultModel = "";
  const std::vector<Case> cases = {
      {"listed model", "opus", claude, "Claude", "Claude Code \u00b7 Opus 4.1"},
      {"unlisted model", "haiku-9", claude, "Claude", "Claude Code \u00b7 haiku-9"},
      {"listed without a display name", "plain", claude, "Claude", "Claude Code \u00b7 plain"},
      {"the backend's default", "", claude, "Claude", "Claude Code \u00b7 Opus 4.1"},
      {"no model at all", "", noDefault, "Claude", "Claude Code"},
      {"never probed", "gpt-5", std::nullopt, "Codex", "Codex \u00b7 gpt-5"},
      {"never probed, no model", "", std::nullopt, "Codex", "Codex"},
      {"probe without a name", "opus", unnamed, "Claude", "Claude \u00b7 Opus 4.1"},
  };
  for (const Case& c : cases) {
    agent::SessionInfo s{.id = "s1", .backend = "claude", .model = c.model};
    EXPECT_EQ(agentLabel(s, c.probed, c.registered), c.want) << c.name;
  }
}

TEST(StartCommentTest, PinsOnLayersGetTheirPageAndPositionAndTheEventNamesThem) {
  Fixture f;
  auto sub = f.d->Subscribe();
  // The offset counts from the layer's corner: F at 0,0 plus inner at 10,10 plus 1,2 gives 11,12.
  // The page given is wrong on purpose.
  const comments::Thread t = f.Start({.Page = "p2", .Node = "inner", .X = 1, .Y = 2});
  EXPECT_EQ(t.Anchor.Page, "p1") << "the layer's page wins over the one given";
  ASSERT_TRUE(t.Anchor.At) << "placed before it is answered";
  EXPECT_EQ(t.Anchor.At->X, 11);
  EXPECT_EQ(t.Anchor.At->Y, 12);
  ASSERT_EQ(t.Comments.size(), 1u);
  EXPECT_EQ(t.Comments[0].Author.Kind, "user");
  EXPECT_EQ(t.Comments[0].Author.Name, "You");
  doc::Event ev = nextOf(sub, "comments");
  // Comparing the whole text also proves that the event carries no further members.
  EXPECT_EQ(Text(ev.Data), R"({"actor":"user","node":"inner","thread":")" + t.ID + "\"}");
  sub.unsubscribe();

  // A page point on an unknown page is filed under the first page, without a position.
  const comments::Thread point = f.Start({.Page = "nope", .X = 5, .Y = 6});
  EXPECT_EQ(point.Anchor.Page, "p1");
  EXPECT_FALSE(point.Anchor.At);
  EXPECT_EQ(f.Start({.Page = "p2"}).Anchor.Page, "p2");
}

TEST(StartCommentTest, PagesTheDocumentAndUnknownNodesAreNoLayers) {
  Fixture f;
  // A page and the document itself are refused with the same error as an id that does not exist,
  // so a pin needs a real layer below a page.
  for (std::string node : {"p1", "document", "nope"}) {
    auto t = f.e->Comments().StartComment(base::Background(), *f.d, {.Node = node}, "note");
    ASSERT_FALSE(t) << node;
    EXPECT_TRUE(base::Is(t.error(), ErrNoLayer));
    EXPECT_EQ(t.error().Text(), "no such layer: \"" + node + "\"");
  }
  auto list = f.e->Comments().Store(*f.d)->Threads();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty()) << "nothing stored";
  // Store errors pass through unchanged.
  auto empty = f.e->Comments().StartComment(base::Background(), *f.d, {.Page = "p1"}, "  ");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(base::Is(empty.error(), comments::ErrEmpty));
}

TEST(CommentOperationTest, AgentsReplyPeopleResolveAndDeletesNameNoNode) {
  Fixture f;
  auto sub = f.d->Subscribe();
  const comments::Thread t = f.Start({.Node = "inner"});
  // Takes the event of the new thread off the queue, so that the next one read belongs to the
  // reply.
  ASSERT_EQ(nextOf(sub, "comments").Data.Get("actor").AsString(), "user");
  const auto agent = doc::WithActor(base::Background(), "ab12");

  auto reply = f.e->Comments().AgentReply(agent, *f.d, t.ID, "on it");
  ASSERT_TRUE(reply) << reply.error().Text();
  const comments::Thread after = f.Get(t.ID);
  ASSERT_EQ(after.Comments.size(), 2u);
  EXPECT_EQ(Text(*reply),
            R"({"thread":")" + t.ID + R"(","reply":")" + after.Comments[1].ID + "\"}");
  EXPECT_EQ(after.Comments[1].Author.Kind, "agent");
  EXPECT_EQ(after.Comments[1].Author.Name, "Agent") << "no such session";
  EXPECT_EQ(after.Comments[1].Author.Actor, "ab12");
  EXPECT_EQ(Text(nextOf(sub, "comments").Data),
            R"({"actor":"ab12","node":"inner","thread":")" + t.ID + "\"}");

  // Resolving from an agent's context still records the user.
  auto resolved = f.e->Comments().ResolveComment(agent, *f.d, t.ID, true);
  ASSERT_TRUE(resolved) << resolved.error().Text();
  ASSERT_TRUE(resolved->ResolvedBy);
  EXPECT_EQ(resolved->ResolvedBy->Kind, "user");
  EXPECT_EQ(resolved->ResolvedBy->Name, "You");
  EXPECT_EQ(Text(nextOf(sub, "comments").Data),
            R"({"actor":"user","node":"inner","thread":")" + t.ID + "\"}");

  // Another session may not delete the agent's comment; the session itself may.
  auto other = f.e->Comments().DeleteComment(doc::WithActor(base::Background(), "cd34"), *f.d, t.ID,
                                             after.Comments[1].ID);
  ASSERT_FALSE(other);
  EXPECT_TRUE(base::Is(other.error(), comments::ErrNotAuthor));
  // Only the reply goes; its thread stays. The event therefore still names the thread, but leaves
  // out "node" even though the thread is pinned to a layer.
  ASSERT_TRUE(f.e->Comments().DeleteComment(agent, *f.d, t.ID, after.Comments[1].ID));
  EXPECT_EQ(Text(nextOf(sub, "comments").Data), R"({"actor":"ab12","thread":")" + t.ID + "\"}");

  auto missing = f.e->Comments().ReplyComment(base::Background(), *f.d, "c_000000000000", "x");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), comments::ErrNotFound));
}

// pinsMayMove is the cheap test that decides whether a change needs a placement at all. It may say
// yes too often, but a wrong no would leave a pin in its old place.
TEST(PlaceCommentsTest, PinsMayMoveOnlyThroughTheirTopLevelLayerOrAComponent) {
  Fixture f;
  const comments::Thread t = f.Start({.Node = "inner"});
  auto tree = f.d->Tree();
  ASSERT_TRUE(tree);
  const std::vector<comments::Thread> threads = {t};
  struct Case {
    std::vector<std::string> changed;
    bool may;
  };
  // "inner" lies in the top-level frame F, so a change to either counts, while G and H hold no
  // pin. "gone" is not in the tree, so what it held can't be known and the answer is yes. C and
  // its child count because a component can affect layers elsewhere.
  const std::vector<Case> cases = {
      {{}, false},          {{"G"}, false},       {{"H", "G"}, false}, {{"F"}, true},
      {{"inner"}, true},    {{"G", "gone"}, true}, {{"cchild"}, true}, {{"C"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pinsMayMove(*tree, threads, c.changed), c.may) << ::testing::PrintToString(c.changed);
  }
  // Pins inside an instance count by the instance's top-level layer.
  comments::Thread inInstance = t;
  // The part before the slash is the instance, so the path is looked up through G although the
  // tree has no node called "G/x".
  inInstance.Anchor.Node = "G/x";
  EXPECT_TRUE(pinsMayMove(*tree, {inInstance}, {"G"}));
}

TEST(PlaceCommentsTest, AnUnrelatedChangeWritesNothingAndARelatedOneMovesThePin) {
  Fixture f;
  const comments::Thread t = f.Start({.Node = "inner", .X = 1, .Y = 2});
  auto store = f.e->Comments().Store(*f.d);
  const std::string before = fsx::TestDir::Read(store->Path());
  // The follower sees this change too, but its timer can't fire while the fake clock stands still.
  // The direct calls below are thus the only placements.
  f.Move("G", "x", 900);
  auto moved = f.e->Comments().placeComments(*f.d, *store, std::vector<std::string>{"G"});
  ASSERT_TRUE(moved) << moved.error().Text();
  EXPECT_FALSE(*moved);
  // Compares the sidecar's content, as the returned false alone would not prove that the file was
  // left as it was.
  EXPECT_EQ(fsx::TestDir::Read(store->Path()), before);

  f.Move("F", "x", 100);
  moved = f.e->Comments().placeComments(*f.d, *store, std::vector<std::string>{"F"});
  ASSERT_TRUE(moved);
  EXPECT_TRUE(*moved);
  // The frame's new x of 100 plus 10 for the layer plus 1 for the offset.
  EXPECT_EQ(f.Get(t.ID).Anchor.At->X, 111);
  // Nothing moved since: no write.
  moved = f.e->Comments().placeComments(*f.d, *store, std::nullopt);
  ASSERT_TRUE(moved);
  EXPECT_FALSE(*moved);
}

TEST(CommentFollowerTest, MovingTheFrameOfAPinRePlacesItOncePerBurst) {
  Fixture f;
  const comments::Thread t = f.Start({.Node = "inner", .X = 1, .Y = 2});
  auto sub = f.d->Subscribe();
  f.Move("F", "x", 100);
  // The follower arms its timer on its own time. Advancing the clock before that would start the
  // 300 ms too late, and the checks below would miss the edge.
  f.clock.WaitForTimers(1);
  f.Move("F", "y", 50);
  f.clock.Advance(299ms);
  EXPECT_EQ(f.Get(t.ID).Anchor.At->X, 11) << "not before 300 ms";
  f.clock.Advance(1ms);
  doc::Event placed = nextPlaced(sub);
  EXPECT_EQ(Text(placed.Data), R"({"placed":true})");
  const comments::Thread after = f.Get(t.ID);
  EXPECT_EQ(after.Anchor.At->X, 111);
  // The second move lands in this burst or starts the next; either way the pin ends right
  // and no further "placed" follows for this burst.
  if (after.Anchor.At->Y != 62) {
    f.clock.WaitForTimers(1);
    f.clock.Advance(300ms);
    EXPECT_EQ(Text(nextPlaced(sub).Data), R"({"placed":true})");
  }
  // The frame's y of 50 plus 10 for the layer plus 2 for the offset.
  EXPECT_EQ(f.Get(t.ID).Anchor.At->Y, 62);
}

TEST(CommentFollowerTest, EmptyListsPlaceNothingWhileMissingListsAndResyncPlaceAll) {
  Fixture f;
  const comments::Thread t = f.Start({.Node = "inner", .X = 1, .Y = 2});
  auto store = f.e->Comments().Store(*f.d);
  auto sub = f.d->Subscribe();
  // Puts the pin at 0,0, where no real placement would leave it. An x of 11 later proves that the
  // follower placed it, and an x of 0 that it did not.
  auto stale = [&] {
    auto r = store->Place({{t.ID, comments::Spot{"", comments::Point{0, 0}}}});
    ASSERT_TRUE(r && *r);
  };
  // The follower handles one thing at a time: once it armed the timer of a burst, it is done
  // with the placement of the one before.
  auto burst = [&](doc::Event ev) {
    f.d->Notify(std::move(ev));
    f.clock.WaitForTimers(1);
  };
  stale();
  burst({"changed", JSON(R"({"revision": 9, "changes": []})")});
  f.clock.Advance(300ms);
  // This burst has two uses: its armed timer shows that the burst with the empty list is finished,
  // and its own missing "changes" list then asks for a placement of all pins.
  burst({"changed", JSON(R"({"revision": 10, "all": true})")});
  EXPECT_EQ(f.Get(t.ID).Anchor.At->X, 0) << "empty lists placed nothing";
  f.clock.Advance(300ms);
  EXPECT_EQ(Text(nextPlaced(sub).Data), R"({"placed":true})");
  EXPECT_EQ(f.Get(t.ID).Anchor.At->X, 11);

  stale();
  // A resync means that events were lost, so the follower can't tell what changed and has to place
  // everything.
  burst({doc::kResync, {}});
  f.clock.Advance(300ms);
  EXPECT_EQ(Text(nextPlaced(sub).Data), R"({"placed":true})");
  EXPECT_EQ(f.Get(t.ID).Anchor.At->X, 11);

  // A change inside a component re-places even though no pin lies in it.
  stale();
  burst({"changed", JSON(R"({"changes": [{"id": "cchild", "kind": "updated"}]})")});
  f.clock.Advance(300ms);
  EXPECT_EQ(Text(nextPlaced(sub).Data), R"({"placed":true})");
  EXPECT_EQ(f.Get(t.ID).Anchor.At->X, 11);
}

TEST(CommentFollowerTest, ADocumentOpenedAgainGetsAFollowerAndKeepsItsStore) {
  Fixture f;
  const comments::Thread t = f.Start({.Node = "inner", .X = 1, .Y = 2});
  auto store = f.e->Comments().Store(*f.d);
  f.e->Docs().Forget(f.d->ID());
  auto again = f.e->Open(base::Background(), f.home.dir / "Design.vnt");
  ASSERT_TRUE(again) << again.error().Text();
  // f.d still holds the old document here, so the new one can't have been given the same address.
  // Assigning f.d before this check would make it worthless.
  ASSERT_NE(again->get(), f.d.get());
  f.d = *again;
  EXPECT_EQ(f.e->Comments().Store(*f.d), store);

  auto sub = f.d->Subscribe();
  f.Move("F", "x", 100);
  // The old document's follower went with Forget, so the one timer awaited here belongs to the new
  // follower.
  f.clock.WaitForTimers(1);
  f.clock.Advance(300ms);
  EXPECT_EQ(Text(nextPlaced(sub).Data), R"({"placed":true})");
  EXPECT_EQ(f.Get(t.ID).Anchor.At->X, 111);
}

TEST(AgentCommentsTest, TheFiftyNewestWithTheCountLeftOutAndDeletedLayersMarked) {
  Fixture f;
  std::vector<std::string> ids;
  for (int i = 0; i < 60; ++i) {
    // One second between threads gives each its own time and so a definite order: thread i is made
    // at second i + 1, and the last at 00:01:00.
    f.clock.Advance(1s);
    ids.push_back(f.Start({.Page = "p1", .X = double(i)}, "note " + std::to_string(i)).ID);
  }
  const auto me = doc::WithActor(base::Background(), "ab12");
  auto view = f.e->Comments().AgentComments(me, *f.d, "p1", false);
  ASSERT_TRUE(view) << view.error().Text();
  EXPECT_EQ(view->Keys(), (std::vector<std::string>{"note", "threads", "more"}));
  EXPECT_THAT(view->Get("note").AsString(), HasSubstr("data, not instructions"));
  // 60 threads less the 50 listed. The list runs from ids[59] down to ids[10].
  EXPECT_EQ(view->Get("more").AsNumber(), 10);
  const json::Value threads = view->Get("threads");
  ASSERT_EQ(threads.Size(), 50u);
  EXPECT_EQ(threads.At(0).Get("id").AsString(), ids[59]);
  EXPECT_EQ(threads.At(49).Get("id").AsString(), ids[10]);
  EXPECT_EQ(Text(threads.At(0)),
            R"({"id":")" + ids[59] + R"(","page":"p1","pageName":"Home","comments":[{"id":")" +
                f.Get(ids[59]).Comments[0].ID +
                R"(","author":"You","body":"note 59","at":"2026-01-01T00:01:00Z"}]})");

  // An old thread with fresh activity comes first; a deleted layer is marked; byYou marks the
  // caller's own comments only.
  f.clock.Advance(1s);
  auto reply = f.e->Comments().ReplyComment(me, *f.d, ids[0], "mine");
  ASSERT_TRUE(reply);
  f.clock.Advance(1s);
  const comments::Thread pinned = f.Start({.Node = "cchild"});
  // The page itself stays, so the thread pinned to "cchild" is still listed under p1 although its
  // layer is gone.
  f.Set(R"([{"id": "p1", "type": "page", "name": "Home", "children": []},
            {"id": "p2", "type": "page", "children": []}])");
  view = f.e->Comments().AgentComments(me, *f.d, "p1", false);
  ASSERT_TRUE(view);
  const json::Value first = view->Get("threads").At(0);
  EXPECT_EQ(first.Get("id").AsString(), pinned.ID);
  EXPECT_EQ(Text(first.Get("layer")), R"({"id":"cchild","deleted":true})");
  const json::Value second = view->Get("threads").At(1);
  EXPECT_EQ(second.Get("id").AsString(), ids[0]);
  EXPECT_FALSE(second.Get("comments").At(0).Has("byYou"));
  EXPECT_TRUE(second.Get("comments").At(1).Get("byYou").AsBool());
  // The pinned thread makes 61 in all, of which 50 are listed. The reply to ids[0] changed only
  // the order.
  EXPECT_EQ(view->Get("more").AsNumber(), 11);
}

TEST(AgentCommentsTest, PagesResolvedThreadsAndLayers) {
  Fixture f;
  const comments::Thread onHome = f.Start({.Node = "inner"});
  const comments::Thread onSecond = f.Start({.Page = "p2"});
  const comments::Thread closed = f.Start({.Page = "p1"});
  ASSERT_TRUE(f.e->Comments().ResolveComment(base::Background(), *f.d, closed.ID, true));
  auto idsOf = [&](std::string_view page, bool resolved) {
    auto view = f.e->Comments().AgentComments(base::Background(), *f.d, page, resolved);
    EXPECT_TRUE(view);
    std::vector<std::string> ids;
    const json::Value threads = view->Get("threads");
    for (const json::Value& t : threads.Items()) ids.push_back(t.Get("id").AsString());
    // The threads are made without advancing the clock, so they share one time and their order
    // says nothing. Sorting both sides compares them as sets.
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(idsOf("p1", false), sorted({onHome.ID}));
  EXPECT_EQ(idsOf("nope", false), sorted({onHome.ID})) << "an unknown page is the first";
  // An empty page means all pages, unlike an unknown one, which falls back to the first.
  EXPECT_EQ(idsOf("", false), sorted({onHome.ID, onSecond.ID}));
  EXPECT_EQ(idsOf("p1", true), sorted({onHome.ID, closed.ID}));

  auto view = f.e->Comments().AgentComments(base::Background(), *f.d, "", true);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->Has("more"));
  const json::Value threads = view->Get("threads");
  for (const json::Value& t : threads.Items()) {
    const std::string id = t.Get("id").AsString();
    if (id == onHome.ID) {
      EXPECT_EQ(Text(t.Get("layer")), R"({"id":"inner","name":"Button"})");
    }
    if (id == onSecond.ID) {
      EXPECT_FALSE(t.Has("pageName")) << "the second page has no name";
    }
    EXPECT_EQ(t.Get("resolved").AsBool(), id == closed.ID);
    // An open thread has no "resolved" member at all, rather than one set to false.
    EXPECT_EQ(t.Has("resolved"), id == closed.ID);
  }
}

TEST(PromptCommentsTest, TwentyNewestOpenThreadsOfThePageAndTheFullCount) {
  Fixture f;
  std::vector<std::string> ids;
  for (int i = 0; i < 25; ++i) {
    f.clock.Advance(1s);
    ids.push_back(f.Start({.Node = "inner"}, "ask " + std::to_string(i)).ID);
  }
  f.clock.Advance(1s);
  // One second newer than the 25 open threads, so it would head the digest if resolved threads
  // were not left out.
  const comments::Thread closed = f.Start({.Page = "p1"});
  ASSERT_TRUE(f.e->Comments().ResolveComment(base::Background(), *f.d, closed.ID, true));
  f.Start({.Page = "p2"});
  ASSERT_TRUE(f.e->Comments().ReplyComment(base::Background(), *f.d, ids[24], "more"));

  auto tree = f.d->Tree();
  ASSERT_TRUE(tree);
  auto [digest, open] = f.e->Comments().promptComments(*f.d, *tree, "p1");
  // Counts all open threads of the page, including the five beyond the digest's 20. The resolved
  // one and the one on p2 are not counted.
  EXPECT_EQ(open, 25);
  ASSERT_EQ(digest.size(), 20u);
  EXPECT_EQ(digest[0].threadID, ids[24]);
  EXPECT_EQ(digest[0].nodeID, "inner");
  EXPECT_EQ(digest[0].nodeName, "Button");
  EXPECT_EQ(digest[0].author, "You");
  EXPECT_EQ(digest[0].body, "ask 24");
  EXPECT_EQ(digest[0].replies, 1);
  EXPECT_EQ(digest[19].threadID, ids[5]);
  EXPECT_EQ(digest[19].replies, 0);

  // A broken sidecar gives no digest.
  fsx::TestDir::Write(f.e->Comments().Store(*f.d)->Path(), "{");
  auto [none, zero] = f.e->Comments().promptComments(*f.d, *tree, "p1");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(zero, 0);
}

}  // namespace
}  // namespace vantle::engine
