/*
 * Checks prototype, namePaths and intersect against hand-written JSON trees and boxes. No layout
 * runs, so the boxes alone decide the geometry: a child may lie outside its parent, or a layer may
 * have no box. The hotspot, transition and flow start tests go through protoOf, which parses the
 * tree, finds the node by id and hands both on with the boxes. The link tests share one paged
 * document whose screen A is filled in per case, since whether a link counts depends on the page
 * around it.
 */
#include "execute/proto/prototype_data.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "execute/proto/proto_testing.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

using doc::testing::JSON;
using prototest::spot;
using prototest::spots;

// The prototype data of the node id of a tree, with the boxes handed in.
screenPrototype protoOf(const std::string& tree, std::string_view id, const layout::Boxes& boxes) {
  const schema::Document doc(JSON(tree));
  schema::Found f = doc.Find(id);
  // The fatal ASSERT_ macros cannot be used in a function that returns a value, so an unknown id
  // is only recorded here and the call below still runs.
  EXPECT_TRUE(f.ok) << id;
  return prototype(doc, f.node, boxes);
}

// A bare member without braces or commas, so whoever inserts it adds the comma. "back" needs no
// destination, which keeps it playable in a tree without pages.
const std::string kClick = R"("reactions":[{"trigger":"click","action":"back"}])";

// Screen S at (0, 0) 100 × 100 on a document without pages, holding kids.
std::string screenWith(const std::string& screenExtra, const std::string& kids) {
  // screenExtra lands right after the type, so it must be empty or start with a comma; kids is a
  // comma-separated list of layer objects and may be empty.
  return R"({"children":[{"id":"S","type":"frame")" + screenExtra + R"(,"children":[)" + kids + "]}]}";
}

TEST(Prototype, HotspotsAreCutByClippingAndScrollingAncestors) {
  struct row {
    const char* name;
    std::string tree;
    layout::Boxes boxes;
    std::vector<spot> want;
  };
  const layout::Box screen{0, 0, 100, 100};
  // This string and the next stay open so that rows can add members. In the ending "}]}" the first
  // brace closes the button, the bracket the child list and the last brace the frame.
  const std::string frame = R"({"id":"F","type":"frame")";
  const std::string btn = R"({"id":"b","type":"rectangle",)" + kClick;
  // Boxes are x, y, width, height. With clip, F spans 10 to 60, so a button from x 40 to 80 is cut
  // to width 20. Under scroll-y a button at y 200 lies below F's bottom edge yet keeps its height
  // of 30, because only the screen limits that axis; the screen is 1000 tall there to leave room.
  // The row with the invalid overflow uses the same boxes and expects nothing, since F's clip then
  // holds on both axes.
  const std::vector<row> rows = {
      {"the screen's own click covers its whole box", screenWith("," + kClick, ""),
       {{"S", screen}}, {{"S", screen}}},
      {"the rendered node cuts its layers", screenWith("", btn + "}"),
       {{"S", screen}, {"b", {80, 90, 40, 40}}}, {{"b", {80, 90, 20, 10}}}},
      {"a button half outside a clipping frame is cut to it",
       screenWith("", frame + R"(,"clip":true,"children":[)" + btn + "}]}"),
       {{"S", screen}, {"F", {10, 10, 50, 50}}, {"b", {40, 20, 40, 10}}},
       {{"b", {40, 20, 20, 10}}}},
      {"without clip a frame passes its parent's clip on",
       screenWith("", frame + R"(,"children":[)" + btn + "}]}"),
       {{"S", screen}, {"F", {10, 10, 50, 50}}, {"b", {40, 20, 40, 10}}},
       {{"b", {40, 20, 40, 10}}}},
      {"a button wholly outside gives none, its child back inside does",
       screenWith("", frame + R"(,"clip":true,"children":[)" + btn +
                          R"(,"children":[{"id":"c","type":"rectangle",)" + kClick + "}]}]}"),
       {{"S", screen}, {"F", {10, 10, 50, 50}}, {"b", {70, 70, 20, 20}}, {"c", {20, 20, 10, 10}}},
       {{"c", {20, 20, 10, 10}}}},
      {"below a scroll-y frame a button keeps its height but is cut sideways",
       screenWith("", frame + R"(,"overflow":"scroll-y","children":[)" + btn + "}]}"),
       {{"S", {0, 0, 100, 1000}}, {"F", {10, 10, 50, 50}}, {"b", {40, 200, 40, 30}}},
       {{"b", {40, 200, 20, 30}}}},
      {"a scroll-x frame opens the horizontal axis only",
       screenWith("", frame + R"(,"overflow":"scroll-x","children":[)" + btn + "}]}"),
       {{"S", {0, 0, 1000, 100}}, {"F", {10, 10, 50, 50}}, {"b", {200, 40, 30, 40}}},
       {{"b", {200, 40, 30, 20}}}},
      {"scrolling wins over clip", screenWith("", frame + R"(,"clip":true,"overflow":"scroll-y","children":[)" + btn + "}]}"),
       {{"S", {0, 0, 100, 1000}}, {"F", {10, 10, 50, 50}}, {"b", {40, 200, 40, 30}}},
       {{"b", {40, 200, 20, 30}}}},
      {"an invalid overflow does not scroll",
       screenWith("", frame + R"(,"clip":true,"overflow":"auto","children":[)" + btn + "}]}"),
       {{"S", {0, 0, 100, 1000}}, {"F", {10, 10, 50, 50}}, {"b", {40, 200, 40, 30}}}, {}},
      {"the rendered node never scrolls", screenWith(R"(,"overflow":"scroll")", btn + "}"),
       {{"S", screen}, {"b", {0, 150, 10, 10}}}, {}},
      {"a layer without a box keeps the clip it received",
       screenWith("", frame + R"(,"clip":true,"children":[)" + btn + "}]}"),
       {{"S", screen}, {"b", {90, 90, 40, 40}}}, {{"b", {90, 90, 10, 10}}}},
      {"no box for the rendered node leaves an empty clip", screenWith("," + kClick, btn + "}"),
       {{"b", {0, 0, 10, 10}}}, {}},
      {"hotspots come depth first, a layer before its children",
       screenWith("," + kClick, frame + "," + kClick + R"(,"children":[)" + btn + "}]},{\"id\":\"z\",\"type\":\"text\"," + kClick + "}"),
       {{"S", screen}, {"F", {0, 0, 50, 50}}, {"b", {0, 0, 10, 10}}, {"z", {60, 60, 10, 10}}},
       {{"S", screen}, {"F", {0, 0, 50, 50}}, {"b", {0, 0, 10, 10}}, {"z", {60, 60, 10, 10}}}},
  };
  // Whole lists are compared, so an extra hotspot or a changed order fails a row just as a wrong
  // box does.
  for (const row& r : rows) {
    EXPECT_EQ(spots(protoOf(r.tree, "S", r.boxes)), r.want) << r.name;
  }
}

