/*
 * Compares the refusal sentences, SVG text, mask definitions and warnings of boolean nodes with
 * exact expected strings. The drawing tests pair a node written as JSON with hand-made layout
 * boxes, so no layout runs, and most go through expectMarkup, which draws each case with new ids
 * and compares defs, body and warnings. The later tests call the writer's contentBounds and shape,
 * and roundedRect, directly. Since ids are numbered in the order they are taken, a change in the
 * order of drawing steps fails here even when the picture would look the same.
 */
#include "execute/shapes/boolean.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"
#include "execute/shapes/shapes_testing.h"

namespace vantle::execute {
namespace {

using testing::ids;
using testing::parsed;

TEST(BooleanProblem, Table) {
  struct Case {
    const char* node;
    const char* parent;  // "" for a top-level node
    const char* want;
  };
  // Each row has one expected answer, "" meaning allowed. The nested row shows the search order:
  // the rectangle passes, "junk" is no object and is skipped, the inner boolean and its path pass,
  // and the text "T" two levels down gives the answer for the whole tree. The width row uses null
  // to show that the member's presence is enough to be refused.
  const Case cases[] = {
      {R"({"type":"ellipse","name":"e"})", R"({"type":"boolean"})", ""},
      {R"({"type":"frame","name":"Card"})", R"({"type":"boolean"})",
       R"(a boolean combines shapes (rectangle, ellipse, polygon, path or boolean), not a frame like "Card")"},
      {R"({"type":"frame","name":"Card"})", R"({"type":"frame"})", ""},
      {R"({"type":"text"})", "", ""},
      {R"({"type":"boolean","name":"B","operation":"xor"})", "",
       R"(boolean "B" needs an operation: union, subtract, intersect or exclude)"},
      {R"({"type":"boolean","name":"B"})", "",
       R"(boolean "B" needs an operation: union, subtract, intersect or exclude)"},
      {R"({"type":"boolean","name":"B","operation":"union","width":null})", "",
       R"(boolean "B" takes its size from its shapes; scale them instead of setting width)"},
      {R"({"type":"boolean","name":"B","operation":"exclude","height":4})", "",
       R"(boolean "B" takes its size from its shapes; scale them instead of setting height)"},
      {R"({"type":"boolean","name":"B","operation":"subtract","children":[
          {"type":"rectangle"},"junk",
          {"type":"boolean","operation":"union","children":[{"type":"path"},{"type":"text","name":"T"}]}]})",
       "",
       R"(a boolean combines shapes (rectangle, ellipse, polygon, path or boolean), not a text like "T")"},
      // The parent check comes first: a bad boolean under a boolean is still a boolean.
      {R"({"type":"boolean","operation":"nope"})", R"({"type":"boolean"})",
       R"(boolean "" needs an operation: union, subtract, intersect or exclude)"},
  };
  for (const Case& c : cases) {
    // An empty parent text becomes a null value, which stands for a top-level node.
    json::Value parent = *c.parent ? parsed(c.parent) : json::Value();
    EXPECT_EQ(booleanProblem(parsed(c.node), parent), c.want) << c.node;
  }
}

TEST(BooleanMarkup, OperationOf) {
  // An unknown word, a value that is not text and a missing member all fall back to union.
  for (auto [node, want] : std::vector<std::pair<std::string, std::string>>{
           {R"({})", "union"},
           {R"({"operation": "subtract"})", "subtract"},
           {R"({"operation": "intersect"})", "intersect"},
           {R"({"operation": "exclude"})", "exclude"},
           {R"({"operation": "xor"})", "union"},
           {R"({"operation": 2})", "union"},
       }) {
    EXPECT_EQ(operationOf(parsed(node)), want) << node;
  }
}

// Two rectangles side by side under one boolean, as the layout places them.
const layout::Boxes twoRects = {
    {"b", {0, 0, 150, 50}}, {"r1", {0, 0, 100, 50}}, {"r2", {50, 0, 100, 50}}};
