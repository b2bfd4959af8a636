/*
 * Checks the placement helpers on plain values, then the runner through an AgentEngine whose
 * claude and codex backends record the specs they were started with. The runner tests send a JSON
 * request, get the group's first session back and read the result from page p1. Setting hold
 * before the run keeps claude's sessions working, so a test can change the page, stop the runs or
 * close the engine before the frames are arranged. New frames follow the layers already on the
 * page, and the tests find them by index on that ground.
 */
#include "engine/variants.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "agent/errors.h"
#include "agent/manager.h"
#include "engine/agent_testing.h"
#include "engine/engine.h"
#include "schema/node.h"

namespace vantle::engine {
namespace {

using namespace std::chrono_literals;
using testing::AgentEngine;
using testing::JSON;

// ---- Placement ----

std::string times(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The 40-character cut of the dashboard prompt ends in the blank at byte 39, so the name stops
// before it. In the hyphenated prompt the only blank is at byte 4, too early to cut at. In the
// last case each "é" takes two bytes, so the blank lies past byte 20 although fewer than 20
// characters stand before it.
TEST(VariantBaseTest, TheFirstSentenceOfTheFirstLine) {
  struct Case {
    std::string prompt;
    std::string base;
  };
  const Case cases[] = {
      {"Landing page for a bakery. Warm colours", "Landing page for a bakery"},
      {"Hero section?\nMore", "Hero section"},
      {"Pricing table\nwith. dots", "Pricing table"},
      {"", "Design"},
      {"   \nSecond line", "Design"},
      // A first line that begins with "!" is not cut at all.
      {"!Important. Make it pop", "!Important. Make it pop"},
      // Longer than 40: cut at the last blank after byte 20, trailing punctuation trimmed.
      {"A dashboard for monitoring solar panels across many sites",
       "A dashboard for monitoring solar panels…"},
      {"Make a landing page, with hero; footer: and more", "Make a landing page, with hero; footer…"},
      // No blank after byte 20: the first 40 characters.
      {"Tiny words-then-a-very-long-hyphenated-compound-word-here",
       "Tiny words-then-a-very-long-hyphenated-c…"},
      // Characters are code points; the blank's place is a byte offset.
      {times("é", 45), times("é", 40) + "…"},
      {"éééééééééééé abcdefghijklmnopqrstuvwxyzabcdefghij", "éééééééééééé…"},
  };
  for (const Case& c : cases) EXPECT_EQ(variantBase(c.prompt), c.base) << c.prompt;
  EXPECT_EQ(variantName("Hero", 2), "Hero — Variant 2");
}

// Every child gives a rect, with or without a box or a name, and a height that is text counts as
// 0. Children that are null give no rects rather than an error.
TEST(TopRectsTest, BoxesWithMissingPartsCountAsZero) {
  const json::Value overview = JSON(R"({"children": [
      {"id": "a", "name": "A", "type": "frame", "box": {"x": 1, "y": -2, "width": 3, "height": 4}},
      {"id": "b", "name": "B", "type": "group"},
      {"id": "c", "type": "text", "box": {"x": 5, "height": "tall"}}]})");
  const std::vector<rect> rects = topRects(overview);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].Type, "frame");
  EXPECT_EQ((std::vector<double>{rects[0].X, rects[0].Y, rects[0].W, rects[0].H}),
            (std::vector<double>{1, -2, 3, 4}));
  EXPECT_EQ((std::vector<double>{rects[1].X, rects[1].Y, rects[1].W, rects[1].H}),
            (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(rects[2].Name, "");
  EXPECT_EQ((std::vector<double>{rects[2].X, rects[2].H}), (std::vector<double>{5, 0}));
  EXPECT_TRUE(topRects(JSON(R"({"children": null})")).empty());
}

TEST(ArrangeTest, OnlyOverlappingVariantsMove) {
  using Moves = std::map<std::string, std::pair<double, double>>;
  const rect page{.ID = "p", .X = 0, .Y = 0, .W = 1000, .H = 500};
  struct Case {
    std::string name;
    std::vector<rect> variants;
    std::vector<rect> others;
    Moves moved;
  };
  // The second of the widened cases ends its chain early: variant 2 lands at 1200 + 1700 + 200 =
  // 3100 and ends at 4100, short of variant 3 at 4480. In the last case the first push past the
  // page lands at 1200, inside q, which ends at 1300, so a second push lands at 1500.
  const Case cases[] = {
      {"nothing overlaps",
       {{.ID = "v1", .X = 1200, .W = 1440, .H = 900}, {.ID = "v2", .X = 2840, .W = 1440, .H = 900}},
       {page},
       {}},
      {"touching edges do not overlap",
       {{.ID = "v1", .X = 1000, .Y = 0, .W = 100, .H = 100},
        {.ID = "v2", .X = 1100, .Y = 100, .W = 100, .H = 100}},
       {page},
       {}},
      // Variant 1 widened over variant 2: 2 goes 200 right of 1 at 1's y; 3 follows only when
      // 2 now overlaps it.
      {"widened, the next pushed on",
       {{.ID = "v1", .X = 1200, .Y = -50, .W = 2000, .H = 900},
        {.ID = "v2", .X = 2840, .Y = 0, .W = 1440, .H = 900},
        {.ID = "v3", .X = 4480, .Y = -50, .W = 1440, .H = 900}},
       {page},
       {{"v2", {3400, -50}}, {"v3", {5040, -50}}}},
      {"widened, the next left in place",
       {{.ID = "v1", .X = 1200, .W = 1700, .H = 900},
        {.ID = "v2", .X = 2840, .W = 1000, .H = 900},
        {.ID = "v3", .X = 4480, .W = 1440, .H = 900}},
       {page},
       {{"v2", {3100, 0}}}},
      // The first variant is never put after the last layer first, only pushed past what it
      // overlaps, in placed order, as often as needed.
      {"first variant pushed past layers",
       {{.ID = "v1", .X = 100, .Y = 100, .W = 300, .H = 100}},
       {page, {.ID = "q", .X = 1100, .Y = 0, .W = 200, .H = 300}},
       {{"v1", {1500, 100}}}},
  };
  // Whole maps are compared, so a variant reported as moved without need fails as well as a wrong
  // position.
  for (const Case& c : cases) EXPECT_EQ(arrange(c.variants, c.others, 200), c.moved) << c.name;
}

// ---- The runner ----

// The layers of page p1: id → {name, x, y, width, height}.
struct Layer {
  std::string id, name, type;
  double x, y, w, h;
};
std::vector<Layer> layersOf(doc::Document& d) {
  std::vector<Layer> out;
  auto tree = d.Tree();
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
  // empty list returned.
  EXPECT_TRUE(tree);
  if (!tree) return out;
  const json::Value canvas = tree->Canvas("p1");
  for (const json::Value& n : canvas.Items()) {
    out.push_back({schema::StringMember(n, "id"), schema::StringMember(n, "name"),
                   schema::StringMember(n, "type"), n.Get("x").AsNumber(), n.Get("y").AsNumber(),
                   n.Get("width").AsNumber(), n.Get("height").AsNumber()});
  }
  return out;
}

// Replaces all layers of the first page, so that a test knows the edges the new row is measured
// from.
void setPage(AgentEngine& t, std::string_view layers) {
  auto changed = t.d->Mutate([&](schema::Document& work) {
    json::Value pages = work.Children();
    json::Value page = pages.At(0);
    // Nothing is written back afterwards: page shares its record with the document being changed,
    // so setting its children here is enough.
    page.Set("children", JSON(layers));
    return base::Ok();
  });
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(changed) << changed.error().Text();
}

// Sorting by variant number makes index k stand for variant k + 1, so the tests do not lean on the
// order in which the manager lists sessions.
std::vector<agent::SessionInfo> byVariant(AgentEngine& t) {
  std::vector<agent::SessionInfo> list = t.agents().List(t.d->ID());
  std::sort(list.begin(), list.end(),
            [](const agent::SessionInfo& a, const agent::SessionInfo& b) { return a.variant < b.variant; });
  return list;
}

TEST(VariantRunTest, EmptyFramesInARowRightOfThePage) {
  AgentEngine t;
  setPage(t, R"([
      {"type": "frame", "id": "top", "name": "Top", "x": 0, "y": -50, "width": 400, "height": 100},
      {"type": "rectangle", "id": "far", "name": "Far", "x": 600, "y": 0, "width": 400, "height": 50}])");
  // Read after setPage, so only steps made by the run are counted.
  const size_t undo = doc::DocumentTestPeer::UndoDepth(*t.d);
  // Three agents without a variant count make three variants. The first two slots are empty and
  // run on claude; the third names its own backend and model.
  auto first = t.Run(R"({"backend": "claude", "effort": "high", "prompt": "Landing page for a bakery. Warm colours",
                         "agents": [{}, {}, {"backend": "codex", "model": "o3"}]})");
  ASSERT_TRUE(first) << first.error().Text();
  ASSERT_TRUE(t.claude->WaitStarted(2));
  ASSERT_TRUE(t.codex->WaitStarted(1));

  const std::vector<Layer> layers = layersOf(*t.d);
  ASSERT_EQ(layers.size(), 5u);
  // The page's right edge is 600 + 400 = 1000, so the row starts at 1200, and each frame of 1440
  // plus the gap of 200 moves the next by 1640. The y of -50 is that of the topmost layer.
  const double xs[] = {1200, 2840, 4480};
  for (int k = 0; k < 3; ++k) {
    const Layer& f = layers[2 + k];
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.type, "frame");
    EXPECT_EQ(f.name, "Landing page for a bakery — Variant " + std::to_string(k + 1));
    EXPECT_EQ((std::vector<double>{f.x, f.y, f.w, f.h}), (std::vector<double>{xs[k], -50, 1440, 900}));
  }
  auto tree = t.d->Tree();
  const json::Value frame = tree->Find(layers[2].id).node;
  EXPECT_EQ(frame.Get("fill").AsString(), "#FFFFFF");
  EXPECT_TRUE(frame.Get("clip").AsBool());
  // Made as one undo step; nothing overlapped, so nothing was moved after the runs.
  EXPECT_EQ(doc::DocumentTestPeer::UndoDepth(*t.d), undo + 1);

  // One new session per frame, as one group led by the first; the third on its own slot.
  const std::vector<agent::SessionInfo> sessions = byVariant(t);
  ASSERT_EQ(sessions.size(), 3u);
  // The session handed back to the caller is the first variant's, whose id is also the group's id.
  EXPECT_EQ((*first)->Info().id, sessions[0].id);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(sessions[k].variant, k + 1);
    EXPECT_EQ(sessions[k].slot, k);
    EXPECT_EQ(sessions[k].groupID, sessions[0].id);
  }
  EXPECT_EQ(sessions[2].backend, "codex");
  EXPECT_EQ(sessions[2].model, "o3");
  // Each agent is told its own frame; the one on another backend loses the effort.
  std::vector<agent::Spec> specs = t.claude->Specs();
  const std::vector<agent::Spec> codex = t.codex->Specs();
  ASSERT_EQ(codex.size(), 1u);
  EXPECT_EQ(codex[0].effort, "");
  for (const agent::Spec& s : specs) EXPECT_EQ(s.effort, "high");
  specs.push_back(codex[0]);
  // Gathers the variant numbers found in the prompts; the set must hold all three, so no two
  // agents may be told the same number.
  std::set<int> told;
  for (const agent::Spec& s : specs) {
    const size_t at = s.prompt.find("you design variant ");
    ASSERT_NE(at, std::string::npos);
    // The searched phrase is 19 characters long, so the digit right after it is the variant
    // number. Reading one character works for numbers up to 9.
    const int k = s.prompt[at + 19] - '0';
    told.insert(k);
    const size_t label = s.prompt.find("Your frame is ", at);
    const std::string own = s.prompt.substr(label, s.prompt.find(", a top-level", label) - label);
    // Variant k stands at layers[1 + k], since two older layers come first: variant 1 is
    // layers[2].
    EXPECT_NE(own.find(layers[1 + k].id), std::string::npos) << own;
    // Every agent's frame list already holds all the new frames.
    for (int j = 2; j < 5; ++j) EXPECT_NE(s.prompt.find(layers[j].id), std::string::npos);
  }
  EXPECT_EQ(told, (std::set<int>{1, 2, 3}));
}