// Page P1 holds the screens A and B and the component C; page P2 holds the screen D.
const std::string kPaged = R"({"children":[
  {"id":"P1","type":"page","children":[
    {"id":"A","type":"frame","name":"Home","children":[%s]},
    {"id":"B","type":"frame","name":"Next"},
    {"id":"C","type":"frame","reusable":true,"children":[{"id":"inner","type":"frame"}]}]},
  {"id":"P2","type":"page","children":[{"id":"D","type":"frame"}]}]})";

// Puts kids in place of the two-character marker as plain text, so the braces in the JSON need no
// escaping as they would in a fmt string. kPaged must keep the marker: without it find gives npos
// and replace throws.
std::string paged(const std::string& kids) {
  std::string out = kPaged;
  out.replace(out.find("%s"), 2, kids);
  return out;
}

// Renders A, whose button carries one reaction per row. B is the one destination that counts: A is
// the screen itself, D lies on P2, C is a component, "inner" sits inside it, P1 is a page and
// "gone" does not exist.
TEST(Prototype, OnlyPlayableClickLinksGiveHotspots) {
  struct row {
    const char* name;
    std::string reaction;
    bool hotspot;
  };
  const std::vector<row> rows = {
      {"a screen of the same page", R"({"trigger":"click","action":"navigate","destination":"B"})", true},
      {"an overlay of the same page", R"({"trigger":"click","action":"overlay","destination":"B"})", true},
      {"back", R"({"trigger":"click","action":"back"})", true},
      {"close", R"({"trigger":"click","action":"close"})", true},
      {"the screen itself", R"({"trigger":"click","action":"navigate","destination":"A"})", false},
      {"a screen of another page", R"({"trigger":"click","action":"navigate","destination":"D"})", false},
      {"a component", R"({"trigger":"click","action":"navigate","destination":"C"})", false},
      {"a page", R"({"trigger":"click","action":"navigate","destination":"P1"})", false},
      {"a layer inside a component", R"({"trigger":"click","action":"overlay","destination":"inner"})", false},
      {"a missing id", R"({"trigger":"click","action":"navigate","destination":"gone"})", false},
      {"an after-delay on a layer", R"({"trigger":"after-delay","action":"back"})", false},
  };
  // The button has a box wholly inside A's, so clipping cannot empty it and the count depends on
  // the reaction alone.
  const layout::Boxes boxes = {{"A", {0, 0, 100, 100}}, {"btn", {0, 0, 10, 10}}};
  for (const row& r : rows) {
    const std::string tree = paged(R"({"id":"btn","type":"rectangle","reactions":[)" + r.reaction + "]}");
    screenPrototype got = protoOf(tree, "A", boxes);
    EXPECT_EQ(got.hotspots.size(), r.hotspot ? 1u : 0u) << r.name;
    // A has no reactions of its own, so this must hold even for the row whose button has an
    // after-delay.
    EXPECT_FALSE(got.afterDelay.has_value()) << r.name;
  }
}

