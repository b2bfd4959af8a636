// The group refit after a run, through real runs and on a bare run state.
#include "execute/shapes/group_refit.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "execute/edit_testing.h"
#include "execute/run_settle.h"
#include "execute/runtime.h"
#include "execute/stream.h"

namespace vantle::execute {
namespace {

using edittest::EditRun;

struct Refit : EditRun {
  // The committed node's "x" and "y" as "x,y" ("-" for a missing member).
  static std::string at(doc::Document& d, std::string_view id) {
    const json::Value n = node(d, id);
    auto num = [&](std::string_view key) {
      const json::Value* v = n.Find(key);
      return v == nullptr ? std::string("-") : doc::testing::Text(*v);
    };
    return num("x") + "," + num("y");
  }
  // Runs the snippet, which must succeed.
  void ok(doc::Document& d, const std::string& snippet) {
    RunResult r = run(d, snippet);
    ASSERT_TRUE(r.success) << snippet << ": " << r.error;
  }
};

// A group at (100, 100) whose only child, 30 × 30, sits at (10, 20); its box is 40 × 50.
// inFrame puts it in a frame with the members frameExtra.
std::string groupDoc(std::string_view groupExtra = "", bool inFrame = false,
                     std::string_view frameExtra = "") {
  std::string group = fmt::format(
      R"({{"id":"g","type":"group","name":"G","x":100,"y":100{},"children":[
           {{"id":"c","type":"rectangle","name":"C","x":10,"y":20,"width":30,"height":30}}]}})",
      groupExtra);
  if (!inFrame) return "[" + group + "]";
  return fmt::format(
      R"([{{"id":"f","type":"frame","name":"F","width":400,"height":400{},"children":[{}]}}])",
      frameExtra, group);
}

TEST_F(Refit, GroupMovesToItsContent) {
  struct Case {
    std::string name, doc, group;
  } cases[] = {
      {"plain", groupDoc(), "110,120"},
      // Turned half round about its centre, the content's centre is where it was.
      {"turned 180", groupDoc(R"(,"rotation":180)"), "100,100"},
      // Mirrored on both axes, likewise.
      {"flipped", groupDoc(R"(,"flipX":true,"flipY":true)"), "100,100"},
      {"in a free frame", groupDoc("", true, R"(,"layout":"none")"), "110,120"},
      // In a column or a row the group's place is the parent's to give; only its content
      // moves. A frame without "layout" is a row.
      {"in a column", groupDoc("", true, R"(,"layout":"vertical")"), "100,100"},
      {"in a frame's row", groupDoc("", true), "100,100"},
      {"absolute in a column",
       groupDoc(R"(,"layoutPosition":"absolute")", true, R"(,"layout":"vertical")"), "110,120"},
  };
  for (const Case& c : cases) {
    auto d = open(c.doc);
    ok(*d, "Update('c', {name: 'C'})");
    EXPECT_EQ(at(*d, "c"), "0,0") << c.name;
    EXPECT_EQ(at(*d, "g"), c.group) << c.name;
  }
}

TEST_F(Refit, WhatTheRunTouchedDecides) {
  // Touching the group, a node inside it or a node above it refits it; touching a node beside
  // it does not.
  const std::string doc = R"([{"id":"f","type":"frame","name":"F","width":400,"height":400,"layout":"none","children":[
      {"id":"g","type":"group","x":100,"y":100,"children":[
        {"id":"c","type":"rectangle","x":10,"y":20,"width":30,"height":30}]},
      {"id":"r","type":"rectangle","x":0,"y":0,"width":5,"height":5}]}])";
  struct Case {
    std::string id, group;
  } cases[] = {{"g", "110,120"}, {"c", "110,120"}, {"f", "110,120"}, {"r", "100,100"}};
  for (const Case& c : cases) {
    auto d = open(doc);
    ok(*d, fmt::format("Update('{}', {{opacity: 1}})", c.id));
    EXPECT_EQ(at(*d, "g"), c.group) << c.id;
  }
}

TEST_F(Refit, NestedGroupsInnerFirst) {
  // The shape moves; the inner group follows it, then the outer group follows the inner one.
  auto d = open(R"([{"id":"o","type":"group","x":100,"y":100,"children":[
      {"id":"i","type":"group","x":5,"y":5,"children":[
        {"id":"s","type":"rectangle","x":0,"y":0,"width":20,"height":20}]}]}])");
  ok(*d, "Update('s', {x: 10, y: 10})");
  EXPECT_EQ(at(*d, "s"), "0,0");
  EXPECT_EQ(at(*d, "i"), "0,0");
  EXPECT_EQ(at(*d, "o"), "115,115");

  // Turned half round, the outer group must measure the inner one at its new 20 × 20 size:
  // with the old 30 × 30 box it would move by (-10, -10).
  auto turned = open(R"([{"id":"o","type":"group","x":0,"y":0,"rotation":180,"children":[
      {"id":"i","type":"group","x":5,"y":5,"children":[
        {"id":"s","type":"rectangle","x":10,"y":10,"width":20,"height":20}]}]}])");
  ok(*turned, "Update('s', {opacity: 1})");
  EXPECT_EQ(at(*turned, "s"), "0,0");
  EXPECT_EQ(at(*turned, "i"), "0,0");
  EXPECT_EQ(at(*turned, "o"), "0,0");
}

