// Change tracking: which nodes changed and which top-level nodes must be drawn again.
#include "doc/change_index.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "doc/serial.h"

namespace vantle::doc {
namespace {

using testing::JSON;
using IdList = std::vector<std::string>;

// Wraps a children array in a root object whose other members are fixed. Two trees built here
// therefore have the same root signature, and a test gets a full redraw only by changing the root
// itself.
schema::Document Tree(std::string_view children) {
  return schema::Document(JSON(std::string(R"({"format":"vantle","variables":{},"children":)") +
                               std::string(children) + "}"));
}

struct Diff {
  Frames frames;
  std::vector<Change> changes;
};

// Both trees are walked in full, with no walk shared between them. The changes are ordered against
// the after index, which is where added and updated nodes have their place; removed ones exist
// only in the before index.
Diff Compare(const schema::Document& before, const schema::Document& after, const IdList& touched = {}) {
  auto b = indexDoc(before);
  auto a = indexDoc(after);
  return Diff{changedFrames(*b, *a), orderChanges(diffIndex(*b, *a), touched, *a)};
}

// A page holding frames A (with a rectangle r) and B (with a text t), and frame C on the root.
constexpr std::string_view kPage = R"([
  {"id":"p","type":"page","name":"Page","children":[
    {"id":"A","type":"frame","children":[{"id":"r","type":"rectangle","fill":"#f00"}]},
    {"id":"B","type":"frame","children":[{"id":"t","type":"text","fill":"#000"}]}]}])";

TEST(ChangeIndex, Signatures) {
  // Numbers by value, objects by members whatever their kind, children left out.
  EXPECT_EQ(ownSig(JSON(R"({"a":1,"b":[true,null,"x"]})")),
            ownSig(json::Value::Record({{"b", JSON(R"([true,null,"x"])")}, {"a", 1.0}})));
  EXPECT_EQ(ownSig(JSON(R"({"n":{"b":1,"a":{"d":2,"c":3}}})")),
            ownSig(json::Value::Object({{"n", json::Value::Record({
                {"a", json::Value::Record({{"c", 3.0}, {"d", 2.0}})}, {"b", 1.0}})}})));
  EXPECT_EQ(ownSig(JSON(R"({"id":"a","children":[]})")),
            ownSig(JSON(R"({"id":"a","children":[{"id":"b"}]})")));
  // Short texts are read a word at a time: what lies past a text's end must not count.
  std::string roomy(64, 'x');
  // The string grows to 64 characters first because assign then keeps the large buffer, so old x's
  // can still lie behind the new end. A hash that read a whole word without masking would pick
  // them up and differ from plain "abc".
  roomy.assign("abc");
  EXPECT_EQ(ownSig(json::Value(std::move(roomy))), ownSig(json::Value("abc")));

  const std::pair<const char*, const char*> differ[] = {
      {R"({"id":"a","x":{"children":1}})", R"({"id":"a","x":{}})"},
      {R"({"a":"b"})", R"({"ab":""})"},
      {R"(["1"])", R"([1])"},
      {R"([[1],2])", R"([[1,2]])"},
      {R"([{"a":1},{}])", R"([{},{"a":1}])"},
      {R"(["abcdefg"])", R"(["abcdefh"])"},
      {R"(["abcdefgh"])", R"(["abcdefgi"])"},
      {R"(["abcdefghijk"])", R"(["abcdefghijl"])"},
      {R"(["abcdefghijk"])", R"(["abcXefghijk"])"},
      {R"(["abc"])", R"(["abc\u0000"])"},
      {R"([null])", R"([false])"},
  };
  for (const auto& [a, b] : differ) EXPECT_NE(ownSig(JSON(a)), ownSig(JSON(b))) << a << " vs " << b;
}