// Of the four reactions, the first leads to another page and the third is not a click. The overlay
// and the close must remain, in that order and with their members intact.
TEST(Prototype, HotspotKeepsThePlayableClicksInOrder) {
  const std::string tree = paged(R"({"id":"btn","type":"rectangle","reactions":[
      {"trigger":"click","action":"navigate","destination":"D"},
      {"trigger":"click","action":"overlay","destination":"B","position":"top"},
      {"trigger":"after-delay","action":"back"},
      {"trigger":"click","action":"close"}]})");
  screenPrototype got = protoOf(tree, "A", {{"A", {0, 0, 100, 100}}, {"btn", {0, 0, 10, 10}}});
  ASSERT_EQ(got.hotspots.size(), 1u);
  const std::vector<schema::Reaction>& rs = got.hotspots[0].reactions;
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].Action, "overlay");
  EXPECT_EQ(rs[0].Destination, "B");
  EXPECT_EQ(rs[0].Position, "top");
  EXPECT_EQ(rs[1].Action, "close");
  // A list that does not parse gives nothing at all, not its good entries.
  screenPrototype bad = protoOf(paged(R"({"id":"btn","type":"rectangle","reactions":[
      {"trigger":"click","action":"back"},{"trigger":"hover","action":"back"}]})"),
                         "A", {{"A", {0, 0, 100, 100}}, {"btn", {0, 0, 10, 10}}});
  // The unknown trigger "hover" takes the valid "back" before it down too.
  EXPECT_TRUE(bad.hotspots.empty());
}

// In the first row the leading entry points to a missing id and is passed over, the second is
// taken, and the third, though playable, comes too late. The last row puts the reaction on a
// child, which must not count for the screen.
TEST(Prototype, AfterDelayIsTheScreensFirstPlayableOne) {
  struct row {
    const char* name;
    std::string screenReactions;
    std::string kids;
    std::string wantAction;  // "" for none
    std::string wantDestination;
  };
  const std::vector<row> rows = {
      {"the first playable one wins",
       R"([{"trigger":"after-delay","action":"navigate","destination":"gone"},
           {"trigger":"after-delay","delay":500,"action":"navigate","destination":"B"},
           {"trigger":"after-delay","action":"back"}])",
       "", "navigate", "B"},
      {"to the screen itself it does not count",
       R"([{"trigger":"after-delay","action":"navigate","destination":"A"}])", "", "", ""},
      {"a click is no timed transition", R"([{"trigger":"click","action":"back"}])", "", "", ""},
      {"a nested layer's is never reported", "[]",
       R"({"id":"t","type":"text","reactions":[{"trigger":"after-delay","action":"navigate","destination":"B"}]})",
       "", ""},
  };
  for (const row& r : rows) {
    std::string tree = paged(r.kids);
    // The replaced text is 14 characters long. Its first occurrence is screen A's, because the
    // name stands before the children in kPaged, so the reactions land on the screen and not on a
    // layer from kids.
    tree.replace(tree.find(R"("name":"Home",)"), 14, R"("name":"Home","reactions":)" + r.screenReactions + ",");
    screenPrototype got = protoOf(tree, "A", {{"A", {0, 0, 100, 100}}, {"t", {0, 0, 10, 10}}});
    if (r.wantAction.empty()) {
      EXPECT_FALSE(got.afterDelay.has_value()) << r.name;
      continue;
    }
    // Stops the test before the checks below dereference an empty optional.
    ASSERT_TRUE(got.afterDelay.has_value()) << r.name;
    EXPECT_EQ(got.afterDelay->id, "A") << r.name;
    EXPECT_EQ(got.afterDelay->reaction.Action, r.wantAction) << r.name;
    EXPECT_EQ(got.afterDelay->reaction.Destination, r.wantDestination) << r.name;
    // The delay is fixed at 500 because just one row expects a transition; another such row would
    // need the same delay or a column of its own.
    EXPECT_EQ(got.afterDelay->reaction.Delay, std::optional<int>(500)) << r.name;
  }
}