// The rectangles overlap from x = 50 to 100, so the operations have different areas: union 0 to
// 150, subtract 0 to 50, intersect 50 to 100, exclude 0 to 50 and 100 to 150. The origin is 0, 0,
// so box positions appear unchanged in the markup.
const std::string rect1 = R"(<rect x="0" y="0" width="100" height="50"/>)";
const std::string rect2 = R"(<rect x="50" y="0" width="100" height="50"/>)";
// The rectangle that the fill paints: the bounds of "b", not a kid. The same text stands in every
// filled case, and only the masks differ.
const std::string content = R"(<rect x="0" y="0" width="150" height="50"/>)";

// members goes between the name and the children, so it must hold at least one member and end
// without a comma.
std::string boolOf(std::string_view members) {
  return std::string(R"({"id": "b", "type": "boolean", "name": "B", )") + std::string(members) +
         R"(, "children": [{"id": "r1", "type": "rectangle"}, {"id": "r2", "type": "rectangle"}]})";
}

// The mask definition over the given area.
std::string maskDef(std::string_view id, std::string_view area, std::string_view m) {
  // area is the finished attribute text, from x to height, so a case states the grown mask area in
  // plain numbers.
  return "<mask id=\"" + std::string(id) + "\" maskUnits=\"userSpaceOnUse\" " + std::string(area) +
         ">" + std::string(m) + "</mask>";
}

// These helpers repeat the group markup written by boolean.cpp; a change to it there has to be
// made here as well.
std::string white(std::string_view m) { return "<g fill=\"#fff\">" + std::string(m) + "</g>"; }
std::string black(std::string_view m) { return "<g fill=\"#000\">" + std::string(m) + "</g>"; }
std::string maskedBy(std::string_view id, std::string_view m) {
  return "<g mask=\"url(#" + std::string(id) + ")\">" + std::string(m) + "</g>";
}

struct markupCase {
  std::string name, node;
  std::vector<std::string> defs;
  std::string body;
  // A case that leaves this out expects no warnings at all.
  std::vector<std::string> warnings = {};
};

void expectMarkup(const std::vector<markupCase>& cases, const layout::Boxes& boxes, double ox = 0,
                  double oy = 0) {
  for (const markupCase& c : cases) {
    // New for each case, so numbering starts again at 1 and a case can be moved or added without
    // touching the others.
    ids made;
    const booleanDrawing got = booleanMarkup(parsed(c.node), boxes, ox, oy, made.maker());
    EXPECT_EQ(got.defs, c.defs) << c.name;
    EXPECT_EQ(got.body, c.body) << c.name;
    EXPECT_EQ(got.warnings, c.warnings) << c.name;
  }
}