// A group's box is the extent of its children's whole boxes: an empty frame counts as large as
// it is, not as the nothing it holds. Hiding the rectangle refits the group onto the frame.
TEST_F(Refit, AFrameChildCountsWithItsWholeBox) {
  auto d = open(R"([{"id":"g","type":"group","children":[
      {"id":"r","type":"rectangle","width":200,"height":150},
      {"id":"f","type":"frame","x":260,"y":40,"width":160,"height":160}]}])");
  const base::Context ctx = base::Background();
  auto r = engine.Render(ctx, *d, "g");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->box, (layout::Box{0, 0, 420, 200}));
  EXPECT_EQ(r->boxes.at("f"), (layout::Box{260, 40, 160, 160}));
  EXPECT_THAT(r->html, ::testing::HasSubstr("style=\"position:relative;width:420px;height:200px\""));

  ok(*d, "Update('r', {visible: false})");
  EXPECT_EQ(at(*d, "f"), "0,0");
  EXPECT_EQ(at(*d, "g"), "260,40");
  r = engine.Render(ctx, *d, "g");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->box, (layout::Box{260, 40, 160, 160}));
}

TEST_F(Refit, BooleansAndPagesRefit) {
  auto d = open(R"([{"id":"p","type":"page","name":"Page","children":[
      {"id":"b","type":"boolean","operation":"union","x":50,"y":50,"children":[
        {"id":"e","type":"ellipse","x":-10,"y":4,"width":10,"height":10},
        {"id":"r","type":"rectangle","x":5,"y":8,"width":10,"height":10}]}]}])");
  ok(*d, "Update('r', {opacity: 1})");
  EXPECT_EQ(at(*d, "e"), "0,0");
  EXPECT_EQ(at(*d, "r"), "15,4");
  EXPECT_EQ(at(*d, "b"), "40,54");
}

TEST_F(Refit, ContentAtTheOriginIsLeftAlone) {
  auto d = open(R"([{"id":"g","type":"group","x":100,"y":100,"children":[
      {"id":"c","type":"rectangle","x":0.0000004,"y":-0.0000004,"width":30,"height":30},
      {"id":"n","type":"rectangle","width":5,"height":5}]}])");
  ok(*d, "Update('c', {opacity: 1})");
  EXPECT_EQ(at(*d, "c"), "4e-7,-4e-7");
  EXPECT_EQ(at(*d, "n"), "-,-");
  EXPECT_EQ(at(*d, "g"), "100,100");
}

TEST_F(Refit, ChildrenWithoutPlaceGetOne) {
  // Every object child moves, also one that had no "x" or "y"; values come out rounded to 4
  // decimals.
  auto d = open(R"([{"id":"g","type":"group","x":1,"y":1,"children":[
      {"id":"c","type":"rectangle","x":0.33333,"y":0.66666,"width":30,"height":30},
      {"id":"n","type":"rectangle","width":5,"height":5}]}])");
  ok(*d, "Update('c', {x: -0.33333})");
  EXPECT_EQ(at(*d, "c"), "0,0.6667");
  EXPECT_EQ(at(*d, "n"), "0.3333,0");
  EXPECT_EQ(at(*d, "g"), "0.6667,1");
}

TEST_F(Refit, StreamedRunsRefit) {
  auto d = open(groupDoc());
  const std::string snippet = "Update('c', {x: 10});\n";
  auto s = engine.StartStream(doc::WithActor(base::Background(), "agent-1"), d);
  s->Feed(snippet);
  RunResult r = s->Finish(doc::WithActor(base::Background(), "agent-1"), snippet);
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(at(*d, "c"), "0,0");
  EXPECT_EQ(at(*d, "g"), "110,120");
}

