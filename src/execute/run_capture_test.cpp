/*
 * Checks the capture functions against small JSON trees, with no rendering involved. Each test
 * that needs a run builds a bare, which parses a tree, expands it and points the state at an
 * engine; the functions then get that state and the expanded canvas, as a run would pass them.
 * Boxes are written by hand instead of measured, so the expected coordinates can be worked out
 * from the literals. Several tests also compare the tree, canvas or boxes afterwards to show that
 * a call left its inputs alone.
 */
#include "execute/run_capture.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "execute/edit_testing.h"
#include "execute/engine.h"
#include "execute/html/html_export.h"
#include "json/write.h"
#include "layout/expand.h"
#include "render/fonts.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

using doc::testing::JSON;
using ::testing::HasSubstr;

// A bare state over the tree (a whole root object), with an engine for the web-font switch.
struct bare {
  // Declared before st, which keeps a pointer to it: members are destroyed in reverse order, so
  // the engine outlives the state.
  Engine engine{EngineOptions{.pool = edittest::editPool()}};
  runtimeState st;
  json::Value expanded;

  explicit bare(std::string_view root) {
    st.in.engine = &engine;
    st.tree = schema::Document(JSON(root));
    // Expanded once, without a theme. A test that changes the tree later would have to expand it
    // again.
    expanded = layout::Expand(st.tree);
  }
};

// Gives a snapshot to compare by content. A failed write turns into a marker string, so it shows
// up in the comparison instead of throwing.
std::string text(const json::Value& v) { return json::Write(v).value_or("<unwritable>"); }

// A page holding a drawn frame with a hidden child, a second page, and a loose note.
constexpr std::string_view pagesTree = R"({"children":[
  {"id":"p1","type":"page","children":[
    {"id":"f","type":"frame","layout":"none","children":[
      {"id":"hid","type":"rectangle","visible":false},
      {"id":"r","type":"rectangle"}]}]},
  {"id":"p2","type":"page","children":[{"id":"g","type":"frame"}]}]})";

TEST(ExportSource, RefusesTheRootPagesUnknownAndHiddenNodes) {
  bare b(pagesTree);
  struct row {
    std::string id, want;
  };
  // The rows fail at different points: "document" before any lookup, "p1" after a successful one,
  // "zz" and the empty id in the lookup itself, and "hid" only when the expanded canvas turns out
  // not to hold it.
  for (const row& c : std::vector<row>{
           {"document", "cannot export the document root; export its top-level frames"},
           {"p1", "cannot export a page; export its top-level frames"},
           {"zz", "node \"zz\" not found"},
           {"hid", "node \"hid\" not found"},
           {"", "no node id given (empty, undefined or not a string); pass an id like "
                "\"aB3dE5\", a node from Get, or document"},
       }) {
    auto got = exportSource(b.st, b.expanded, c.id);
    ASSERT_FALSE(got.has_value()) << c.id;
    EXPECT_EQ(got.error().Text(), c.want);
    // The same refusals with a theme, before anything is expanded for it.
    auto themed = exportSource(b.st, b.expanded, c.id, {{"mode", "dark"}});
    ASSERT_FALSE(themed.has_value()) << c.id;
    EXPECT_EQ(themed.error().Text(), c.want);
  }
  // The visible sibling of "hid" exports, so the refusal above comes from the hidden node and not
  // from its parent.
  auto r = exportSource(b.st, b.expanded, "r");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(schema::NodeID(*r), "r");
}

// Two themed colours, a frame and an instance of a component that use them.
constexpr std::string_view themedTree = R"({
  "variables":{
    "surface":{"type":"color","value":[{"value":"#FFFFFF","theme":{"mode":"light"}},
                                        {"value":"#111111","theme":{"mode":"dark"}}]},
    "ink":{"type":"color","value":[{"value":"#000000","theme":{"mode":"light"}},
                                    {"value":"#EEEEEE","theme":{"mode":"dark"}}]}},
  "children":[
    {"id":"card","type":"frame","fill":"$surface","children":[
      {"id":"t","type":"text","content":"Hi","fill":"$ink"}]},
    {"id":"btn","type":"frame","reusable":true,"fill":"$ink","children":[
      {"id":"label","type":"text","content":"Go","fill":"$surface"}]},
    {"id":"b1","type":"ref","ref":"btn","x":300}]})";