TEST(BooleanMarkup, Operations) {
  // Without a stroke the mask area is the bounds grown by 1 on each side: 150 + 2 = 152 and 50 + 2
  // = 52.
  const std::string area = R"(x="-1" y="-1" width="152" height="52")";
  // Stroke width 4 grows it by 1 + 4 = 5 on each side, so it starts at -5 and measures 160 by 60.
  // The fill's masks use this area too.
  const std::string area4 = R"(x="-5" y="-5" width="160" height="60")";
  // Has the same numbers as area4, and its own white fill because it stands outside any white
  // group.
  const std::string everywhere4 = R"(<rect x="-5" y="-5" width="160" height="60" fill="#fff"/>)";
  // Left open at the end, since line cap and line join attributes may follow before the bracket.
  const std::string strokeOpen = R"(<g fill="none" stroke="#000" stroke-width="4")";
  // Fill masks come first, then one or more per outline. In the subtract case mask1 is the area,
  // mask2 shows the first outline outside the cut, and mask3 shows the cut's outline inside the
  // first kid, with no black group because there is no other cut. Intersect needs two masks for
  // the fill and one for each outline; exclude has a single mask, as its outlines are drawn whole.
  // The gradient case has grad1 before mask2 because both come from one counter.
  expectMarkup(
      {
          {"union", boolOf(R"("operation": "union", "fill": "#ff0000")"),
           {maskDef("mask1", area, white(rect1 + rect2))},
           "<g fill=\"#ff0000\">" + maskedBy("mask1", content) + "</g>"},
          {"xor is drawn as a union", boolOf(R"("operation": "xor", "fill": "#ff0000")"),
           {maskDef("mask1", area, white(rect1 + rect2))},
           "<g fill=\"#ff0000\">" + maskedBy("mask1", content) + "</g>"},
          {"stroked union: masks grow by the width, outlines shown outside the other kid",
           boolOf(R"("operation": "union", "fill": "#ff0000", "stroke": "#000", "strokeWidth": 4,
                     "strokeLinecap": "round", "strokeLinejoin": "a\"b")"),
           {maskDef("mask1", area4, white(rect1 + rect2)),
            maskDef("mask2", area4, everywhere4 + black(rect2)),
            maskDef("mask3", area4, everywhere4 + black(rect1))},
           "<g fill=\"#ff0000\">" + maskedBy("mask1", content) + "</g>" + strokeOpen +
               R"( stroke-linecap="round" stroke-linejoin="a&quot;b">)" + maskedBy("mask2", rect1) +
               maskedBy("mask3", rect2) + "</g>"},
          {"stroke only", boolOf(R"("operation": "union", "stroke": "#000", "strokeWidth": 4)"),
           {maskDef("mask1", area4, everywhere4 + black(rect2)),
            maskDef("mask2", area4, everywhere4 + black(rect1))},
           strokeOpen + ">" + maskedBy("mask1", rect1) + maskedBy("mask2", rect2) + "</g>"},
          {"subtract", boolOf(R"("operation": "subtract", "fill": "#ff0000", "stroke": "#000", "strokeWidth": 4)"),
           {maskDef("mask1", area4, white(rect1) + black(rect2)),
            maskDef("mask2", area4, everywhere4 + black(rect2)),
            maskDef("mask3", area4, white(rect1))},
           "<g fill=\"#ff0000\">" + maskedBy("mask1", content) + "</g>" + strokeOpen + ">" +
               maskedBy("mask2", rect1) + maskedBy("mask3", rect2) + "</g>"},
          {"intersect: nested masks, the first kid's innermost",
           boolOf(R"("operation": "intersect", "fill": "#ff0000", "stroke": "#000", "strokeWidth": 4)"),
           {maskDef("mask1", area4, white(rect1)), maskDef("mask2", area4, white(rect2)),
            maskDef("mask3", area4, white(rect2)), maskDef("mask4", area4, white(rect1))},
           "<g fill=\"#ff0000\">" + maskedBy("mask2", maskedBy("mask1", content)) + "</g>" +
               strokeOpen + ">" + maskedBy("mask3", rect1) + maskedBy("mask4", rect2) + "</g>"},
          {"exclude: difference blending, whole outlines",
           boolOf(R"("operation": "exclude", "fill": "#ff0000", "stroke": "#000", "strokeWidth": 4)"),
           {maskDef("mask1", area4,
                    "<g fill=\"#fff\" style=\"isolation:isolate\">" + rect1 +
                        "<g style=\"mix-blend-mode:difference\">" + rect2 + "</g></g>")},
           "<g fill=\"#ff0000\">" + maskedBy("mask1", content) + "</g>" + strokeOpen + ">" + rect1 +
               rect2 + "</g>"},
          {"gradient fill defined before the masks",
           boolOf(R"("operation": "union", "fill": {"type": "gradient", "colors": [{"color": "#f00"}]})"),
           {"<linearGradient id=\"grad1\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\" "
            "gradientTransform=\"rotate(0 .5 .5)\"><stop offset=\"0\" stop-color=\"#f00\"/>"
            "</linearGradient>",
            maskDef("mask2", area, white(rect1 + rect2))},
           "<g fill=\"url(#grad1)\">" + maskedBy("mask2", content) + "</g>"},
          {"image fill: a warning and no fill",
           boolOf(R"("operation": "union", "fill": {"type": "image", "url": "a.png"})"),
           {},
           "",
           {R"(boolean "B": image fills are not drawn on booleans yet)"}},
          {"fill none draws nothing", boolOf(R"("operation": "union", "fill": "none")"), {}, ""},
      },
      twoRects);
}

TEST(BooleanMarkup, SubtractOfOneAndOfThree) {
  // "c" and "d" lie apart inside "a", so the masks of the two cuts can be told from each other.
  const layout::Boxes boxes = {{"b", {0, 0, 10, 10}},
                               {"a", {0, 0, 10, 10}},
                               {"c", {1, 1, 2, 2}},
                               {"d", {5, 5, 2, 2}}};
  // The nodes give a stroke but no strokeWidth, and width 1 is expected. The area grows by 1 + 1 =
  // 2 on each side, to 10 + 4 = 14.
  const std::string area = R"(x="-2" y="-2" width="14" height="14")";
  const std::string all = R"(<rect x="-2" y="-2" width="14" height="14" fill="#fff"/>)";
  const std::string a = R"(<rect x="0" y="0" width="10" height="10"/>)";
  // The node asks for corner radius 5, held to 1, half of the 2 by 2 box.
  const std::string c = R"(<rect x="1" y="1" width="2" height="2" rx="1"/>)";
  // The centre is 5 + 2 / 2 = 6 on both axes, with radius 1.
  const std::string d = R"(<ellipse cx="6" cy="6" rx="1" ry="1"/>)";
  // Reads the same as a, but stands for the painted bounds.
  const std::string fillRect = R"(<rect x="0" y="0" width="10" height="10"/>)";
  const std::string strokeOpen = R"(<g fill="none" stroke="#000" stroke-width="1">)";
  // With one kid, the fill mask has no black part and the outline's mask is the plain white
  // rectangle. With three, the outline of "a" hides under both cuts, while "c" shows inside "a"
  // but not inside "d", and "d" inside "a" but not inside "c".
  expectMarkup(
      {
          {"one kid: filled through itself, its edge through everything",
           R"({"id": "b", "type": "boolean", "operation": "subtract", "fill": "#f00", "stroke": "#000",
               "children": [{"id": "a", "type": "rectangle"}]})",
           {maskDef("mask1", area, white(a)), maskDef("mask2", area, all)},
           "<g fill=\"#f00\">" + maskedBy("mask1", fillRect) + "</g>" + strokeOpen +
               maskedBy("mask2", a) + "</g>"},
          {"a cut's outline shows inside the first kid and outside the other cuts",
           R"({"id": "b", "type": "boolean", "operation": "subtract", "fill": "#f00", "stroke": "#000",
               "children": [{"id": "a", "type": "rectangle"},
                            {"id": "c", "type": "rectangle", "cornerRadius": 5},
                            {"id": "d", "type": "ellipse"}]})",
           {maskDef("mask1", area, white(a) + black(c + d)),
            maskDef("mask2", area, all + black(c + d)),
            maskDef("mask3", area, white(a) + black(d)),
            maskDef("mask4", area, white(a) + black(c))},
           "<g fill=\"#f00\">" + maskedBy("mask1", fillRect) + "</g>" + strokeOpen +
               maskedBy("mask2", a) + maskedBy("mask3", c) + maskedBy("mask4", d) + "</g>"},
      },
      boxes);
}

TEST(BooleanMarkup, NestedBooleansTakePartByAreaAndEdges) {
  // The inner boolean "i" has exactly the box of its only kid, and a gap from 10 to 20 separates
  // it from "r1".
  const layout::Boxes boxes = {
      {"o", {0, 0, 30, 10}}, {"r1", {0, 0, 10, 10}}, {"i", {20, 0, 10, 10}}, {"r2", {20, 0, 10, 10}}};
  // Stroke width 2 grows the area by 3 on each side: 30 + 6 = 36 and 10 + 6 = 16. The inner
  // boolean's masks use it too.
  const std::string area = R"(x="-3" y="-3" width="36" height="16")";
  const std::string all = R"(<rect x="-3" y="-3" width="36" height="16" fill="#fff"/>)";
  const std::string r1 = R"(<rect x="0" y="0" width="10" height="10"/>)";
  const std::string r2 = R"(<rect x="20" y="0" width="10" height="10"/>)";
  // Masks use the outermost boolean's bounds: the inner boolean's area is the same rectangle.
  const std::string bounds = R"(<rect x="0" y="0" width="30" height="10"/>)";
  // In order: mask1 is the inner area and mask2 the union that refers to it. For the outline of
  // "r1" the inner area is drawn again as mask3, with the text of mask1 under a new id, and mask4
  // hides the line there. For the inner boolean, mask5 shows its only edge everywhere and mask6
  // hides it under "r1". The inner colours #0f0 and #00f appear nowhere.
  expectMarkup(
      {
          {"union of a rectangle and a boolean",
           R"({"id": "o", "type": "boolean", "operation": "union", "fill": "#f00", "stroke": "#000",
               "strokeWidth": 2, "children": [{"id": "r1", "type": "rectangle"},
                 {"id": "i", "type": "boolean", "operation": "union", "fill": "#0f0", "stroke": "#00f",
                  "children": [{"id": "r2", "type": "rectangle"}]}]})",
           {maskDef("mask1", area, white(r2)),
            maskDef("mask2", area, white(r1 + maskedBy("mask1", bounds))),
            maskDef("mask3", area, white(r2)),
            maskDef("mask4", area, all + black(maskedBy("mask3", bounds))),
            maskDef("mask5", area, all),
            maskDef("mask6", area, all + black(r1))},
           "<g fill=\"#f00\">" + maskedBy("mask2", bounds) + "</g>" +
               R"(<g fill="none" stroke="#000" stroke-width="2">)" + maskedBy("mask4", r1) +
               maskedBy("mask6", maskedBy("mask5", r2)) + "</g>"},
      },
      boxes);
}

TEST(BooleanMarkup, KidsLeftOut) {
  // "h", "r" and "n" have boxes, so in the first case they drop out because of what the node says;
  // "nobox" drops out for lack of a box.
  const layout::Boxes boxes = {{"b", {0, 0, 10, 10}}, {"r", {0, 0, 10, 10}}, {"t", {0, 0, 5, 5}},
                               {"h", {0, 0, 5, 5}},   {"n", {0, 0, 5, 5}}};
  const std::string area = R"(x="-2" y="-2" width="14" height="14")";
  const std::string r = R"(<rect x="0" y="0" width="10" height="10"/>)";
  // Expected twice in the second case, once from listing the kids for the fill and once for the
  // stroke.
  const std::string noOutline = R"(boolean "Mix": a text has no outline to combine; it is left out)";
  // The first case gives no mask and no warning, yet keeps its empty fill group. In the second, r
  // serves both as the kid's shape and as the painted bounds, since the two rectangles are equal.
  expectMarkup(
      {
          {"hidden, disabled, overlay and unlaid kids: an empty fill group",
           R"({"id": "b", "type": "boolean", "operation": "union", "fill": "#f00", "children": [
                {"id": "h", "type": "rectangle", "visible": false},
                {"id": "r", "type": "rectangle", "enabled": false},
                {"id": "n", "type": "note"}, {"id": "nobox", "type": "rectangle"}, "junk"]})",
           {},
           R"(<g fill="#f00"></g>)"},
          {"a text kid is warned about once per listing",
           R"({"id": "b", "type": "boolean", "name": "Mix", "operation": "union", "fill": "#f00",
               "stroke": "#000", "children": [{"id": "t", "type": "text"}, {"id": "r", "type": "rectangle"}]})",
           {maskDef("mask1", area, white(r)), maskDef("mask2", area, R"(<rect x="-2" y="-2" width="14" height="14" fill="#fff"/>)")},
           R"(<g fill="#f00">)" + maskedBy("mask1", r) + "</g>" +
               R"(<g fill="none" stroke="#000" stroke-width="1">)" + maskedBy("mask2", r) + "</g>",
           {noOutline, noOutline}},
      },
      boxes);
}