TEST(ChangeIndex, Places) {
  auto idx = indexDoc(Tree(R"([
    {"id":"p","type":"page","children":[{"id":"A","type":"frame","children":[
      {"id":"r","type":"ref","ref":"C"}]}]},
    {"type":"group","children":[{"id":"loose","type":"frame"}]},
    {"id":"C","type":"frame","reusable":true}])"));
  // The group without an id has no entry of its own, so five ids come from six nodes.
  EXPECT_EQ(idx->ids(), (IdList{"p", "A", "r", "loose", "C"}));
  // A node without an id is invisible: its children count as children of the root.
  EXPECT_EQ(idx->canvas, (IdList{"A", "loose", "C"}));
  EXPECT_EQ(idx->pages.at("p"), IdList{"A"});
  const nodeInfo& r = idx->nodes.at("r");
  EXPECT_EQ(r.parent, "A");
  EXPECT_EQ(r.top, "A");
  EXPECT_EQ(r.target, "C");
  // A page is a container of top-level nodes and not one itself, so its top stays empty.
  EXPECT_EQ(idx->nodes.at("p").top, "");
  // The parent is the group, but a group without id can't be named, which gives the same "" as a
  // child of the root.
  EXPECT_EQ(idx->nodes.at("loose").parent, "");
  EXPECT_TRUE(idx->nodes.at("C").reusable);
}

TEST(ChangeIndex, RepeatedIdReadsTheLatestEntry) {
  // The inner "p" replaces the page's entry before "y" is reached, so "y" sits in frame "p".
  auto idx = indexDoc(Tree(R"([
    {"id":"p","type":"page","children":[{"id":"p","type":"frame"},{"id":"y","type":"text"}]}])"));
  // The walk lists a repeated id each time it meets it, while the table keeps one entry per id:
  // three ids here, but a size of 2.
  EXPECT_EQ(idx->ids(), (IdList{"p", "p", "y"}));
  EXPECT_EQ(idx->canvas, IdList{"p"});
  EXPECT_EQ(idx->pages.at("p"), IdList{"p"});
  EXPECT_EQ(idx->nodes.size(), 2u);
  const nodeInfo& p = idx->nodes.at("p");
  EXPECT_EQ(p.kind, "frame");
  // The surviving entry is the inner frame's. Its parent is the page, which has the same id, so
  // the entry seems to name itself as parent. Code that climbs parents by id must expect such a
  // loop.
  EXPECT_EQ(p.parent, "p");
  EXPECT_EQ(p.top, "p");
  EXPECT_EQ(idx->nodes.at("y").top, "p");
}

TEST(ChangeIndex, FramesAndChanges) {
  struct Case {
    const char* name;
    std::string_view before;
    std::string_view after;
    // The expected redraws and changes are separate lists because neither follows from the other.
    // Moving "r" from A to B redraws both frames yet reports no change, as a signature covers a
    // node's own members and not its place. Renaming the page reports only "p" but redraws both
    // frames on it. Reordering frames on the page does neither, while reordering children inside a
    // frame redraws that frame.
    IdList frames;
    std::vector<Change> changes;
  } cases[] = {
      {"fill inside a frame", kPage,
       R"([{"id":"p","type":"page","name":"Page","children":[
         {"id":"A","type":"frame","children":[{"id":"r","type":"rectangle","fill":"#0f0"}]},
         {"id":"B","type":"frame","children":[{"id":"t","type":"text","fill":"#000"}]}]}])",
       {"A"}, {{"r", "updated"}}},
      {"top-level frames reordered", kPage,
       R"([{"id":"p","type":"page","name":"Page","children":[
         {"id":"B","type":"frame","children":[{"id":"t","type":"text","fill":"#000"}]},
         {"id":"A","type":"frame","children":[{"id":"r","type":"rectangle","fill":"#f00"}]}]}])",
       {}, {}},
      {"children of a frame reordered",
       R"([{"id":"A","type":"frame","children":[{"id":"x","type":"text"},{"id":"y","type":"text"}]}])",
       R"([{"id":"A","type":"frame","children":[{"id":"y","type":"text"},{"id":"x","type":"text"}]}])",
       {"A"}, {}},
      {"node moved to another frame", kPage,
       R"([{"id":"p","type":"page","name":"Page","children":[
         {"id":"A","type":"frame","children":[]},
         {"id":"B","type":"frame","children":[{"id":"t","type":"text","fill":"#000"},
                                              {"id":"r","type":"rectangle","fill":"#f00"}]}]}])",
       {"A", "B"}, {}},
      {"page renamed", kPage,
       R"([{"id":"p","type":"page","name":"Renamed","children":[
         {"id":"A","type":"frame","children":[{"id":"r","type":"rectangle","fill":"#f00"}]},
         {"id":"B","type":"frame","children":[{"id":"t","type":"text","fill":"#000"}]}]}])",
       {"A", "B"}, {{"p", "updated"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Diff d = Compare(Tree(c.before), Tree(c.after));
    EXPECT_FALSE(d.frames.all);
    EXPECT_EQ(d.frames.frames, c.frames);
    EXPECT_EQ(d.changes, c.changes);
  }
}