TEST_F(Refit, OverlapWarningsSeeTheRefit) {
  // Refitted, the first group moves clear of the frame and the second moves onto it (its
  // content at a negative place gave it an empty box before). The overlap check reads the
  // places the refit left.
  auto d = open(R"([{"id":"g","type":"group","name":"G","x":0,"y":0,"children":[
      {"id":"c","type":"rectangle","x":200,"y":0,"width":30,"height":30}]},
    {"id":"h","type":"group","name":"H","x":200,"y":0,"children":[
      {"id":"k","type":"rectangle","x":-200,"y":0,"width":30,"height":30}]},
    {"id":"f","type":"frame","name":"F","x":0,"y":0,"width":100,"height":100}])");
  RunResult r = run(*d, "Update('c', {opacity: 1}); Update('k', {opacity: 1})");
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(at(*d, "g"), "200,0");
  EXPECT_EQ(at(*d, "h"), "0,0");
  EXPECT_THAT(r.warnings, testing::ElementsAre(testing::StartsWith(R"("H" overlaps "F")")));
}

// The refit on a bare run state: the layout is asked for only when a group qualifies.
TEST(RefitState, LaysOutOnlyForGroups) {
  runtimeState st;
  st.tree = schema::Document(doc::testing::JSON(R"({"children":[
      {"id":"g","type":"group","x":100,"y":100,"children":[
        {"id":"c","type":"rectangle","x":10,"y":20,"width":30,"height":30}]},
      {"id":"r","type":"rectangle","width":5,"height":5}]})"));
  int laid = 0;
  auto boxes = [&](const std::vector<json::Value>& layers) {
    ++laid;
    return st.layoutLayers(layers);
  };
  st.out.touched = {"r", "missing"};
  normalizeGroups(st.tree, st.out.touched, boxes);
  EXPECT_EQ(laid, 0);
  EXPECT_TRUE(groupsTouched(st.tree, st.out.touched).empty());

  st.out.touched = {"c", "c", "g"};
  ASSERT_EQ(groupsTouched(st.tree, st.out.touched).size(), 1u);
  normalizeGroups(st.tree, st.out.touched, boxes);
  EXPECT_EQ(laid, 1);
  EXPECT_EQ(st.tree.Find("g").node.Get("x").AsNumber(), 110);
}

// Only the top-level layers that hold a refitted group are laid out, each once: a page's child,
// never the page, and not the page's other layers; the refit is what the whole layout gives.
TEST(RefitState, LaysOutOnlyTheLayersHoldingTheGroups) {
  const std::string doc = R"({"children":[{"id":"p","type":"page","children":[
      {"id":"f","type":"frame","width":400,"height":400,"children":[
        {"id":"g1","type":"group","x":100,"y":100,"children":[
          {"id":"g2","type":"group","x":5,"y":5,"children":[
            {"id":"c","type":"rectangle","x":10,"y":20,"width":30,"height":30}]}]}]},
      {"id":"other","type":"frame","width":50,"height":50}]},
    {"id":"q","type":"page","children":[
      {"id":"h","type":"group","x":7,"y":7,"children":[
        {"id":"d","type":"rectangle","x":3,"y":4,"width":5,"height":5}]}]}]})";
  std::vector<std::string> asked;
  std::string refitted;
  for (bool whole : {false, true}) {
    runtimeState st;
    st.tree = schema::Document(doc::testing::JSON(doc));
    st.out.touched = {"c", "d"};
    normalizeGroups(st.tree, st.out.touched, [&](const std::vector<json::Value>& layers) {
      if (whole) return st.layout();
      for (const json::Value& l : layers) asked.push_back(l.Get("id").AsString());
      return st.layoutLayers(layers);
    });
    const std::string text = doc::testing::Text(st.tree.Root);
    if (!whole) refitted = text;
    else EXPECT_EQ(refitted, text);
  }
  EXPECT_THAT(asked, testing::ElementsAre("f", "h"));
  EXPECT_NE(refitted, doc::testing::Text(doc::testing::JSON(doc)));
}

TEST(RefitState, BothFormsOfSettleRefit) {
  for (bool found : {false, true}) {
    runtimeState st;
    st.in.noLayoutWarnings = true;
    st.tree = schema::Document(doc::testing::JSON(R"({"children":[
        {"id":"g","type":"group","x":100,"y":100,"children":[
          {"id":"c","type":"rectangle","x":10,"y":20,"width":30,"height":30}]}]})"));
    st.out.touched = {"c"};
    ASSERT_TRUE(found ? settle(st, touchedLayers(st.tree, st.out.touched),
                               groupsTouched(st.tree, st.out.touched))
                      : settle(st))
        << found;
    EXPECT_EQ(doc::testing::Text(st.tree.Find("g").node), R"({"children":[{"height":30,"id":"c","type":"rectangle","width":30,"x":0,"y":0}],"id":"g","type":"group","x":110,"y":120})")
        << found;
    EXPECT_THAT(st.out.screens, testing::ElementsAre("g")) << found;
  }
}

}  // namespace
}  // namespace vantle::execute
