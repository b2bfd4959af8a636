/*
 * Checks the conversion of Figma node changes into pages, JSON nodes and warnings by building
 * small documents in memory and comparing the result with exact expected values. Each test
 * collects changes in a FileBuilder, where a change refers to its parent by guid, so the tree
 * exists only once the converter has linked the guids. Tests about pages or warnings read the
 * whole Result, while those about a single layer go through OnlyNode or TopNodes. Table-driven
 * tests build a fresh document per case and, where only some members matter, copy those into a new
 * object before comparing its JSON text.
 */
#include "figma/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "figma/convert_testing.h"

namespace vantle::figma {
namespace {

using testing::Change;
using testing::FileBuilder;
using testing::Guid;
using testing::J;
using testing::kPage;
using testing::MustConvert;
using testing::OnlyNode;
using testing::Paged;
using testing::Size;
using testing::Solid;
using testing::TopNodes;
using testing::Translate;
using testing::Tree;

// Reduces nodes to their names in order, so that one comparison checks which layers were kept, how
// many there are and how they are sorted.
std::vector<std::string> names(const std::vector<json::Value>& nodes) {
  std::vector<std::string> out;
  for (const json::Value& n : nodes) out.push_back(n.Get("name").AsString());
  return out;
}

// Lets a node's JSON child list be compared the same way as the top nodes of a page.
std::vector<std::string> names(const json::Value& list) { return names(list.Items()); }

// ---- pages and the tree ----

TEST(ConvertTreeTest, CanvasesBecomePagesInPositionOrder) {
  // The canvases are added in the order b, c, a, so finding First before Second proves that the
  // position string decides and not the file order or the guid.
  FileBuilder f;
  f.Add(Tree::Map({{"guid", Guid(0)}, {"type", "DOCUMENT"}}));
  f.Add(Change(2, 0, "CANVAS", {{"name", "Second"}}, "b"));
  f.Add(Change(3, 0, "CANVAS", {{"name", "Internal Only Canvas"}}, "c"));
  f.Add(Change(1, 0, "CANVAS", {{"name", "First"}}, "a"));
  f.Add(Change(4, 0, "FRAME", {{"name", "not a canvas"}}, "d"));  // dropped: not a canvas
  f.Add(Change(10, 1, "RECTANGLE", {{"name", "r1"}}));
  f.Add(Change(20, 2, "RECTANGLE", {{"name", "r2"}}));
  // This layer sits in the canvas named "Internal Only Canvas", which gives no page, so it must
  // vanish together with that canvas. The empty warning list below shows that neither this nor the
  // frame directly under the document is reported as a loss.
  f.Add(Change(30, 3, "RECTANGLE", {{"name", "hidden component"}}));
  Result r = MustConvert(f);
  ASSERT_EQ(r.Pages.size(), 2u);
  EXPECT_EQ(r.Pages[0].Name, "First");
  EXPECT_EQ(names(r.Pages[0].Nodes), std::vector<std::string>{"r1"});
  EXPECT_EQ(r.Pages[1].Name, "Second");
  EXPECT_EQ(names(r.Pages[1].Nodes), std::vector<std::string>{"r2"});
  EXPECT_TRUE(r.Warnings.empty());
}

TEST(ConvertTreeTest, LooseRootsGoToFigmaImportAfterTheCanvases) {
  // Clipboard data: parents that are not in the data, and one node naming itself.
  FileBuilder f;
  // Guid 99 has no change of its own, which makes this frame a root, while guid 7 below still
  // finds it as a parent.
  f.Add(Change(5, 99, "FRAME", {{"name", "a"}}));
  // A node that is its own parent has to count as a root, since otherwise it could not be reached
  // from any root and would be lost.
  f.Add(Change(6, 6, "RECTANGLE", {{"name", "self"}}));
  f.Add(Change(7, 5, "RECTANGLE", {{"name", "inside a"}}));
  f.Add(Tree::Map({{"guid", Guid(8)}, {"type", "TEXT"}, {"name", "no parent"}}));
  // Without a guid the change takes no part in the tree. Its name is absent from the expected
  // list, unlike that of the text node above, which has a guid and lacks only a parent.
  f.Add(Tree::Map({{"type", "RECTANGLE"}, {"name", "no guid"}}));
  Result r = MustConvert(f);
  ASSERT_EQ(r.Pages.size(), 1u);
  EXPECT_EQ(r.Pages[0].Name, "Figma import");
  EXPECT_EQ(names(r.Pages[0].Nodes), (std::vector<std::string>{"a", "self", "no parent"}));
  EXPECT_EQ(names(r.Pages[0].Nodes[0].Get("children")), std::vector<std::string>{"inside a"});

  // With a real canvas present, the loose layer is neither moved into that canvas nor dropped: it
  // gets the extra page, placed last.
  FileBuilder g;
  Paged(g).Add(Change(5, 99, "RECTANGLE", {{"name", "loose"}}));
  Result both = MustConvert(g);
  ASSERT_EQ(both.Pages.size(), 2u);
  EXPECT_EQ(both.Pages[0].Name, "Page");
  EXPECT_TRUE(both.Pages[0].Nodes.empty());  // a canvas without layers still gives a page
  EXPECT_EQ(both.Pages[1].Name, "Figma import");
}

TEST(ConvertTreeTest, ManyLooseRootsWithMissingParentsKeepTheirChildren) {
  // Clipboard data where every copied frame names a parent that is not in the data: the
  // guids to index come to twice the changes. The children come before and after their frames.
  FileBuilder f;
  // This child comes before its frame, guid 1000, so parents can be resolved only after all
  // changes have been read.
  f.Add(Change(3000, 1000, "RECTANGLE", {{"name", "in 0"}}));
  std::vector<std::string> want;
  for (int i = 0; i < 300; i++) {
    // Frames take guids 1000 to 1299 and name parents 5000 to 5299, so the 300 frames bring in 600
    // different guids. An index sized by the number of changes alone would be too small for them.
    f.Add(Change(1000 + i, 5000 + i, "FRAME", {{"name", "frame " + std::to_string(i)}}));
    want.push_back("frame " + std::to_string(i));
  }
  // Starts at 100 because the child of frame 0 was already added ahead of the frames. This adds
  // guid 3100 in frame 1100 and guid 3200 in frame 1200.
  for (int i = 100; i < 300; i += 100) {
    f.Add(Change(3000 + i, 1000 + i, "RECTANGLE", {{"name", "in " + std::to_string(i)}}));
  }
  Result r = MustConvert(f);
  ASSERT_EQ(r.Pages.size(), 1u);
  ASSERT_EQ(names(r.Pages[0].Nodes), want);
  // Checks every frame, not just the three with a child, so a child attached to the wrong frame is
  // noticed on both sides.
  for (int i = 0; i < 300; i++) {
    json::Value kids = r.Pages[0].Nodes[static_cast<size_t>(i)].Get("children");
    if (i % 100 == 0) {
      EXPECT_EQ(names(kids), std::vector<std::string>{"in " + std::to_string(i)}) << i;
    } else {
      EXPECT_EQ(kids.Size(), 0u) << i;
    }
  }
}

TEST(ConvertTreeTest, SiblingsSortByPositionBytesAndTiesKeepFileOrder) {
  // Positions compare as unsigned bytes: the empty string comes first, then Z (0x5A), a (0x61), m
  // (0x6D) and last the two-byte character starting with 0xC3. Signed bytes would put that one
  // ahead of Z, and a comparison that ignores case would put Z last of the letters. The two layers
  // at m stay in file order, which needs a stable sort.
  FileBuilder f;
  Paged(f);
  f.Add(Change(10, kPage, "RECTANGLE", {{"name", "a"}}, "a"));
  f.Add(Change(11, kPage, "RECTANGLE", {{"name", "m1"}}, "m"));
  f.Add(Change(12, kPage, "RECTANGLE", {{"name", "Z"}}, "Z"));
  f.Add(Change(13, kPage, "RECTANGLE", {{"name", "empty"}}, ""));
  f.Add(Change(14, kPage, "RECTANGLE", {{"name", "m2"}}, "m"));
  f.Add(Change(15, kPage, "RECTANGLE", {{"name", "high"}}, "\xc3\xa9"));
  EXPECT_EQ(names(TopNodes(f)), (std::vector<std::string>{"empty", "Z", "a", "m1", "m2", "high"}));
}

TEST(ConvertTreeTest, AFileWithoutPagesIsNotFigma) {
  // Two ways to end up without any page: no change has a usable guid, or the only canvas is the
  // one that is skipped. Both must fail with the same error instead of returning an empty result.
  FileBuilder noGuids;
  noGuids.Add(Tree::Map({{"type", "DOCUMENT"}}));
  noGuids.Add(Tree::Map({{"type", "CANVAS"}, {"name", "Page"}}));
  noGuids.Add(Tree::Map({{"guid", "1:2"}, {"type", "FRAME"}}));  // a guid that is not a map
  FileBuilder internalOnly;
  internalOnly.Add(Change(1, 0, "CANVAS", {{"name", "Internal Only Canvas"}}));
  internalOnly.Add(Change(2, 1, "RECTANGLE"));
  for (const FileBuilder* f : {&noGuids, &internalOnly}) {
    auto r = Convert(f->file());
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(base::Is(r.error(), ErrNotFigma));
    EXPECT_EQ(r.error().Text(), "figma: not a Figma file: it holds no layers");
  }
}

TEST(ConvertTreeTest, A65thLevelIsLeftOutWithItsSubtreeAndCountedOnce) {
  // Groups nested from level 0 down to level 66 (a rectangle).
  FileBuilder f;
  // Levels 0 to 64 are kept. The group at level 65 is dropped, and the rectangle inside it goes
  // with it without being counted, so the warning says 1 and not 2.
  Paged(f);
  int parent = kPage;
  for (int level = 0; level <= 65; level++) {
    f.Add(Change(100 + level, parent, "GROUP", {{"name", "level " + std::to_string(level)}}));
    parent = 100 + level;
  }
  f.Add(Change(500, parent, "RECTANGLE"));
  Result r = MustConvert(f);
  ASSERT_EQ(r.Pages[0].Nodes.size(), 1u);
  json::Value n = r.Pages[0].Nodes[0];
  // Goes down 64 times from the node at level 0, checking for a single child at each step, and so
  // ends on the deepest node that is kept.
  for (int level = 0; level < 64; level++) {
    ASSERT_EQ(n.Get("children").Size(), 1u) << level;
    n = n.Get("children").At(0);
  }
  EXPECT_EQ(n.Get("name").AsString(), "level 64");
  EXPECT_EQ(n.Get("children").Size(), 0u);
  EXPECT_EQ(r.Warnings, std::vector<std::string>{"1 layers nested too deep were left out"});
}

TEST(ConvertTreeTest, LayersPastTheLimitAreLeftOutAndLeftOutKindsCount) {
  FileBuilder f;
  Paged(f);
  // All layers here share the default position, so file order puts the sticky first and it uses up
  // one place. That leaves 99999 places for 100000 rectangles, and exactly one is beyond the
  // limit.
  f.Add(Change(2, kPage, "STICKY"));  // counted toward the limit, though left out
  for (int i = 0; i < maxConvertNodes; i++) f.Add(Change(10 + i, kPage, "RECTANGLE"));
  Result r = MustConvert(f);
  EXPECT_EQ(r.Pages[0].Nodes.size(), static_cast<size_t>(maxConvertNodes - 1));
  EXPECT_EQ(r.Warnings, (std::vector<std::string>{
                            "1 layers of an unsupported kind (stickies, widgets, tables, ...) were left out",
                            "1 layers beyond the first 100000 were left out"}));
}

TEST(ConvertTreeTest, LayerLimitCountsEveryLaterLayerInWalkOrder) {
  // A frame whose children pass the limit, followed by more top-level layers.
  FileBuilder f;
  Paged(f);
  f.Add(Change(2, kPage, "FRAME", {}, "a"));
  // The outer frame takes one place, so 99999 of its 100005 children fit and 6 do not. The frame
  // and the ellipse after it make 8, which shows that the count goes on after the limit is
  // reached, outside the frame as well as inside it.
  for (int i = 0; i < maxConvertNodes + 5; i++) f.Add(Change(10 + i, 2, "RECTANGLE"));
  f.Add(Change(3, kPage, "FRAME", {}, "b"));
  f.Add(Change(4, kPage, "ELLIPSE", {}, "c"));
  Result r = MustConvert(f);
  ASSERT_EQ(r.Pages[0].Nodes.size(), 1u);
  EXPECT_EQ(r.Pages[0].Nodes[0].Get("children").Size(), static_cast<size_t>(maxConvertNodes - 1));
  EXPECT_EQ(r.Warnings, std::vector<std::string>{"8 layers beyond the first 100000 were left out"});
}

TEST(ConvertTreeTest, AParentLoopOfRepeatedGuidsEndsAtTheLevelLimit) {
  // X (guid 1) is a root; Y (guid 2) sits in guid 1; a second change of guid 1 sits in Y. The
  // walk X → Y → (guid 1) → Y → ... only ends at the level limit.
  FileBuilder f;
  // Having no parent, this change is the only root. Children are looked up by guid, so "x again"
  // has the same child list as this node, and that closes the loop.
  f.Add(Tree::Map({{"guid", Guid(1)}, {"type", "FRAME"}, {"name", "x"}}));
  f.Add(Change(2, 1, "FRAME", {{"name", "y"}}));
  f.Add(Change(1, 2, "FRAME", {{"name", "x again"}}));
  Result r = MustConvert(f);
  ASSERT_EQ(r.Pages.size(), 1u);
  ASSERT_EQ(r.Pages[0].Nodes.size(), 1u);
  int depth = 0;
  // Counts the steps down the single chain of first children. The last node kept is at level
  // maxConvertDepth, and the next one is the single layer in the warning.
  for (json::Value n = r.Pages[0].Nodes[0]; n.Get("children").Size() > 0; n = n.Get("children").At(0)) depth++;
  EXPECT_EQ(depth, maxConvertDepth);
  EXPECT_EQ(r.Warnings, std::vector<std::string>{"1 layers nested too deep were left out"});
}

TEST(ConvertTreeTest, ManyParentsSharingOneBigChildListStayCheap) {
  // 400 changes of guid 1 under guid 2 and 400 of guid 2 under guid 1: every converted node
  // has 400 children, and the walk stops at the layer limit without visiting the rest.
  FileBuilder f;
  // The only change without a parent, and so the one root from which the other 800 are reached.
  f.Add(Tree::Map({{"guid", Guid(1)}, {"type", "GROUP"}}));
  for (int i = 0; i < 400; i++) {
    f.Add(Change(1, 2, "GROUP"));
    f.Add(Change(2, 1, "GROUP"));
  }
  Result r = MustConvert(f);
  ASSERT_EQ(r.Pages.size(), 1u);
  // The exact numbers are left open because they depend on how the walk spreads over the repeated
  // lists. What is fixed is the order: the level warning arises first. With 400 children at each
  // of dozens of levels, a walk that merely counted the rest one by one would never finish.
  ASSERT_EQ(r.Warnings.size(), 2u);
  // The first path reaches the level limit long before the layer limit.
  EXPECT_TRUE(r.Warnings[0].ends_with(" layers nested too deep were left out")) << r.Warnings[0];
  EXPECT_TRUE(r.Warnings[1].ends_with(" layers beyond the first 100000 were left out")) << r.Warnings[1];
}

TEST(ConvertTreeTest, InstancesAreFilledFromTheirComponentOnce) {
  FileBuilder f;
  f.Add(Tree::Map({{"guid", Guid(0)}, {"type", "DOCUMENT"}}));
  f.Add(Change(kPage, 0, "CANVAS", {{"name", "Page"}}, "a"));
  f.Add(Change(2, 0, "CANVAS", {{"name", "Internal Only Canvas"}}, "b"));
  // The component holds an instance of itself and a rectangle.
  f.Add(Change(10, 2, "SYMBOL", {{"name", "C"}}));
  // Points back at the component that contains it. While that component is being copied into an
  // instance, this one has to stay empty, or the copying would never end.
  f.Add(Change(11, 10, "INSTANCE", {{"name", "inner"}, {"symbolData", Tree::Map({{"symbolID", Guid(10)}})}}, "a"));
  f.Add(Change(12, 10, "RECTANGLE", {{"name", "rect"}}, "b"));
  f.Add(Change(20, kPage, "INSTANCE", {{"name", "outer"}, {"symbolData", Tree::Map({{"symbolID", Guid(10)}})}}, "a"));
  // Guid 77 is not in the document, so there is nothing to copy and the instance becomes an empty
  // frame.
  f.Add(Change(21, kPage, "INSTANCE", {{"name", "orphan"}, {"symbolData", Tree::Map({{"symbolID", Guid(77)}})}}, "b"));
  // Has a child of its own, which takes precedence: the component is not copied in, and the
  // instance appears in neither warning.
  f.Add(Change(22, kPage, "INSTANCE", {{"name", "own"}, {"symbolData", Tree::Map({{"symbolID", Guid(10)}})}}, "c"));
  f.Add(Change(23, 22, "ELLIPSE", {{"name", "own child"}}));
  Result r = MustConvert(f);
  ASSERT_EQ(r.Pages.size(), 1u);
  const auto& nodes = r.Pages[0].Nodes;
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(J(nodes[0].Get("type")), "\"frame\"");
  EXPECT_EQ(names(nodes[0].Get("children")), (std::vector<std::string>{"inner", "rect"}));
  EXPECT_EQ(nodes[0].Get("children").At(0).Get("children").Size(), 0u);
  EXPECT_EQ(nodes[1].Get("children").Size(), 0u);
  EXPECT_EQ(names(nodes[2].Get("children")), std::vector<std::string>{"own child"});
  // The one plain copy is "outer". The two empty ones are "orphan" and the "inner" copied into
  // "outer", since a component that is already being filled counts as missing. The original
  // "inner" adds nothing, because its canvas is not converted.
  EXPECT_EQ(r.Warnings, (std::vector<std::string>{
                            "1 component instances were imported as plain copies, without overrides",
                            "2 component instances had no component in this file and are empty"}));

  // On a page of its own, the component is reusable and its inner instance is filled once.
  FileBuilder g;
  Paged(g);
  g.Add(Change(10, kPage, "SYMBOL", {{"name", "C"}}));
  g.Add(Change(11, 10, "INSTANCE", {{"symbolData", Tree::Map({{"symbolID", Guid(10)}})}}));
  json::Value c = OnlyNode(g);
  EXPECT_TRUE(c.Get("reusable").AsBool());
  ASSERT_EQ(c.Get("children").Size(), 1u);
  // The component itself is converted as a normal layer, so the instance in it may be filled once.
  // The copy holds that same instance again, and this second one stays empty.
  ASSERT_EQ(c.Get("children").At(0).Get("children").Size(), 1u);
  EXPECT_EQ(c.Get("children").At(0).Get("children").At(0).Get("children").Size(), 0u);
}

// ---- frames and auto layout ----

TEST(ConvertFrameTest, FrameWithoutAutoLayoutKeepsChildConstraints) {
  FileBuilder f;
  Paged(f);
  // Spacing, padding and alignment are set on purpose although the stack mode is NONE: none of
  // them may show up in the output, which has only "layout":"none".
  f.Add(Change(2, kPage, "FRAME",
               {{"name", "f"}, {"stackMode", "NONE"}, {"stackSpacing", 10}, {"stackHorizontalPadding", 8},
                {"stackPrimaryAlignItems", "CENTER"}, {"stackCounterAlignItems", "CENTER"}, {"size", Size(200, 100)}}));
  f.Add(Change(3, 2, "RECTANGLE", {{"horizontalConstraint", "MAX"}, {"verticalConstraint", "CENTER"}}));
  json::Value n = OnlyNode(f);
  EXPECT_EQ(J(n), R"({"children":[{"constraints":{"horizontal":"right","vertical":"center"},"height":0,)"
                  R"("name":"","type":"rectangle","width":0,"x":0,"y":0}],"clip":true,"height":100,"layout":"none",)"
                  R"("name":"f","type":"frame","width":200,"x":0,"y":0})");
}

TEST(ConvertFrameTest, AutoLayoutMembers) {
  // Padding is listed as top, right, bottom, left. In the second case top is 4 from the vertical
  // padding, right is 0 because a given zero still overrides the horizontal 8, bottom is 2.346
  // rounded to 2.35, and left is 8. Values without a counterpart take the nearest one, such as
  // SPACE_EVENLY to space_around. An unknown primary alignment falls back to start, while an
  // unknown counter alignment is left out.
  struct Case {
    const char* name;
    Tree::MapT members;
    const char* want;  // the auto layout members of the output
  } cases[] = {
      {"padding defaults",
       {{"stackMode", "HORIZONTAL"}, {"stackHorizontalPadding", 8}},
       R"({"justifyContent":"start","layout":"horizontal","padding":[0,8,0,8]})"},
      {"padding sides given",
       {{"stackMode", "VERTICAL"}, {"stackHorizontalPadding", 8}, {"stackVerticalPadding", 4},
        {"stackPaddingRight", 0}, {"stackPaddingBottom", 2.346}},
       R"({"justifyContent":"start","layout":"vertical","padding":[4,0,2.35,8]})"},
      {"gap and alignment",
       {{"stackMode", "VERTICAL"}, {"stackSpacing", 12.5}, {"stackPrimaryAlignItems", "SPACE_EVENLY"},
        {"stackCounterAlignItems", "BASELINE"}},
       R"({"alignItems":"start","gap":12.5,"justifyContent":"space_around","layout":"vertical"})"},
      {"between and end",
       {{"stackMode", "HORIZONTAL"}, {"stackPrimaryAlignItems", "SPACE_BETWEEN"}, {"stackCounterAlignItems", "MAX"}},
       R"({"alignItems":"end","justifyContent":"space_between","layout":"horizontal"})"},
      {"max and center",
       {{"stackMode", "HORIZONTAL"}, {"stackPrimaryAlignItems", "MAX"}, {"stackCounterAlignItems", "CENTER"}},
       R"({"alignItems":"center","justifyContent":"end","layout":"horizontal"})"},
      {"unknown alignments",
       {{"stackMode", "HORIZONTAL"}, {"stackPrimaryAlignItems", "SOMETHING"}, {"stackCounterAlignItems", "STRETCH"}},
       R"({"justifyContent":"start","layout":"horizontal"})"},
      {"no stack mode", {{"stackSpacing", 3}}, R"({"layout":"none"})"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Paged(f).Add(Change(2, kPage, "FRAME", c.members));
    json::Value n = OnlyNode(f);
    // Picks out only the members under test, so a case does not break when unrelated ones change.
    // The text has its keys in alphabetical order, whatever the order of the Set calls, and the
    // expected strings are written that way.
    json::Value got = json::Value::Object();
    for (const char* key : {"layout", "gap", "padding", "justifyContent", "alignItems"}) {
      if (n.Has(key)) got.Set(key, n.Get(key));
    }
    EXPECT_EQ(J(got), c.want) << c.name;
  }
}

TEST(ConvertFrameTest, ClippingOfSectionsAndUnmaskedFrames) {
  struct Case {
    const char* type;
    Tree::MapT members;
    // Clipping is on unless frameMaskDisabled is true or the node is a section, so a member that
    // is missing and one that is false give the same result.
    bool clip;
  } cases[] = {
      {"FRAME", {}, true},
      {"FRAME", {{"frameMaskDisabled", true}}, false},
      {"FRAME", {{"frameMaskDisabled", false}}, true},
      {"SECTION", {}, false},
      {"COMPONENT", {}, true},
      {"SLIDE", {}, true},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Paged(f).Add(Change(2, kPage, c.type, c.members));
    json::Value n = OnlyNode(f);
    EXPECT_EQ(J(n.Get("type")), "\"frame\"") << c.type;
    EXPECT_EQ(n.Get("clip").AsBool(), c.clip) << c.type;
    // Even the type COMPONENT gives a plain frame without this member; the type that yields a
    // reusable node is SYMBOL.
    EXPECT_EQ(n.Has("reusable"), false) << c.type;
  }
}

TEST(ConvertFrameTest, HuggingSizes) {
  struct Case {
    const char* type;
    Tree::MapT members;
    // Both sizes are compared as JSON text, which tells the quoted keyword from a plain number.
    const char* width;
    const char* height;
  } cases[] = {
      {"FRAME", {{"stackMode", "HORIZONTAL"}, {"stackPrimarySizing", "RESIZE_TO_FIT"}}, "\"fit_content\"", "50"},
      {"FRAME", {{"stackMode", "HORIZONTAL"}, {"stackCounterSizing", "RESIZE_TO_FIT_WITH_IMPLICIT_SIZE"}}, "120.5",
       "\"fit_content\""},
      {"SYMBOL", {{"stackMode", "VERTICAL"}, {"stackPrimarySizing", "RESIZE_TO_FIT"}}, "120.5", "\"fit_content\""},
      {"INSTANCE", {{"stackMode", "VERTICAL"}, {"stackCounterSizing", "RESIZE_TO_FIT"}}, "\"fit_content\"", "50"},
      {"COMPONENT_SET", {{"stackMode", "HORIZONTAL"}, {"stackPrimarySizing", "RESIZE_TO_FIT"}}, "120.5", "50"},
      {"SECTION", {{"stackMode", "VERTICAL"}, {"stackPrimarySizing", "RESIZE_TO_FIT"}}, "120.5", "50"},
      {"FRAME", {{"stackMode", "NONE"}, {"stackPrimarySizing", "RESIZE_TO_FIT"}}, "120.5", "50"},
      {"FRAME", {{"stackMode", "HORIZONTAL"}, {"stackPrimarySizing", "FIXED"}}, "120.5", "50"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Tree::MapT members = c.members;
    // The size is present in every case, so a fixed axis must show 120.5 or 50, and a hugging axis
    // must replace its number. Primary sizing acts on the width of a horizontal stack and on the
    // height of a vertical one, and counter sizing on the other axis. Component sets, sections and
    // frames with mode NONE keep their numbers even when they ask to fit.
    members.push_back({"size", Size(120.5, 50)});
    Paged(f).Add(Change(2, kPage, c.type, members));
    json::Value n = OnlyNode(f);
    EXPECT_EQ(J(n.Get("width")), c.width) << c.type;
    EXPECT_EQ(J(n.Get("height")), c.height) << c.type;
  }
}

TEST(ConvertFrameTest, ChildrenOfAutoLayoutFillAndLoseConstraints) {
  struct Case {
    const char* layout;
    Tree::MapT child;
    // Growing fills the parent's main axis and STRETCH the cross axis, so in a VERTICAL frame they
    // set height and width in that order. Any growth above zero has the same effect, as 2 shows.
    // An absolutely placed child keeps its 30 by 20 and loses its constraints too. Under NONE,
    // growth is ignored and constraints return, with the side that was not given written as left.
    const char* want;  // width, height, layoutPosition and constraints of the child
  } cases[] = {
      {"VERTICAL",
       {{"stackChildPrimaryGrow", 1}, {"stackChildAlignSelf", "STRETCH"}, {"horizontalConstraint", "STRETCH"}},
       R"({"height":"fill_container","width":"fill_container"})"},
      {"VERTICAL", {{"stackChildPrimaryGrow", 1}}, R"({"height":"fill_container","width":30})"},
      {"HORIZONTAL", {{"stackChildPrimaryGrow", 2}}, R"({"height":20,"width":"fill_container"})"},
      {"HORIZONTAL", {{"stackChildAlignSelf", "STRETCH"}}, R"({"height":"fill_container","width":30})"},
      {"HORIZONTAL", {{"stackChildPrimaryGrow", 0}, {"stackChildAlignSelf", "INHERIT"}}, R"({"height":20,"width":30})"},
      {"HORIZONTAL",
       {{"stackPositioning", "ABSOLUTE"}, {"stackChildPrimaryGrow", 1}, {"verticalConstraint", "MAX"}},
       R"({"height":20,"layoutPosition":"absolute","width":30})"},
      {"NONE",
       {{"stackChildPrimaryGrow", 1}, {"verticalConstraint", "MAX"}},
       R"({"constraints":{"horizontal":"left","vertical":"bottom"},"height":20,"width":30})"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Tree::MapT child = c.child;
    child.push_back({"size", Size(30, 20)});
    Paged(f).Add(Change(2, kPage, "FRAME", {{"stackMode", c.layout}}));
    f.Add(Change(3, 2, "RECTANGLE", child));
    json::Value kid = OnlyNode(f).Get("children").At(0);
    json::Value got = json::Value::Object();
    for (const char* key : {"width", "height", "layoutPosition", "constraints"}) {
      if (kid.Has(key)) got.Set(key, kid.Get(key));
    }
    EXPECT_EQ(J(got), c.want) << c.layout;
  }
}

TEST(ConvertFrameTest, GroupChildrenHaveNoAutoLayoutParent) {
  // A group's children never have an auto layout parent, even inside an auto layout frame.
  FileBuilder f;
  Paged(f).Add(Change(2, kPage, "FRAME", {{"stackMode", "VERTICAL"}}));
  f.Add(Change(3, 2, "GROUP", {{"stackChildPrimaryGrow", 1}, {"horizontalConstraint", "MAX"}}));
  f.Add(Change(4, 3, "RECTANGLE", {{"stackChildPrimaryGrow", 1}, {"horizontalConstraint", "MAX"}}));
  json::Value group = OnlyNode(f).Get("children").At(0);
  // The group asks to grow in a vertical frame, but a group is written without a size, so there is
  // no member to hold the fill. Its constraint is dropped because its own parent is an auto layout
  // frame.
  EXPECT_FALSE(group.Has("width"));
  EXPECT_FALSE(group.Has("height"));
  EXPECT_FALSE(group.Has("constraints"));
  json::Value rect = group.Get("children").At(0);
  EXPECT_EQ(J(rect.Get("width")), "0");
  // The same constraint that the group lost is kept here, which shows that the group, and not the
  // frame around it, counts as the parent.
  EXPECT_EQ(J(rect.Get("constraints")), R"({"horizontal":"right","vertical":"top"})");
}

// ---- geometry ----

TEST(ConvertGeometryTest, PlacementRotationAndMirroring) {
  // The expected x and y are the corner of the box before rotation about its center. For 30
  // degrees, the center (50, 25) maps to (50·c30 − 25·s30, 50·s30 + 25·c30) = (30.8, 46.65), and
  // taking off half the size gives (-19.2, 21.65). In the plain mirrored case the center stays at
  // (50, 25), so both are 0 although m02 is 100.
  const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
  struct Case {
    const char* name;
    Tree transform;
    const char* want;  // x, y, rotation, flipX
  } cases[] = {
      {"translation", Translate(10.004, -20.5), R"({"x":10,"y":-20.5})"},
      {"rotated 30", Tree::Map({{"m00", c30}, {"m01", -s30}, {"m02", 0}, {"m10", s30}, {"m11", c30}, {"m12", 0}}),
       R"({"rotation":30,"x":-19.2,"y":21.65})"},
      {"mirrored", Tree::Map({{"m00", -1}, {"m01", 0}, {"m02", 100}, {"m10", 0}, {"m11", 1}, {"m12", 0}}),
       R"({"flipX":true,"x":0,"y":0})"},
      {"mirrored and rotated 30",
       Tree::Map({{"m00", -c30}, {"m01", -s30}, {"m02", 0}, {"m10", -s30}, {"m11", c30}, {"m12", 0}}),
       R"({"flipX":true,"rotation":30,"x":-105.8,"y":-28.35})"},
      {"no transform", Tree(), R"({"x":0,"y":0})"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Tree::MapT members = {{"size", Size(100, 50)}};
    // An empty Tree stands for no transform at all, so the member is left out instead of being
    // added with an empty value.
    if (!std::holds_alternative<std::monostate>(c.transform.v)) members.push_back({"transform", c.transform});
    Paged(f).Add(Change(2, kPage, "RECTANGLE", members));
    json::Value n = OnlyNode(f);
    json::Value got = json::Value::Object();
    for (const char* key : {"x", "y", "rotation", "flipX"}) {
      if (n.Has(key)) got.Set(key, n.Get(key));
    }
    EXPECT_EQ(J(got), c.want) << c.name;
    EXPECT_EQ(J(n.Get("width")), "100") << c.name;
  }
}

TEST(ConvertGeometryTest, LineBecomesAPathAsThickAsItsStroke) {
  FileBuilder f;
  Paged(f);
  // A line has no height of its own, so its box gets the stroke weight as height and moves up by
  // half of it: 50 − 2 = 48. The path then runs through the middle of the box, at y 2.
  f.Add(Change(2, kPage, "LINE",
               {{"name", "l"}, {"size", Size(100, 0)}, {"strokeWeight", 4}, {"transform", Translate(10, 50)},
                {"strokePaints", Tree::List({Solid(0, 0, 0)})}},
               "a"));
  // Without a stroke weight the thickness is 1, which gives y -0.5. The length also shows the two
  // roundings: three decimals inside the path, two for the box.
  f.Add(Change(3, kPage, "LINE", {{"size", Size(33.3333, 0)}}, "b"));
  std::vector<json::Value> nodes = TopNodes(f);
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(J(nodes[0]), R"({"geometry":"M0 2L100 2","height":4,"name":"l","stroke":"#000000","strokeWidth":4,)"
                         R"("type":"path","viewBox":[0,0,100,4],"width":100,"x":10,"y":48})");
  EXPECT_EQ(J(nodes[1]), R"({"geometry":"M0 0.5L33.333 0.5","height":1,"name":"","type":"path",)"
                         R"("viewBox":[0,0,33.33,1],"width":33.33,"x":0,"y":-0.5})");
}

TEST(ConvertGeometryTest, EllipseArcs) {
  const double pi = std::numbers::pi;
  struct Case {
    const char* name;
    Tree arc;
    // Angles come in radians and go out as a start and a signed sweep in degrees: from π/2 to 3π/2
    // gives start 90 and sweep 180. A full turn, one within 0.005 degrees of it, and a sweep of
    // zero write neither angle. The inner radius is independent of them, so a full ring keeps it,
    // but a negative one is dropped.
    const char* want;  // startAngle, sweepAngle, innerRadius
  } cases[] = {
      {"full circle", Tree::Map({{"startingAngle", 0}, {"endingAngle", 2 * pi}}), "{}"},
      {"ring", Tree::Map({{"startingAngle", 0}, {"endingAngle", 2 * pi}, {"innerRadius", 0.5}}),
       R"({"innerRadius":0.5})"},
      {"half", Tree::Map({{"startingAngle", pi / 2}, {"endingAngle", 3 * pi / 2}}),
       R"({"startAngle":90,"sweepAngle":180})"},
      {"backwards", Tree::Map({{"startingAngle", 0}, {"endingAngle", -pi / 4}}), R"({"startAngle":0,"sweepAngle":-45})"},
      {"nearly full", Tree::Map({{"startingAngle", 0}, {"endingAngle", 359.995 * pi / 180}}), "{}"},
      {"no sweep", Tree::Map({{"startingAngle", 1}, {"endingAngle", 1}, {"innerRadius", -1}}), "{}"},
      {"not a map", Tree("arc"), "{}"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Paged(f).Add(Change(2, kPage, "ELLIPSE", {{"arcData", c.arc}}));
    json::Value n = OnlyNode(f);
    EXPECT_EQ(J(n.Get("type")), "\"ellipse\"");
    json::Value got = json::Value::Object();
    for (const char* key : {"startAngle", "sweepAngle", "innerRadius"}) {
      if (n.Has(key)) got.Set(key, n.Get(key));
    }
    EXPECT_EQ(J(got), c.want) << c.name;
  }
}

TEST(ConvertGeometryTest, CornerRadiiConstraintsAndCommonMembers) {
  struct Case {
    const char* name;
    const char* type;
    Tree::MapT members;
    // Comparing whole nodes also catches members that should have been left out, such as an
    // opacity of 1 or constraints that are both MIN. Independent radii are listed from the top
    // left clockwise, so a missing bottom right gives [1,2,0,4]. Once that flag is set,
    // cornerRadius is ignored even if all four are zero. A group drops both its size and its
    // radius.
    const char* want;  // the whole node
  } cases[] = {
      {"radius", "RECTANGLE", {{"cornerRadius", 8.004}}, R"({"cornerRadius":8,"height":0,"name":"","type":"rectangle","width":0,"x":0,"y":0})"},
      {"independent radii", "ROUNDED_RECTANGLE",
       {{"rectangleCornerRadiiIndependent", true}, {"rectangleTopLeftCornerRadius", 1},
        {"rectangleTopRightCornerRadius", 2}, {"rectangleBottomLeftCornerRadius", 4}, {"cornerRadius", 9}},
       R"({"cornerRadius":[1,2,0,4],"height":0,"name":"","type":"rectangle","width":0,"x":0,"y":0})"},
      {"independent zeros", "RECTANGLE", {{"rectangleCornerRadiiIndependent", true}, {"cornerRadius", 9}},
       R"({"height":0,"name":"","type":"rectangle","width":0,"x":0,"y":0})"},
      {"negative radius", "RECTANGLE", {{"cornerRadius", -3}},
       R"({"height":0,"name":"","type":"rectangle","width":0,"x":0,"y":0})"},
      {"hidden and faded", "RECTANGLE", {{"name", "r"}, {"visible", false}, {"opacity", 0.456}},
       R"({"height":0,"name":"r","opacity":0.46,"type":"rectangle","visible":false,"width":0,"x":0,"y":0})"},
      {"opaque and shown", "RECTANGLE", {{"visible", true}, {"opacity", 1}},
       R"({"height":0,"name":"","type":"rectangle","width":0,"x":0,"y":0})"},
      {"opacity not a number", "RECTANGLE", {{"opacity", "0.5"}},
       R"({"height":0,"name":"","type":"rectangle","width":0,"x":0,"y":0})"},
      {"constraints", "RECTANGLE", {{"horizontalConstraint", "SCALE"}, {"verticalConstraint", "STRETCH"}},
       R"({"constraints":{"horizontal":"scale","vertical":"top_bottom"},"height":0,"name":"","type":"rectangle","width":0,"x":0,"y":0})"},
      {"default constraints", "RECTANGLE", {{"horizontalConstraint", "MIN"}, {"verticalConstraint", "MIN"}},
       R"({"height":0,"name":"","type":"rectangle","width":0,"x":0,"y":0})"},
      {"frame radius", "FRAME", {{"cornerRadius", 6}},
       R"({"children":[],"clip":true,"cornerRadius":6,"height":0,"layout":"none","name":"","type":"frame","width":0,"x":0,"y":0})"},
      {"group", "GROUP", {{"size", Size(10, 10)}, {"cornerRadius", 6}},
       R"({"children":[],"name":"","type":"group","x":0,"y":0})"},
  };
  for (const Case& c : cases) {
    FileBuilder f;
    Paged(f).Add(Change(2, kPage, c.type, c.members));
    EXPECT_EQ(J(OnlyNode(f)), c.want) << c.name;
  }
}

TEST(ConvertTreeTest, WarningsInFirstOccurrenceOrderWithCounts) {
  FileBuilder f;
  Paged(f);
  f.Add(Change(2, kPage, "WIDGET", {}, "a"));
  f.Add(Change(3, kPage, "FRAME", {{"stackMode", "HORIZONTAL"}, {"stackWrap", "WRAP"}}, "b"));
  // Lies inside the frame, yet adds to the line that the widget opened, since counts are kept per
  // message and not per parent.
  f.Add(Change(4, 3, "STICKY", {}, "a"));
  // Has no outline data, so it is dropped under a message of its own instead of joining the
  // unsupported kinds.
  f.Add(Change(5, kPage, "VECTOR", {}, "c"));
  f.Add(Change(6, kPage, "TABLE", {}, "d"));
  f.Add(Change(7, kPage, "FRAME", {{"stackMode", "VERTICAL"}, {"stackWrap", "WRAP"}}, "e"));
  f.Add(Change(8, kPage, "RECTANGLE",
               {{"fillPaints", Tree::List({Tree::Map({{"type", "EMOJI"}}), Tree::Map({{"type", "VIDEO"}})})}}, "f"));
  Result r = MustConvert(f);
  EXPECT_EQ(r.Warnings, (std::vector<std::string>{
                            "3 layers of an unsupported kind (stickies, widgets, tables, ...) were left out",
                            "2 auto layout frames wrap in Figma; Vantle does not wrap, so they run in one line",
                            "1 vector layers had no outline and were left out",
                            "2 fills of an unsupported kind (video, emoji) were left out"}));
  // The two wrapping frames and the rectangle remain: losing wrapping or fills costs a layer only
  // a warning, not its place in the page.
  EXPECT_EQ(r.Pages[0].Nodes.size(), 3u);
}

}  // namespace
}  // namespace vantle::figma