TEST(ChangeIndex, RootMembersRedrawEverything) {
  auto before = Tree(kPage);
  for (const char* member : {"variables", "themes", "textStyles", "background"}) {
    // A fresh copy for each member, so that every one of them has to cause the full redraw by
    // itself.
    auto after = *before.Clone();
    after.Root.Set(member, JSON(R"({"changed":true})"));
    const Diff d = Compare(before, after);
    EXPECT_TRUE(d.frames.all) << member;
    EXPECT_TRUE(d.frames.frames.empty());
    // The root has no id here, so a change to its members can't be listed as a change of a node;
    // only the all flag tells of it.
    EXPECT_TRUE(d.changes.empty());
  }
}

TEST(ChangeIndex, InstancesOfAChangedComponentAreRedrawn) {
  // Component C; component D holds an instance of C; X shows C, Y shows D, Z shows nothing.
  auto tree = [](const char* fill) {
    return Tree(std::string(R"([
      {"id":"C","type":"frame","reusable":true,"children":[{"id":"c1","type":"rectangle","fill":")") +
                fill + R"("}]},
      {"id":"D","type":"frame","reusable":true,"children":[{"id":"d1","type":"ref","ref":"C"}]},
      {"id":"X","type":"ref","ref":"C"},
      {"id":"Y","type":"ref","ref":"D"},
      {"id":"Z","type":"frame"}])");
  };
  const Diff d = Compare(tree("#000"), tree("#fff"));
  // The redraw spreads through instances step by step: c1 changes C, D holds an instance of C, and
  // Y shows D without naming C anywhere. X shows C directly, and Z refers to neither. Only c1 is
  // reported as changed, since the members of the others are the same.
  EXPECT_EQ(d.frames.frames, (IdList{"C", "D", "X", "Y"}));
  EXPECT_EQ(d.changes, (std::vector<Change>{{"c1", "updated"}}));
}

TEST(ChangeIndex, DeletedLinkTargetRedrawsTheFramesThatLinkToIt) {
  constexpr std::string_view before = R"([
    {"id":"p","type":"page","children":[
      {"id":"F","type":"frame","children":[{"id":"f1","type":"text","fill":"#000"}]},
      {"id":"G","type":"frame","children":[{"id":"button","type":"rectangle",
        "reactions":[{"trigger":"click","action":"navigate","destination":"F"}]}]},
      {"id":"H","type":"frame"}]},
    {"id":"q","type":"page","children":[
      {"id":"K","type":"frame","reactions":[{"trigger":"click","action":"overlay","destination":"F"}]}]}])";
  constexpr std::string_view after = R"([
    {"id":"p","type":"page","children":[
      {"id":"G","type":"frame","children":[{"id":"button","type":"rectangle",
        "reactions":[{"trigger":"click","action":"navigate","destination":"F"}]}]},
      {"id":"H","type":"frame"}]},
    {"id":"q","type":"page","children":[
      {"id":"K","type":"frame","reactions":[{"trigger":"click","action":"overlay","destination":"F"}]}]}])";
  const Diff d = Compare(Tree(before), Tree(after));
  // K links to F too, but from another page.
  EXPECT_EQ(d.frames.frames, (IdList{"G", "F"}));
  // Removing a frame reports each node under it too, parent first as in the before tree. The
  // button in G still has its link to F and so is not an update, although G must be drawn again.
  EXPECT_EQ(d.changes, (std::vector<Change>{{"F", "removed"}, {"f1", "removed"}}));
}