TEST(ExportSource, ResolvesTheThemeInTheCopyOnly) {
  bare b(themedTree);
  // Taken as text before the exports, because a value kept from the tree could change along with
  // it and hide a stray write.
  const std::string treeBefore = text(b.st.tree.Root.Get("children"));
  const std::string expandedBefore = text(b.expanded);

  struct row {
    std::string id;
    schema::ThemeSelection theme;
    std::string fill, childFill;
  };
  // The first row has no theme and expects the light values. In the dark rows, "card" takes
  // #111111 from surface and its text #EEEEEE from ink. "b1" shows them swapped, since its
  // component fills with ink and labels with surface; this proves that the theme reaches colours
  // an instance gets from its component.
  for (const row& c : std::vector<row>{
           {"card", {}, "#FFFFFF", "#000000"},
           {"card", {{"mode", "light"}}, "#FFFFFF", "#000000"},
           {"card", {{"mode", "dark"}}, "#111111", "#EEEEEE"},
           {"b1", {{"mode", "dark"}}, "#EEEEEE", "#111111"},
       }) {
    auto got = exportSource(b.st, b.expanded, c.id, c.theme);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ(got->Get("fill").AsString(), c.fill) << c.id;
    EXPECT_EQ(got->Get("children").At(0).Get("fill").AsString(), c.childFill) << c.id;
    // The copy is the caller's to change.
    got->Set("fill", "#ABCDEF");
    got->Get("children").At(0).Set("content", "changed");
  }
  // A node inside an instance is addressed by its path. It has no entry of its own in the stored
  // tree, yet the themed lookup must find it and keep the path as its id.
  auto inside = exportSource(b.st, b.expanded, "b1/label", {{"mode", "dark"}});
  ASSERT_TRUE(inside.has_value()) << inside.error().Text();
  EXPECT_EQ(schema::NodeID(*inside), "b1/label");
  EXPECT_EQ(inside->Get("fill").AsString(), "#111111");

  EXPECT_EQ(text(b.st.tree.Root.Get("children")), treeBefore);
  EXPECT_EQ(text(b.expanded), expandedBefore);
}

TEST(ExportSource, ThemedCanvasLeavesNothingToResolve) {
  bare b(themedTree);
  const json::Value dark = themedCanvas(b.st, {{"mode", "dark"}});
  // No theme is passed here. Had a reference survived in the dark canvas, it would resolve to the
  // light #FFFFFF instead.
  auto got = exportSource(b.st, dark, "card");
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(got->Get("fill").AsString(), "#111111");
  // The stored node still holds the reference, so the theme was applied to a copy of the tree.
  EXPECT_EQ(b.st.tree.Find("card").node.Get("fill").AsString(), "$surface");
}

TEST(FindByID, DepthFirstSkippingNonObjects) {
  const json::Value nodes = JSON(R"([
    "junk", {"id":"a","children":[{"id":"x","n":1},{"id":"b"}]}, {"id":"x","n":2}, {"id":7}])");
  // Two nodes share the id "x". The one nested under "a" comes first in pre-order, ahead of the
  // later top-level one, so n is 1.
  EXPECT_EQ(findByID(nodes, "x").Get("n").AsNumber(), 1);
  EXPECT_EQ(schema::NodeID(findByID(nodes, "b")), "b");
  // An id that is the number 7 does not match the text "7"; only string ids are compared.
  EXPECT_TRUE(findByID(nodes, "7").IsNull());
  EXPECT_TRUE(findByID(nodes, "zz").IsNull());
}