TEST(VariantRunTest, ASelectedFrameIsCopiedAndAnyOtherSelectionGivesEmptyFrames) {
  struct Case {
    std::string selection;
    std::string name1;  // the first frame's name
    std::vector<double> box1, box2;
  };
  // Both rows start at 1200, 200 past the group's right edge at 1000. Copies of the phone keep y
  // 100 and its width, so the second is at 1200 + 375 + 200 = 1775. The group is no frame, so
  // empty frames stand at the page's top, y 0, and are named after the prompt.
  const Case cases[] = {
      {"phone", "Phone — Variant 1", {1200, 100, 375, 800}, {1775, 100, 375, 800}},
      {"grp", "Hero — Variant 1", {1200, 0, 1440, 900}, {2840, 0, 1440, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    AgentEngine t;
    setPage(t, R"([
        {"type": "frame", "id": "phone", "name": "Phone", "x": 0, "y": 100, "width": 375, "height": 800,
         "children": [{"type": "text", "id": "t1", "name": "Title", "text": "Hi", "fill": "#000000"}]},
        {"type": "group", "id": "grp", "name": "Group", "x": 500, "y": 0, "width": 500, "height": 50,
         "children": [{"type": "rectangle", "id": "r1", "name": "R", "width": 10, "height": 10}]}])");
    // The request calls either selection a frame named "x". The type and the name must come from
    // the page, or the group would be copied and the copies misnamed.
    auto first = t.Run(R"({"backend": "claude", "prompt": "Hero", "variants": 2,
                           "selection": {"id": ")" + c.selection + R"(", "name": "x", "type": "frame"}})");
    ASSERT_TRUE(first) << first.error().Text();
    const std::vector<Layer> layers = layersOf(*t.d);
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[2].name, c.name1);
    EXPECT_EQ((std::vector<double>{layers[2].x, layers[2].y, layers[2].w, layers[2].h}), c.box1);
    EXPECT_EQ((std::vector<double>{layers[3].x, layers[3].y, layers[3].w, layers[3].h}), c.box2);
    // A copy carries the source's content.
    auto tree = t.d->Tree();
    // The copy holds the phone's one text layer, while an empty frame may have no children array
    // at all, which counts as 0.
    const json::Value kids = tree->Find(layers[3].id).node.Get("children");
    EXPECT_EQ(kids.IsArray() ? kids.Size() : 0u, c.selection == "phone" ? 1u : 0u);
  }
}