TEST(BooleanMarkup, TurnedKidWidensTheBounds) {
  // The origin moves everything by (-100, -200).
  const layout::Boxes boxes = {{"b", {100, 200, 100, 100}}, {"r", {100, 200, 100, 100}}};
  // The rectangle itself stays unturned and the group turns it about its centre: 100 + 50 - 100 =
  // 50 across and 200 + 50 - 200 = 50 down. The raw string needs the delimiter x because the text
  // contains a closing parenthesis followed by a quote, which would end it early.
  const std::string turnedRect =
      R"x(<g transform="rotate(45 50 50)"><rect x="0" y="0" width="100" height="100"/></g>)x";
  // Turned 45 degrees, a side of 100 spans 141.42, so the bounds start at 50 - 70.71 = -20.71. The
  // mask adds 1 on each side: -21.71 and 143.42.
  expectMarkup(
      {
          {"rotated 45 degrees",
           R"({"id": "b", "type": "boolean", "operation": "union", "fill": "#f00",
               "children": [{"id": "r", "type": "rectangle", "rotation": 45}]})",
           {maskDef("mask1", R"(x="-21.71" y="-21.71" width="143.42" height="143.42")",
                    white(turnedRect))},
           R"(<g fill="#f00">)" +
               maskedBy("mask1", R"(<rect x="-20.71" y="-20.71" width="141.42" height="141.42"/>)") +
               "</g>"},
      },
      boxes, 100, 200);
}