TEST(ChangeIndex, AtMostTwoThousandChangesAdditionsFirst) {
  std::string before = "[";
  for (int i = 0; i < 100; ++i) before += (i ? "," : "") + std::string(R"({"id":"old)") + std::to_string(i) + R"(","type":"note"})";
  before += "]";
  std::string after = "[";
  for (int i = 0; i < 2500; ++i) after += (i ? "," : "") + std::string(R"({"id":"new)") + std::to_string(i) + R"(","type":"note"})";
  after += "]";
  const Diff d = Compare(Tree(before), Tree(after));
  // 2500 nodes are added and 100 removed, 2600 changes in all. The additions come first and fill
  // the limit of 2000 by themselves, so new2000 to new2499 and every removal are cut.
  ASSERT_EQ(d.changes.size(), MaxChanges);
  EXPECT_EQ(d.changes.front(), (Change{"new0", "added"}));
  EXPECT_EQ(d.changes.back(), (Change{"new1999", "added"}));
}

TEST(ChangeIndex, ChangesFollowTheTouchedOrder) {
  constexpr std::string_view before = R"([
    {"id":"A","type":"frame","children":[{"id":"a1","type":"text"}]},
    {"id":"B","type":"frame","children":[{"id":"b1","type":"text"}]},
    {"id":"C","type":"frame","children":[{"id":"c1","type":"text"}]},
    {"id":"gone","type":"note"}])";
  constexpr std::string_view after = R"([
    {"id":"A","type":"frame","children":[{"id":"a1","type":"text","x":1},{"id":"a2","type":"text"}]},
    {"id":"B","type":"frame","children":[{"id":"b1","type":"text","x":1}]},
    {"id":"C","type":"frame","children":[{"id":"c1","type":"text","x":1}]}])";
  // The touched ids are frames that are not changed themselves; they only pull forward the changes
  // beneath them. B is given twice to check that b1 is still listed once. A's two changes keep
  // their document order, c1 lies under no touched id and follows, and the removal of "gone" comes
  // last.
  const Diff d = Compare(Tree(before), Tree(after), {"B", "A", "B"});
  EXPECT_EQ(d.changes, (std::vector<Change>{{"b1", "updated"},
                                            {"a1", "updated"},
                                            {"a2", "added"},
                                            {"c1", "updated"},
                                            {"gone", "removed"}}));
  // Without touched ids the document order stands.
  EXPECT_EQ(Compare(Tree(before), Tree(after)).changes.front(), (Change{"a1", "updated"}));
}

// Every entry and list of two indexes.
void ExpectSameIndex(const docIndex& a, const docIndex& b) {
  EXPECT_EQ(a.ids(), b.ids());
  EXPECT_EQ(a.nodes.size(), b.nodes.size());
  // If the id lists differ, this lookup can throw for an id that b lacks, which also fails the
  // test. The stretches are not compared, because one index may have borrowed walks where the
  // other made its own.
  for (const std::string& id : a.ids()) EXPECT_EQ(a.nodes.at(id), b.nodes.at(id)) << id;
  EXPECT_EQ(a.canvas, b.canvas);
  EXPECT_EQ(a.pages, b.pages);
  EXPECT_EQ(a.refs, b.refs);
  EXPECT_EQ(a.links, b.links);
  EXPECT_EQ(a.repeats, b.repeats);
}

// How many of after's walks it took from before.
size_t SharedWalks(const docIndex& before, const docIndex& after) {
  size_t n = 0;
  for (const auto& st : after.stretches) {
    // Compares the pointers and not what the walks contain, so a layer walked again counts as not
    // shared even when the result is equal.
    for (const auto& was : before.stretches) n += st.walk == was.walk ? 1 : 0;
  }
  return n;
}