TEST(VariantRunTest, AFailedStartStopsTheStartedSessionsAndDeletesTheFrames) {
  AgentEngine t;
  // Keeps the one started session working, so that only the runner's stop can end it.
  t.claude->hold = true;
  std::shared_ptr<agent::Session> started;
  // The first session starts; the second does not.
  t.e->AgentRuns().useGroupStart([&](agent::Reservation&, std::vector<agent::RunRequest> requests) {
    // Runs the first request directly through the manager, leaving the reservation unused, and
    // then reports a failure together with that session, as a group that broke off halfway would.
    auto s = t.agents().Run(std::move(requests.front()));
    EXPECT_TRUE(s);
    if (s) started = *s;
    return agent::GroupStart{.sessions = s ? std::vector{*s} : std::vector<std::shared_ptr<agent::Session>>{},
                             .err = base::Fail("start variant 2: boom")};
  });
  auto r = t.Run(R"({"backend": "claude", "prompt": "x", "agents": 3})", false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "start variant 2: boom");
  ASSERT_TRUE(started);
  // The end is awaited before the status is read, because the failed run may return before its
  // session has ended.
  auto ended = agent::WaitEnded(*started);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, agent::kEndStopped);
  // The page is as before.
  const std::vector<Layer> layers = layersOf(*t.d);
  // Two layers, f1 and f2, are what the engine's page starts with, so all three new frames are
  // gone.
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0].id, "f1");
  EXPECT_EQ(layers[1].id, "f2");
  // The three reserved places were given back.
  auto all = t.agents().Reserve("claude", agent::maxRunning);
  // Reserving every place at once succeeds only if neither the reservation nor the stopped session
  // still holds one.
  EXPECT_TRUE(all) << all.error().Text();
}