TEST(BooleanMarkup, ContentBounds) {
  struct row {
    std::string name, node;
    booleanWriter::rect want;
  };
  // In the row with "k" and "deep", the box of "b" runs from 10 to 30; "k" pulls the left edge to
  // 0 and the top to 5, and "deep" pushes right and bottom to 50, which gives 0, 5, 50, 45.
  // "under-hidden" lies far out at 200, so the bounds would jump if a hidden node were entered.
  const layout::Boxes boxes = {{"b", {10, 10, 20, 20}}, {"k", {0, 5, 10, 10}},
                               {"deep", {40, 40, 10, 10}}, {"hidden", {-100, -100, 5, 5}},
                               {"under-hidden", {200, 200, 5, 5}}};
  for (const row& c : std::vector<row>{
           {"own box", R"({"id": "b"})", {10, 10, 20, 20}},
           {"no box starts at the origin", R"({"id": "none"})", {0, 0, 0, 0}},
           {"kids and their kids, text too",
            R"({"id": "b", "children": [{"id": "k", "type": "text",
                 "children": [{"id": "deep", "type": "rectangle"}]}]})",
            {0, 5, 50, 45}},
           {"hidden kids are not entered",
            R"({"id": "b", "children": [{"id": "hidden", "visible": false,
                 "children": [{"id": "under-hidden"}]}, {"id": "unlaid"}, 3]})",
            {10, 10, 20, 20}},
       }) {
    // Measuring takes no ids, so a null maker will do.
    booleanWriter w(boxes, 0, 0, nullptr);
    EXPECT_EQ(w.contentBounds(parsed(c.node)), c.want) << c.name;
  }
}

