/*
 * Checks how a document becomes the list of layers that are shown, and how those layers are then
 * laid out. Documents are parsed from JSON literals, expanded or laid out, and the outcome is
 * compared as ids, member values, or boxes looked up by instance path. A root handed to a Document
 * stays shared with the test's own handle, which is how some cases see what expansion did, or did
 * not do, to the stored tree. The expected boxes take a character as 6 px wide and a line as 12 px
 * tall at font size 10, and twice that at 20.
 */
#include "layout/expand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/write.h"
#include "layout/layout.h"
#include "layout/layout_testing.h"

namespace vantle::layout {
namespace {

using fixture::Doc;
using fixture::JSON;

// Reads one level only and keeps list order, so comparing the result checks which layers are there
// and their sequence together.
std::vector<std::string> IDs(const json::Value& list) {
  std::vector<std::string> ids;
  for (const json::Value& n : list.Items()) ids.push_back(n.Get("id").AsString());
  return ids;
}

// A value the writer refuses gives a fixed text, so callers can compare strings without handling
// an error.
std::string Text(const json::Value& v) { return json::Write(v).value_or("<unwritable>"); }

// A card component whose header holds a title, and an instance of it.
constexpr std::string_view kCard = R"([
  {"id":"card","type":"frame","reusable":true,"layout":"vertical","padding":10,"children":[
    {"id":"header","type":"frame","layout":"vertical","children":[
      {"id":"title","type":"text","content":"Title","fontSize":10}]}]},
  {"id":"card1","type":"ref","ref":"card","x":200,"y":100}])";

// Covers each way an entry drops out: "visible" false, "enabled" false, and a list entry that is
// not an object. Pages vanish as well, but their layers take their place, so "f" stays between
// those of p1 and p2.
TEST(Expand, TakesTheLayersOfEveryPageInOrderAndDropsHiddenOnes) {
  json::Value root = JSON(R"({"children":[
      {"id":"p1","type":"page","children":[
        {"id":"a1","type":"frame","children":[
          {"id":"k1","type":"rectangle","visible":false},
          {"id":"k2","type":"rectangle"}, "junk"]},
        {"id":"a2","type":"rectangle","enabled":false}]},
      {"id":"f","type":"frame"},
      {"id":"p2","type":"page","children":[{"id":"b1","type":"text"}]}]})");
  const json::Value layers = Expand(schema::Document(root));
  EXPECT_EQ(IDs(layers), (std::vector<std::string>{"a1", "f", "b1"}));
  EXPECT_EQ(IDs(layers.At(0).Get("children")), (std::vector<std::string>{"k2"}));
}

TEST(Expand, CopiesNodesWithoutChangingTheDocument) {
  const schema::Document doc = Doc(R"([{"id":"f","type":"frame","children":[
      {"id":"h","type":"rectangle","visible":false}]}])");
  // Only the children are compared, since reading the variables may add a member to the root
  // itself.
  const std::string before = Text(doc.Root.Get("children"));
  json::Value layers = Expand(doc);
  // The write lands on the shallow copy of the node, so the stored frame must not gain a width.
  layers.At(0).Set("width", 5);
  EXPECT_EQ(layers.At(0).Get("children").Size(), 0u);
  EXPECT_EQ(Text(doc.Root.Get("children")), before);
}

// An instance's own id starts the path, and each level below appends its id to the key of the
// level above: card1, card1/header, card1/header/title.
TEST(Expand, GivesLayersInsideInstancesTheirPaths) {
  const schema::Document doc = Doc(kCard);
  const json::Value layers = Expand(doc);
  ASSERT_EQ(layers.Size(), 2u);
  const json::Value instance = layers.At(1);
  EXPECT_EQ(instance.Get("id").AsString(), "card1");
  EXPECT_EQ(instance.Get("__instanceOf").AsString(), "card");
  EXPECT_EQ(instance.Get("x").AsNumber(), 200);
  const json::Value header = instance.Get("children").At(0);
  EXPECT_EQ(header.Get("id").AsString(), "card1/header");
  EXPECT_EQ(header.Get("children").At(0).Get("id").AsString(), "card1/header/title");
  // The component itself keeps its ids, and the stored instance its shape.
  EXPECT_EQ(layers.At(0).Get("children").At(0).Get("id").AsString(), "header");
  EXPECT_FALSE(doc.Root.Get("children").At(1).Has("children"));
}