TEST(VariantRunTest, RefusedReservationsChangeNothing) {
  AgentEngine t;
  // Leaves a single place free of the 8, so a group of six cannot be reserved.
  auto held = t.agents().Reserve("claude", agent::maxRunning - 1);
  ASSERT_TRUE(held);
  auto r = t.Run(R"({"backend": "claude", "prompt": "x", "agents": 9})");
  ASSERT_FALSE(r);
  // Nine agents are six variants, more than the place left.
  EXPECT_EQ(r.error().Text(), "too many agents are running; stop one first: 8 can run at once and 7 are running");
  EXPECT_TRUE(base::Is(r.error(), agent::ErrTooManyRuns));
  // The reservation comes before the edit, so a refused run has made no frames.
  EXPECT_EQ(layersOf(*t.d).size(), 2u);
  held->Release();
  auto six = t.Run(R"({"backend": "claude", "prompt": "x", "agents": 9})");
  ASSERT_TRUE(six) << six.error().Text();
  // The same request goes through once the held places are released: six frames beside the two
  // layers already there.
  EXPECT_EQ(layersOf(*t.d).size(), 8u);
}

TEST(VariantRunTest, WhenAllHaveEndedOnlyOverlappingFramesMoveAsOneStepOfTheFirstSession) {
  AgentEngine t;
  t.claude->hold = true;
  auto first = t.Run(R"({"backend": "claude", "prompt": "Cards", "variants": 3})", false);
  ASSERT_TRUE(first) << first.error().Text();
  ASSERT_TRUE(t.claude->WaitStarted(3));
  std::vector<Layer> layers = layersOf(*t.d);
  ASSERT_EQ(layers.size(), 5u);
  const std::string v1 = layers[2].id, v2 = layers[3].id, v3 = layers[4].id;
  EXPECT_EQ((std::vector<double>{layers[2].x, layers[3].x, layers[4].x}),
            (std::vector<double>{500, 2140, 3780}));
  // The agents widened variant 1 over variant 2 and narrowed variant 2.
  std::vector<EditOp> work = {
      {.Op = "update", .ID = v1, .Props = JSON(R"({"width": 1700})")},
      {.Op = "update", .ID = v2, .Props = JSON(R"({"width": 1000})")},
  };
  ASSERT_TRUE(t.e->Edit(base::Background(), *t.d, work));
  // Taken after the widening, so the arrangement alone accounts for the next step.
  const size_t undo = doc::DocumentTestPeer::UndoDepth(*t.d);
  // Nothing moves while any of them still works.
  std::this_thread::sleep_for(100ms);
  // The pause gives an arrangement that did not wait for the sessions time to show itself.
  EXPECT_EQ(layersOf(*t.d)[3].x, 2140);

  // Subscribed before the sessions are released, so the arrangement's event cannot slip by unseen.
  doc::Subscription sub = t.d->Subscribe();
  t.claude->Release();
  std::optional<doc::Event> moved;
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!moved && std::chrono::steady_clock::now() < until) {
    // Short waits in a loop skip events of other kinds or actors, and the deadline of 10 seconds
    // keeps a missing arrangement from hanging the test. The actor must be the first session's id,
    // under which the frames are moved.
    auto e = sub.events->PopFor(50ms);
    if (e && e->Type == "changed" && e->Data.Get("actor").AsString() == (*first)->Info().id) moved = e;
  }
  sub.unsubscribe();
  ASSERT_TRUE(moved) << "no arrangement by the first session";
  layers = layersOf(*t.d);
  EXPECT_EQ((std::vector<double>{layers[3].x, layers[3].y}), (std::vector<double>{2400, 0}));
  EXPECT_EQ(layers[4].x, 3780);  // narrowed 2 no longer reaches 3
  EXPECT_EQ(layers[2].x, 500);
  EXPECT_EQ(doc::DocumentTestPeer::UndoDepth(*t.d), undo + 1);
  // A single undo must bring variant 2 back to 2140, which shows the move was a step of its own,
  // apart from the widening.
  ASSERT_TRUE(t.d->Undo());
  EXPECT_EQ(layersOf(*t.d)[3].x, 2140);
}

TEST(VariantRunTest, AnEngineClosedFirstLeavesTheFramesWhereTheAgentsLeftThem) {
  AgentEngine t;
  t.claude->hold = true;
  auto first = t.Run(R"({"backend": "claude", "prompt": "Cards", "variants": 2})", false);
  ASSERT_TRUE(first) << first.error().Text();
  ASSERT_TRUE(t.claude->WaitStarted(2));
  std::vector<Layer> layers = layersOf(*t.d);
  ASSERT_EQ(layers.size(), 4u);
  // Widens variant 1 to span 500 to 3500, over variant 2 at 2140. An arrangement would move
  // variant 2 to 3700, so finding it at 2140 after the close shows that none took place.
  ASSERT_TRUE(t.e->Edit(base::Background(), *t.d,
                        {{.Op = "update", .ID = layers[2].id, .Props = JSON(R"({"width": 3000})")}}));
  // Close stops the runs; the arrangement waiting for them ends first, without moving anything.
  t.e->Close();
  layers = layersOf(*t.d);
  EXPECT_EQ((std::vector<double>{layers[2].x, layers[3].x}), (std::vector<double>{500, 2140}));
}

}  // namespace
}  // namespace vantle::engine