// Two drawn layers, one without a box, one on another page.
constexpr std::string_view canvasTree = R"({"children":[
  {"id":"p1","type":"page","children":[
    {"id":"a","type":"frame","layout":"none","x":100,"y":50,"width":200,"height":100,"children":[
      {"id":"a1","type":"rectangle","x":10,"y":10,"width":20,"height":20}]},
    {"id":"nobox","type":"rectangle"},
    {"id":"b","type":"ellipse","x":400,"y":300,"width":50,"height":50}]},
  {"id":"p2","type":"page","children":[
    {"id":"c","type":"rectangle","x":0,"y":0,"width":10,"height":10}]}]})";

// Positions are on the canvas, not relative to the parent: "a1" sits at 10, 10 inside "a", so its
// box starts at 110, 60. "nobox" is left out on purpose.
const layout::Boxes canvasBoxes = {{"a", {100, 50, 200, 100}},
                                   {"a1", {110, 60, 20, 20}},
                                   {"b", {400, 300, 50, 50}},
                                   {"c", {0, 0, 10, 10}}};

// The boxes of "a" and "b" span x from 100 to 450 and y from 50 to 350, which gives a frame of 350
// by 300. Taking 100 and 50 off the position of "b" puts it at 300, 250.
TEST(CaptureSource, APageIsTheUnionOfItsDrawnLayers) {
  bare b(canvasTree);
  // No page is selected in the state, so "document" must fall to the first page and give the same
  // result as naming it.
  for (std::string id : {"document", "p1"}) {
    auto got = captureSource(b.st, b.expanded, canvasBoxes, id);
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    const json::Value& frame = got->node;
    // An exact list of keys: a property added to the frame, such as a fill, fails here. The names
    // are expected in alphabetical order, not in the order they are set.
    EXPECT_EQ(frame.Keys(), (std::vector<std::string>{"children", "id", "layout", "type"}));
    EXPECT_EQ(schema::NodeID(frame), "__vantle_canvas");
    EXPECT_EQ(schema::NodeType(frame), "frame");
    EXPECT_EQ(frame.Get("layout").AsString(), "none");
    const json::Value kids = frame.Get("children");
    // "nobox" is dropped for want of a box and "c" because it belongs to the other page, though it
    // has one.
    ASSERT_EQ(kids.Size(), 2u) << id;
    EXPECT_EQ(schema::NodeID(kids.At(0)), "a");
    EXPECT_EQ(kids.At(0).Get("x").AsNumber(), 0);
    EXPECT_EQ(kids.At(0).Get("y").AsNumber(), 0);
    EXPECT_EQ(schema::NodeID(kids.At(1)), "b");
    EXPECT_EQ(kids.At(1).Get("x").AsNumber(), 300);
    EXPECT_EQ(kids.At(1).Get("y").AsNumber(), 250);

    EXPECT_EQ(got->boxes.at("__vantle_canvas"), (layout::Box{0, 0, 350, 300}));
    // Only the copies are moved. The layers' boxes keep their canvas positions, so they no longer
    // agree with the x and y of the copies.
    EXPECT_EQ(got->boxes.at("a"), (layout::Box{100, 50, 200, 100}));
    EXPECT_EQ(got->boxes.at("b"), (layout::Box{400, 300, 50, 50}));
    EXPECT_EQ(got->boxes.size(), canvasBoxes.size() + 1);
  }
  // The moved copies are the frame's own: the tree and the input boxes stay.
  EXPECT_EQ(b.st.tree.Find("a").node.Get("x").AsNumber(), 100);
  EXPECT_FALSE(canvasBoxes.contains("__vantle_canvas"));

  // Naming a page that is not the active one draws that page, with only its own layer in the
  // union.
  auto other = captureSource(b.st, b.expanded, canvasBoxes, "p2");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->node.Get("children").Size(), 1u);
  EXPECT_EQ(other->boxes.at("__vantle_canvas"), (layout::Box{0, 0, 10, 10}));
}

TEST(CaptureSource, ALayerIsItsCopyWithTheBoxesUnchanged) {
  bare b(canvasTree);
  auto got = captureSource(b.st, b.expanded, canvasBoxes, "a");
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(schema::NodeID(got->node), "a");
  // A single layer is not moved to the origin; that happens only under a page's frame.
  EXPECT_EQ(got->node.Get("x").AsNumber(), 100);
  EXPECT_EQ(got->boxes, canvasBoxes);
  // The lookup error passes through captureSource with its text unchanged.
  auto missing = captureSource(b.st, b.expanded, canvasBoxes, "zz");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "node \"zz\" not found");
}