// Covers which nodes count as screens: a top-level frame and a top-level instance of a frame
// component do; a nested frame, a component and a frame outside the pages of a paged document do
// not. Blanks at the ends of a value are kept, but a value of blanks alone counts as none.
TEST(Prototype, FlowStartOnlyOnALinkTarget) {
  struct row {
    const char* name;
    std::string tree;
    std::string id;
    std::string want;
  };
  const std::vector<row> rows = {
      {"a screen", R"({"children":[{"id":"S","type":"frame","flowStart":"Onboarding"}]})", "S", "Onboarding"},
      {"kept untrimmed", R"({"children":[{"id":"S","type":"frame","flowStart":" Main "}]})", "S", " Main "},
      {"blanks only", R"({"children":[{"id":"S","type":"frame","flowStart":"   "}]})", "S", ""},
      {"a number", R"({"children":[{"id":"S","type":"frame","flowStart":5}]})", "S", ""},
      {"a frame nested in a screen",
       R"({"children":[{"id":"S","type":"frame","children":[{"id":"n","type":"frame","flowStart":"Inner"}]}]})",
       "n", ""},
      {"a top-level instance of a frame component",
       R"({"children":[{"id":"C","type":"frame","reusable":true},{"id":"I","type":"ref","ref":"C","flowStart":"Shop"}]})",
       "I", "Shop"},
      {"a component itself", R"({"children":[{"id":"C","type":"frame","reusable":true,"flowStart":"X"}]})", "C", ""},
      {"a frame beside the pages of a paged document",
       R"({"children":[{"id":"P","type":"page","children":[]},{"id":"L","type":"frame","flowStart":"Loose"}]})",
       "L", ""},
  };
  for (const row& r : rows) {
    // The boxes are empty, so the flow start must not depend on the node having one.
    EXPECT_EQ(protoOf(r.tree, r.id, {}).flowStart, r.want) << r.name;
  }
}

TEST(Prototype, NamePathsOfLongSiblingLists) {
  // Forty children, every other one unnamed: both kinds are numbered among their own kind.
  std::string kids;
  layout::Boxes boxes;
  for (int i = 0; i < 40; ++i) {
    if (!kids.empty()) kids += ",";
    kids += i % 2 == 0 ? fmt::format(R"({{"id":"k{}","type":"text","name":"Row"}})", i)
                       : fmt::format(R"({{"id":"k{}","type":"ellipse"}})", i);
    // An all-zero box is enough: having an entry is what earns a layer its name path, not its
    // size.
    boxes[fmt::format("k{}", i)] = {};
  }
  auto names = namePaths(JSON(R"({"id":"S","type":"frame","children":[)" + kids + "]}"), boxes);
  ASSERT_TRUE(names.has_value());
  ASSERT_EQ(names->size(), 40u);
  // An even i has rank i / 2 + 1, so k38 is the 20th "Row"; an odd i has rank (i + 1) / 2, so k39
  // is the 20th "ellipse". One count over all siblings would give 39 and 40 instead.
  EXPECT_EQ(names->at("k0"), "Row[1]");
  EXPECT_EQ(names->at("k38"), "Row[20]");
  EXPECT_EQ(names->at("k1"), "ellipse[1]");
  EXPECT_EQ(names->at("k39"), "ellipse[20]");
}

// The second row's right and bottom edges are 10 and 15, so moving its corner to (0, 0) leaves 10
// × 15. In the fourth the clip's right edge, 100, lies left of x 200: the width would be -100 and
// becomes 0, while the height stays 20.
TEST(Prototype, Intersect) {
  struct row {
    layout::Box box, clip, want;
  };
  const std::vector<row> rows = {
      {{10, 10, 20, 20}, {0, 0, 100, 100}, {10, 10, 20, 20}},  // inside
      {{-10, -5, 20, 20}, {0, 0, 100, 100}, {0, 0, 10, 15}},   // over the top-left corner
      {{90, 95, 20, 20}, {0, 0, 100, 100}, {90, 95, 10, 5}},   // over the bottom-right corner
      {{200, 10, 20, 20}, {0, 0, 100, 100}, {200, 10, 0, 20}}, // wholly right: no width left
      {{-50, -50, 20, 20}, {0, 0, 100, 100}, {0, 0, 0, 0}},    // wholly above and left
      {{0, 0, 10, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}},            // an empty clip
  };
  for (const row& r : rows) {
    EXPECT_EQ(intersect(r.box, r.clip), r.want)
        << r.box.X << "," << r.box.Y << " in " << r.clip.X << "," << r.clip.Y;
  }
}

}  // namespace
}  // namespace vantle::execute