// The inner instance takes the key bar1/b1, which then becomes the prefix for its own children.
// The component btn is active only while b1's children are expanded, so b2 meets it afresh.
TEST(Expand, NestedInstancesContinueTheirParentsPath) {
  const json::Value layers = Expand(Doc(R"([
      {"id":"btn","type":"frame","children":[{"id":"label","type":"text"}]},
      {"id":"bar","type":"frame","children":[
        {"id":"b1","type":"ref","ref":"btn"},{"id":"b2","type":"ref","ref":"btn"}]},
      {"id":"bar1","type":"ref","ref":"bar"}])"));
  const json::Value kids = layers.At(2).Get("children");
  EXPECT_EQ(IDs(kids), (std::vector<std::string>{"bar1/b1", "bar1/b2"}));
  // One component side by side expands every time.
  EXPECT_EQ(IDs(kids.At(0).Get("children")), (std::vector<std::string>{"bar1/b1/label"}));
  EXPECT_EQ(IDs(kids.At(1).Get("children")), (std::vector<std::string>{"bar1/b2/label"}));
}

// Only instances mark their component as active. Under i1, c is already active when "inner" is
// reached, so that becomes a shell; under the plain frame c nothing is active yet, so "inner"
// expands once and the shell appears one level further down.
TEST(Expand, ComponentContainingItselfShowsOnce) {
  const json::Value layers = Expand(Doc(R"([
      {"id":"c","type":"frame","children":[
        {"id":"r","type":"rectangle"},
        {"id":"inner","type":"ref","ref":"c"}]},
      {"id":"i1","type":"ref","ref":"c"}])"));
  const json::Value i1 = layers.At(1);
  EXPECT_EQ(IDs(i1.Get("children")), (std::vector<std::string>{"i1/r", "i1/inner"}));
  const json::Value shell = i1.Get("children").At(1);
  // Only "children" is erased from a shell, so it still tells which component it stands for.
  EXPECT_EQ(shell.Get("__instanceOf").AsString(), "c");
  EXPECT_FALSE(shell.Has("children"));
  // The component's own inner instance shows its content once, then the shell.
  const json::Value inner = layers.At(0).Get("children").At(1);
  EXPECT_EQ(IDs(inner.Get("children")), (std::vector<std::string>{"inner/r", "inner/inner"}));
  EXPECT_FALSE(inner.Get("children").At(1).Has("children"));
}

TEST(Expand, ResolvesVariablesAndTextStylesOnCopies) {
  json::Value root = JSON(R"({
      "variables":{"accent":{"type":"color","value":"#3B82F6"},"space":{"type":"number","value":12}},
      "textStyles":{"h1":{"fontSize":20}},
      "children":[{"id":"f","type":"frame","fill":"$accent","gap":"$space","children":[
        {"id":"t","type":"text","textStyle":"h1","content":"Hi"}]}]})");
  // The document shares this root, so reading through root below shows the stored tree, not a
  // copy.
  const schema::Document doc(root);
  const json::Value f = Expand(doc).At(0);
  EXPECT_EQ(f.Get("fill").AsString(), "#3B82F6");
  EXPECT_EQ(f.Get("gap").AsNumber(), 12);
  EXPECT_EQ(f.Get("children").At(0).Get("fontSize").AsNumber(), 20);
  // The stored tree keeps its references.
  const json::Value stored = root.Get("children").At(0);
  EXPECT_EQ(stored.Get("fill").AsString(), "$accent");
  EXPECT_FALSE(stored.Get("children").At(0).Has("fontSize"));
}

TEST(Expand, GivesTheRootAnEmptyVariablesObject) {
  json::Value root = JSON(R"({"children":[]})");
  // The returned list is not needed; the case is about the member that expansion adds to the
  // shared root.
  Expand(schema::Document(root));
  ASSERT_TRUE(root.Get("variables").IsObject());
  EXPECT_EQ(root.Get("variables").Size(), 0u);
}

// Layout of instances: boxes of expanded layers, keyed by path, after properties, overrides
// and variables are applied.
TEST(ComputeWithInstances, KeysLayersByPathAndPlacesThemLikeTheComponent) {
  const Boxes boxes = ComputeWith(Doc(kCard));
  // The title is 5 characters of 6 px; the card adds 10 of padding around.
  EXPECT_EQ(boxes.at("card"), (Box{0, 0, 50, 32}));
  EXPECT_EQ(boxes.at("title"), (Box{10, 10, 30, 12}));
  EXPECT_EQ(boxes.at("card1"), (Box{200, 100, 50, 32}));
  // The header's place in the component, (10, 10), moved by the instance's (200, 100). Header and
  // title share one box because the header has no padding and a single child.
  EXPECT_EQ(boxes.at("card1/header"), (Box{210, 110, 30, 12}));
  EXPECT_EQ(boxes.at("card1/header/title"), (Box{210, 110, 30, 12}));
}