TEST(ChangeIndex, UntouchedLayersTakeTheEarlierWalk) {
  // A working copy made of the tree and traced to it, then edited; the layers it leaves alone
  // take the walk of the layers they were copied from, and the index, the changes and the
  // frames to draw are what a walk of the whole copy gives.
  const auto tree = Tree(R"([
    {"id":"p","type":"page","name":"One","children":[
      {"id":"A","type":"frame","children":[{"id":"a1","type":"rectangle","fill":"#f00"},
        {"type":"group","children":[{"id":"a2","type":"text"}]}]},
      {"id":"B","type":"frame","children":[{"id":"b1","type":"ref","ref":"C"}]},
      {"id":"L","type":"frame",
       "reactions":[{"trigger":"click","action":"navigate","destination":"B"}]},
      {"type":"group","children":[{"id":"loose","type":"text"}]}]},
    {"id":"q","type":"page","name":"Two","children":[
      {"id":"C","type":"frame","reusable":true,"children":[{"id":"c1","type":"text"}]}]},
    {"id":"F","type":"frame","children":[{"id":"f1","type":"text"}]}])");
  // Edits made through the returned value reach the tree, because a copied json::Value refers to
  // the same array. The cases below rely on this when they erase from or insert into a local copy.
  auto layersOf = [](json::Value& root, size_t page) {
    return root.Get("children").At(page).Get("children");
  };
  // This is a1, the first child of layer A on page "p".
  auto first = [&](json::Value& root) { return layersOf(root, 0).At(0).Get("children").At(0); };
  struct Case {
    const char* name;
    std::function<void(json::Value& root)> edit;
    // The tree has five layers: A, B, L and the group without id on page "p", and C on page "q". F
    // sits on the root and is no page's layer, so it never counts. An edit inside a layer or its
    // removal costs one walk, giving 4; changing a page or moving layers keeps all 5.
    size_t shared;  // walks taken from the tree's index
  } cases[] = {
      {"nothing", [](json::Value&) {}, 5},
      {"fill inside a layer",
       [&](json::Value& root) { first(root).Set("fill", "#0f0"); }, 4},
      {"page renamed", [](json::Value& root) { root.Get("children").At(0).Set("name", "Uno"); }, 5},
      {"layer moved to the other page",
       [&](json::Value& root) {
         json::Value one = layersOf(root, 0);
         // Taken before the erase so that the same node, not a new copy, goes to the other page.
         // It can then still be traced to the earlier tree and keeps its walk, though its page and
         // place are new.
         json::Value b = one.At(1);
         one.Items().erase(one.Items().begin() + 1);
         layersOf(root, 1).Push(b);
       },
       5},
      {"layer added in front",
       [&](json::Value& root) {
         json::Value one = layersOf(root, 0);
         // Every layer behind N moves up one place. Their walks are still shared, so the new
         // positions have to come from the index's own entry for each layer.
         one.Items().insert(one.Items().begin(), JSON(R"({"id":"N","type":"frame"})"));
       },
       5},
      {"layer removed",
       [&](json::Value& root) {
         json::Value one = layersOf(root, 0);
         one.Items().erase(one.Items().begin());
       },
       4},
      {"an id repeated in a layer",
       [&](json::Value& root) { first(root).Set("id", "c1"); }, 4},
      {"a page takes a layer's id",
       [](json::Value& root) { root.Get("children").At(1).Set("id", "B"); }, 5},
  };
  // One earlier index serves all cases, which works because each case edits its own clone and
  // leaves the tree as it was.
  const auto before = indexDoc(tree);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto copy = *tree.Clone();
    // The trace has to be made before the edit, while the copy still matches the tree node for
    // node. The untouched pieces are built from it after the edit.
    const auto origins = TraceOrigins(copy.Root, tree.Root);
    c.edit(copy.Root);
    const UntouchedPieces untouched(*origins);
    const auto fast = indexDoc(copy, before.get(), &untouched);
    // The reference result: the same copy indexed with no earlier index, so that every layer is
    // walked.
    const auto whole = indexDoc(copy);
    // Without this count the comparisons below would pass even if no walk were ever shared.
    EXPECT_EQ(SharedWalks(*before, *fast), c.shared);
    ExpectSameIndex(*fast, *whole);
    // Against the fast index the comparison may pass over shared layers, while against the whole
    // one it has no shared walk to skip. Equal results show that skipping loses no change.
    EXPECT_EQ(diffIndex(*before, *fast), diffIndex(*before, *whole));
    EXPECT_EQ(changedFrames(*before, *fast).frames, changedFrames(*before, *whole).frames);
    // And back: the copy's index as the earlier one.
    EXPECT_EQ(diffIndex(*fast, *before), diffIndex(*whole, *before));
    EXPECT_EQ(changedFrames(*fast, *before).frames, changedFrames(*whole, *before).frames);
  }
}

}  // namespace
}  // namespace vantle::doc