TEST(BooleanMarkup, KidShapes) {
  struct row {
    std::string name, kid;
    std::string want;
  };
  // With the origin at 10, 5 used below, the kid is drawn at x = 10, y = 5, measuring 40 by 20.
  const layout::Boxes boxes = {{"k", {20, 10, 40, 20}}};
  // A view box with three entries falls back to the box size, and the entry "x" in a list of four
  // reads as 0. The polygon's four corners are the middles of the box sides. The ellipse's centre
  // is 10 + 20 = 30 and 5 + 10 = 15. The corner radius 8 is under the limit of 10, so the
  // rectangle's path starts at 10 + 8 = 18.
  for (const row& c : std::vector<row>{
           {"path with a three-entry view box",
            R"({"id": "k", "type": "path", "geometry": "M0 0L1 1", "viewBox": [0, 0, 24]})",
            R"(<svg x="10" y="5" width="40" height="20" viewBox="0 0 40 20" preserveAspectRatio="none" overflow="visible"><path d="M0 0L1 1" fill-rule="nonzero" vector-effect="non-scaling-stroke"/></svg>)"},
           {"path with its view box, transform and fill rule",
            R"x({"id": "k", "type": "path", "geometry": "M0 0L1 \"1", "viewBox": [0, -2, 24, "x"],
                "svgTransform": "translate(1 2) scale(2)", "fillRule": "evenodd"})x",
            R"x(<svg x="10" y="5" width="40" height="20" viewBox="0 -2 24 0" preserveAspectRatio="none" overflow="visible"><path d="M0 0L1 &quot;1" fill-rule="evenodd" vector-effect="non-scaling-stroke" transform="translate(1 2) scale(2)"/></svg>)x"},
           {"polygon", R"({"id": "k", "type": "polygon", "polygonCount": 4})",
            R"x(<path transform="translate(10 5)" d="M20 0L40 10L20 20L0 10Z"/>)x"},
           {"cut ellipse with nothing to draw", R"({"id": "k", "type": "ellipse", "sweepAngle": 0})", ""},
           {"whole ellipse", R"({"id": "k", "type": "ellipse"})",
            R"(<ellipse cx="30" cy="15" rx="20" ry="10"/>)"},
           {"rectangle with corners", R"({"id": "k", "type": "rectangle", "cornerRadius": [8, 0, 8, 0]})",
            R"(<path d="M18 5H50V17A8 8 0 0 1 42 25H10V13A8 8 0 0 1 18 5Z"/>)"},
       }) {
    booleanWriter w(boxes, 10, 5, nullptr);
    std::string got;
    w.shape(parsed(c.kid), got);
    EXPECT_EQ(got, c.want) << c.name;
    // A plain shape must make no definitions, because region keeps its text and repeats it in many
    // masks.
    EXPECT_TRUE(w.defs.empty()) << c.name;
  }
}