// Hidden and disabled layers and the five canvas-only types have boxes, so a missing box cannot be
// what excludes them. "nobox" is the reverse: a drawable layer that only lacks a box. The tree has
// no pages, so "document" stands for the root's own layers.
TEST(CaptureSource, APageOfHiddenAndCanvasOnlyLayersIsEmpty) {
  bare b(R"({"children":[
    {"id":"h","type":"frame","visible":false},
    {"id":"d","type":"rectangle","enabled":false},
    {"id":"n","type":"note"}, {"id":"pr","type":"prompt"}, {"id":"s","type":"script"},
    {"id":"cx","type":"context"}, {"id":"cn","type":"connection"},
    {"id":"nobox","type":"rectangle"}]})");
  layout::Boxes boxes;
  for (std::string id : {"h", "d", "n", "pr", "s", "cx", "cn"}) boxes[id] = {0, 0, 10, 10};
  auto got = captureSource(b.st, b.expanded, boxes, "document");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "the page is empty");
}

// A card on a frame on a page with a background, cards whose fills are passed over, a frame
// without a fill, and a second page without a background.
constexpr std::string_view backdropTree = R"({"children":[
  {"id":"p1","type":"page","background":"#223344","children":[
    {"id":"F","type":"frame","fill":"#000000","children":[
      {"id":"C","type":"frame","fill":"#FFFFFF","children":[{"id":"T","type":"text"}]},
      {"id":"C2","type":"frame","fill":"$surface","children":[{"id":"T2","type":"text"}]},
      {"id":"C3","type":"frame","fill":{"type":"gradient","colors":[{"color":"#FF0000"}]},
       "children":[{"id":"T3","type":"text"}]},
      {"id":"C4","type":"frame","fill":["#00FF00",{"type":"image","url":"x.png"}],
       "children":[{"id":"T4","type":"text"}]}]},
    {"id":"G","type":"group","children":[{"id":"T5","type":"text"}]}]},
  {"id":"p2","type":"page","children":[
    {"id":"H","type":"frame","children":[{"id":"T6","type":"text"}]}]}]})";

TEST(Backdrop, NearestSolidAncestorThenThePageThenTheDefault) {
  bare b(backdropTree);
  struct row {
    std::string id, want;
  };
  // A node's own fill does not count: "C" is white but sits on the black of "F", and "F" itself
  // sits on the page colour. "T5" passes a group without a fill to reach the page, and "T6" finds
  // neither a fill nor a page background and gets the default. No node has the id "document", so
  // it gets the active page's colour.
  for (const row& c : std::vector<row>{
           {"T", "#FFFFFF"},
           {"T2", "#000000"},  // past an unresolved reference
           {"T3", "#000000"},  // past a gradient
           {"T4", "#000000"},  // an image on top of a colour hides it
           {"C", "#000000"},
           {"T5", "#223344"},
           {"F", "#223344"},
           {"T6", "#0A0A0C"},
           {"document", "#223344"},
           {"zz", "#223344"},  // no page holds it: the active page
       }) {
    EXPECT_EQ(backdrop(b.st, b.expanded, c.id), c.want) << c.id;
  }
  // Two ways to end at the base: "T6" has an ancestor but none with a colour, while "zz" is not in
  // the canvas at all.
  EXPECT_EQ(ancestorBackground(b.expanded, "T6", "base"), "base");
  EXPECT_EQ(ancestorBackground(b.expanded, "zz", "base"), "base");
}