// The instances differ from btn in one way each or several at once: bound properties, overrides of
// descendants and members of their own. The override for "missing" matches no layer of btn, and
// the others must still apply.
TEST(ComputeWithInstances, AppliesPropertiesOverridesAndOwnMembersBeforeLayout) {
  const Boxes boxes = ComputeWith(Doc(R"([
      {"id":"btn","type":"frame","padding":4,"gap":2,
       "properties":{"Label":{"type":"text","default":"OK"},"Icon":{"type":"boolean","default":true}},
       "children":[
        {"id":"icon","type":"icon","size":10,"bind":{"visible":"Icon"}},
        {"id":"label","type":"text","content":"OK","fontSize":10,"bind":{"content":"Label"}},
        {"id":"badge","type":"rectangle","width":6,"height":6}]},
      {"id":"buy","type":"ref","ref":"btn","y":100,"padding":0,
       "properties":{"Label":"Purchase","Icon":false},
       "descendants":{"badge":{"width":20},"missing":{"width":1}}},
      {"id":"del","type":"ref","ref":"btn","y":200,"descendants":{"badge":{"enabled":false}}}])"));
  // The component: icon 10, label "OK" 12, badge 6, two gaps of 2, padding 4.
  EXPECT_EQ(boxes.at("btn"), (Box{0, 0, 40, 20}));
  // buy: no icon, "Purchase" is 48 wide, the badge 20, one gap, no padding.
  EXPECT_EQ(boxes.at("buy"), (Box{0, 100, 70, 12}));
  EXPECT_FALSE(boxes.contains("buy/icon"));
  EXPECT_EQ(boxes.at("buy/label"), (Box{0, 100, 48, 12}));
  // Starts after the 48 px label and the gap of 2. The override sets only the width, so the height
  // of 6 still comes from the component.
  EXPECT_EQ(boxes.at("buy/badge"), (Box{50, 100, 20, 6}));
  // del: the overridden badge is hidden and takes no room.
  EXPECT_EQ(boxes.at("del"), (Box{0, 200, 32, 20}));
  // A hidden layer has no entry at all, rather than a box of zero size.
  EXPECT_FALSE(boxes.contains("del/badge"));
}

TEST(ComputeWithInstances, SelfContainingComponentHasAShellBox) {
  const Boxes boxes = ComputeWith(Doc(R"([
      {"id":"c","type":"frame","padding":5,"children":[
        {"id":"r","type":"rectangle","width":10,"height":10},
        {"id":"inner","type":"ref","ref":"c"}]},
      {"id":"i1","type":"ref","ref":"c","y":100}])"));
  // Across: padding 5 plus the rectangle's 10 gives 15. Down: the instance's 100 plus padding 5
  // gives 105.
  EXPECT_EQ(boxes.at("i1/inner"), (Box{15, 105, 10, 10}));
  EXPECT_TRUE(boxes.contains("i1/r"));
  EXPECT_FALSE(boxes.contains("i1/inner/r"));
  // The shell of padding 5 is 10 by 10; i1 holds the rectangle and the shell.
  EXPECT_EQ(boxes.at("i1"), (Box{0, 100, 30, 20}));
}

// With no component to take anything from, the instance's own x, width and height decide the box,
// and the absent y counts as 0.
TEST(ComputeWithInstances, MissingComponentLaysOutTheInstanceItself) {
  const Boxes boxes = ComputeWith(Doc(R"([
      {"id":"lost","type":"ref","ref":"gone","x":3,"width":40,"height":30}])"));
  EXPECT_EQ(boxes.at("lost"), (Box{3, 0, 40, 30}));
}

TEST(ComputeWithVariables, LaysOutResolvedValues) {
  json::Value root = JSON(R"({
      "variables":{"space":{"type":"number","value":[
        {"value":12,"theme":{"mode":"light"}},{"value":40,"theme":{"mode":"dark"}}]}},
      "textStyles":{"h1":{"fontSize":"$big"}},
      "children":[{"id":"f","type":"frame","gap":"$space","children":[
        {"id":"a","type":"rectangle","width":10,"height":10},
        {"id":"t","type":"text","textStyle":"h1","content":"Hi"}]}]})");
  // Added through the shared tree before the layout runs, so the style's "$big" can be resolved:
  // node to text style to variable, two steps.
  root.Get("variables").Set("big", JSON(R"({"type":"number","value":20})"));
  const Boxes boxes = ComputeWith(schema::Document(root));
  // No theme is selected, so the first entry wins: a gap of 12; the style's size resolves to
  // 20, so "Hi" is 24 by 24.
  EXPECT_EQ(boxes.at("t"), (Box{22, 0, 24, 24}));
  // Width is 10 for the rectangle, 12 for the gap and 24 for the text, 46 in all; the text, as the
  // taller child, sets the height.
  EXPECT_EQ(boxes.at("f"), (Box{0, 0, 46, 24}));
}

}  // namespace
}  // namespace vantle::layout