TEST(BooleanMarkup, RoundedRect) {
  struct row {
    std::string name;
    double w, h;
    std::vector<double> radii;
    std::string want;
  };
  // The limit is 25 for the 100 by 50 rows and 10 for the 40 by 20 ones. Three radii count as a
  // single one, so the first, 2, is used and the 50 is not read. In the row with 30, only the
  // first corner is cut to 10 and the others stay square. The last row gives each corner its own
  // radius, so a mix-up in the corner order would show.
  for (const row& c : std::vector<row>{
           {"square corners", 100, 50, {}, R"(<rect x="0" y="0" width="100" height="50"/>)"},
           {"one radius", 100, 50, {8}, R"(<rect x="0" y="0" width="100" height="50" rx="8"/>)"},
           {"three radii: the first for all", 100, 50, {2, 50, 4},
            R"(<rect x="0" y="0" width="100" height="50" rx="2"/>)"},
           {"clamped to half the shorter side", 40, 20, {100},
            R"(<rect x="0" y="0" width="40" height="20" rx="10"/>)"},
           {"negative is square", 40, 20, {-3}, R"(<rect x="0" y="0" width="40" height="20"/>)"},
           {"two arcs", 100, 50, {8, 0, 8, 0},
            R"(<path d="M8 0H100V42A8 8 0 0 1 92 50H0V8A8 8 0 0 1 8 0Z"/>)"},
           {"each corner clamped", 40, 20, {30, 0, 0, 0}, R"(<path d="M10 0H40V20H0V10A10 10 0 0 1 10 0Z"/>)"},
           {"all four", 40, 20, {1, 2, 3, 4},
            R"(<path d="M1 0H38A2 2 0 0 1 40 2V17A3 3 0 0 1 37 20H4A4 4 0 0 1 0 16V1A1 1 0 0 1 1 0Z"/>)"},
       }) {
    // Drawn at the origin, so the numbers in the text are distances along the sides, such as 40 -
    // 2 = 38 where the top side ends.
    EXPECT_EQ(roundedRect(0, 0, c.w, c.h, c.radii), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vantle::execute