TEST(CanvasColor, ThePageOfTheNodeElseTheActivePage) {
  bare b(backdropTree);
  EXPECT_EQ(canvasColor(b.st, "document"), "#223344");
  EXPECT_EQ(canvasColor(b.st, "T"), "#223344");
  EXPECT_EQ(canvasColor(b.st, "H"), "#0A0A0C");
  // Switching the active page changes the answer for "document" and for an id no page holds. "T"
  // keeps its colour, because the page that holds it decides.
  b.st.in.page = "p2";
  EXPECT_EQ(canvasColor(b.st, "document"), "#0A0A0C");
  EXPECT_EQ(canvasColor(b.st, "zz"), "#0A0A0C");
  EXPECT_EQ(canvasColor(b.st, "T"), "#223344");

  // Without pages, the background is read from the root object.
  bare loose(R"({"background":"#ABCDEF","children":[{"id":"f","type":"frame"}]})");
  EXPECT_EQ(canvasColor(loose.st, "f"), "#ABCDEF");
  EXPECT_EQ(canvasColor(loose.st, "document"), "#ABCDEF");
  // An empty background counts as none and gives the default colour.
  bare blank(R"({"background":"","children":[{"id":"f","type":"frame"}]})");
  EXPECT_EQ(canvasColor(blank.st, "f"), "#0A0A0C");
}

// Only "t1" should count. "t2" is marked visible but its group is hidden, "t3" sits under a note,
// and "t4" uses a family that gets no link.
TEST(FontLinks, OnlyDrawnTextsWithWebFamiliesAndWebFontsOn) {
  bare b(R"({"children":[]})");
  const json::Value page = JSON(R"({"id":"f","type":"frame","children":[
    {"id":"t1","type":"text","content":"a","fontFamily":"Lora","fontWeight":700},
    {"id":"g","type":"group","visible":false,"children":[
      {"id":"t2","type":"text","content":"b","fontFamily":"Roboto Mono","visible":true}]},
    {"id":"n","type":"note","children":[{"id":"t3","type":"text","fontFamily":"Oswald"}]},
    {"id":"t4","type":"text","content":"c","fontFamily":"Arial"}]})");
  const std::string links = fontLinks(b.st, page);
  EXPECT_THAT(links, HasSubstr("family=Lora:wght@700"));
  EXPECT_THAT(links, ::testing::Not(HasSubstr("Roboto")));
  EXPECT_THAT(links, ::testing::Not(HasSubstr("Oswald")));
  EXPECT_THAT(links, ::testing::Not(HasSubstr("Arial")));

  // Asks the collector directly: "Arial" is already missing from its families, not just left out
  // when the links are written.
  render::FontSet fonts;
  collectFonts(page, fonts);
  std::vector<std::string> families;
  for (const auto& [family, variants] : fonts.Families()) families.push_back(family);
  EXPECT_EQ(families, std::vector<std::string>{"Lora"});

  // A text without a family is set in Inter, which is fetched like any other.
  EXPECT_THAT(fontLinks(b.st, JSON(R"({"id":"t","type":"text","content":"x"})")),
              HasSubstr("family=Inter"));
  // A generic family names no font to fetch, so the result is empty even with web fonts on.
  EXPECT_EQ(fontLinks(b.st, JSON(R"({"id":"t","type":"text","fontFamily":"sans-serif"})")), "");
  // Here the text itself is disabled, unlike "t2" above, which is hidden through its parent.
  EXPECT_EQ(fontLinks(b.st, JSON(R"({"id":"h","type":"text","fontFamily":"Lora",
                                     "enabled":false})")),
            "");

  // The same page gave a Lora link a moment ago, so the empty result comes from the switch alone.
  b.engine.SetWebFonts(false);
  EXPECT_EQ(fontLinks(b.st, page), "");
}

// The search for "x" returns before it reaches the number at the end of the list; the one for "zz"
// has to step over it.
TEST(FindByID, SearchesDepthFirstInPreOrder) {
  json::Value nodes = doc::testing::JSON(R"([{"id": "a", "children": [{"id": "x", "n": 1}]},
                                             {"id": "x", "n": 2}, 7])");
  EXPECT_EQ(findByID(nodes, "x").Get("n").AsNumber(), 1);
  EXPECT_TRUE(findByID(nodes, "zz").IsNull());
}

}  // namespace
}  // namespace vantle::execute
