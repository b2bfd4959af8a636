/*
 * Checks the shape functions against exact output strings, mostly through tables of rows that name
 * the case, give a node as JSON and state the expected result. Path cases go through expectPaths,
 * while the other tables define their own row type and loop. Tests that need ids create a fresh
 * ids object per row, so numbering restarts at 1 and no row depends on another. Because the
 * comparison is on whole strings, any change in number formatting, attribute order or order of
 * definitions shows up here.
 */
#include "execute/shapes/shapes.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"
#include "execute/shapes/shapes_testing.h"

namespace vantle::execute {
namespace {

using testing::ids;
using testing::parsed;

// The box size is part of each case, since path data is absolute and an empty box changes the
// result.
struct pathCase {
  std::string name;
  std::string node;
  double w, h;
  shapeOutline want;
};

// Compares both the path data and ok, so "not a path" and "a path with nothing to draw" cannot be
// confused. The case name is printed on failure because every row shares the same assertion.
void expectPaths(const std::vector<pathCase>& cases) {
  for (const pathCase& c : cases) {
    EXPECT_EQ(shapePath(parsed(c.node), c.w, c.h), c.want) << c.name;
  }
}

// Covers the count, the stretch to the box, the rounding of corners and boxes without area. A text
// count such as "8" reads as 0 and is raised to 3, so it gives the same triangle as no count at
// all.
TEST(ShapePath, Polygons) {
  // The three corners lie at -90, 30 and 150 degrees. Stretching their bounding box to 100 × 100
  // puts the lower two in the bottom corners of the box, so this is not an equilateral triangle.
  const std::string triangle = "M50 0L100 100L0 100Z";
  // With four corners each edge is 70.71 long and meets the next at a right angle. Radius 10 cuts
  // 10 off both edges, which is 7.07 along each axis, hence 42.93 and 57.07. Radius 1000 is held
  // to half an edge, 35.36, so neighbouring arcs meet at the edge midpoints and each L goes to the
  // point already reached. In the list [-5, 3] only the first radius counts, and being negative it
  // means sharp.
  expectPaths({
      {"no count is a triangle", R"({"type": "polygon"})", 100, 100, {triangle, true}},
      {"four corners", R"({"type": "polygon", "polygonCount": 4})", 100, 100,
       {"M50 0L100 50L50 100L0 50Z", true}},
      {"six corners stretched to the box", R"({"type": "polygon", "polygonCount": 6})", 120, 100,
       {"M60 0L120 25L120 75L60 100L0 75L0 25Z", true}},
      {"2.6 rounds to 3", R"({"type": "polygon", "polygonCount": 2.6})", 100, 100, {triangle, true}},
      {"a count that is not a number", R"({"type": "polygon", "polygonCount": "8"})", 100, 100,
       {triangle, true}},
      {"corner radius 10", R"({"type": "polygon", "polygonCount": 4, "cornerRadius": 10})", 100, 100,
       {"M42.93 7.07A10 10 0 0 1 57.07 7.07L92.93 42.93A10 10 0 0 1 92.93 57.07L57.07 92.93A10 10 0 "
        "0 1 42.93 92.93L7.07 57.07A10 10 0 0 1 7.07 42.93Z",
        true}},
      {"radius 1000 cut to half an edge",
       R"({"type": "polygon", "polygonCount": 4, "cornerRadius": 1000})", 100, 100,
       {"M25 25A35.36 35.36 0 0 1 75 25L75 25A35.36 35.36 0 0 1 75 75L75 75A35.36 35.36 0 0 1 25 "
        "75L25 75A35.36 35.36 0 0 1 25 25Z",
        true}},
      {"a negative radius is sharp", R"({"type": "polygon", "polygonCount": 4, "cornerRadius": [-5, 3]})",
       100, 100, {"M50 0L100 50L50 100L0 50Z", true}},
      {"no width", R"({"type": "polygon"})", 0, 100, {"", true}},
      {"negative height", R"({"type": "polygon"})", 100, -1, {"", true}},
  });
}

// Checks the structure rather than the full text, which would be too long to read.
TEST(ShapePath, ManyCornersStopAt360) {
  const shapeOutline s = shapePath(parsed(R"({"type": "polygon", "polygonCount": 1000})"), 100, 100);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.d.front(), 'M');
  // The first corner is written with M and each other one with L, so 360 corners give 359.
  EXPECT_EQ(std::ranges::count(s.d, 'L'), 359);
  EXPECT_EQ(s.d.back(), 'Z');
}

// Separates whole ellipses, which are left to the CSS box, from cut ones, which yield a path or an
// empty outline with ok set.
TEST(ShapePath, Ellipses) {
  // The outer circle runs from x 100 to 0 and back with sweep flag 1, the inner one from 75 to 25
  // and back with flag 0. The opposite directions are what keeps the hole open.
  const std::string ring =
      "M100 50A50 50 0 0 1 0 50A50 50 0 0 1 100 50ZM75 50A25 25 0 0 0 25 50A25 25 0 0 0 75 50Z";
  // Angles start at +x and grow clockwise, so a sweep of 90 ends at the bottom (50, 100) and one
  // of -90 at the top (50, 0). The 270 case ends at 0 - 90 as well, but needs the large-arc flag
  // to go the long way round. The band starts at the top, ends at the bottom, steps in to radius
  // 25 and returns; its sweep of exactly 180 leaves the flag at 0. A sweep of 720 is clamped
  // first, so with a hole it equals the plain ring.
  expectPaths({
      {"whole", R"({"type": "ellipse"})", 100, 100, {"", false}},
      {"a start angle alone", R"({"type": "ellipse", "startAngle": 45})", 100, 100, {"", false}},
      {"null sweep is a full turn", R"({"type": "ellipse", "sweepAngle": null})", 100, 100, {"", false}},
      {"720 without a hole is a full turn", R"({"type": "ellipse", "sweepAngle": 720})", 100, 100,
       {"", false}},
      {"pie at 90", R"({"type": "ellipse", "sweepAngle": 90})", 100, 100,
       {"M50 50L100 50A50 50 0 0 1 50 100Z", true}},
      {"pie at -90", R"({"type": "ellipse", "sweepAngle": -90})", 100, 100,
       {"M50 50L100 50A50 50 0 0 0 50 0Z", true}},
      {"270 sets the large-arc flag", R"({"type": "ellipse", "sweepAngle": 270})", 200, 100,
       {"M100 50L200 50A100 50 0 1 1 100 0Z", true}},
      {"ring", R"({"type": "ellipse", "innerRadius": 0.5})", 100, 100, {ring, true}},
      {"720 with a hole is the ring", R"({"type": "ellipse", "innerRadius": 0.5, "sweepAngle": 720})",
       100, 100, {ring, true}},
      {"-360 ring runs the other way", R"({"type": "ellipse", "innerRadius": 0.5, "sweepAngle": -360})",
       100, 100,
       {"M100 50A50 50 0 0 0 0 50A50 50 0 0 0 100 50ZM75 50A25 25 0 0 1 25 50A25 25 0 0 1 75 50Z",
        true}},
      {"band from -90 over 180",
       R"({"type": "ellipse", "innerRadius": 0.5, "startAngle": -90, "sweepAngle": 180})", 100, 100,
       {"M50 0A50 50 0 0 1 50 100L50 75A25 25 0 0 0 50 25Z", true}},
      {"sweep 0", R"({"type": "ellipse", "sweepAngle": 0})", 100, 100, {"", true}},
      {"a text sweep counts 0", R"({"type": "ellipse", "sweepAngle": "90"})", 100, 100, {"", true}},
      {"hole of 1", R"({"type": "ellipse", "innerRadius": 1})", 100, 100, {"", true}},
      {"hole above 1", R"({"type": "ellipse", "innerRadius": 1.5, "sweepAngle": 90})", 100, 100,
       {"", true}},
      {"no area", R"({"type": "ellipse", "sweepAngle": 90})", 100, 0, {"", true}},
      {"a rectangle is not a path", R"({"type": "rectangle", "sweepAngle": 90})", 100, 100, {"", false}},
  });
}

// Reads the values without a "type", since ellipseCut does not look at it; the filtering by type
// belongs to shapePath.
TEST(ShapePath, EllipseCutReadsTheKeys) {
  struct row {
    std::string node;
    ellipseCutValues want;
  };
  // Sweeps of 400 and -400 are held to a full turn and so do not count as cut, and a negative hole
  // becomes 0. The value true is not a number and reads as 0, which does count as cut. A start
  // angle alone changes nothing about an ellipse that is whole.
  for (const row& c : std::vector<row>{
           {R"({})", {0, 0, 360, false}},
           {R"({"innerRadius": -0.5, "startAngle": 30})", {0, 30, 360, false}},
           {R"({"sweepAngle": 400})", {0, 0, 360, false}},
           {R"({"sweepAngle": -400})", {0, 0, -360, false}},
           {R"({"sweepAngle": true})", {0, 0, 0, true}},
           {R"({"innerRadius": 0.25, "sweepAngle": 120.5})", {0.25, 0, 120.5, true}},
       }) {
    EXPECT_EQ(ellipseCut(parsed(c.node)), c.want) << c.node;
  }
}

// Tests the count on its own, where the exact number is easier to see than in path data.
TEST(ShapePath, PolygonSidesRoundHalfAwayFromZero) {
  struct row {
    std::string node;
    int want;
  };
  // The 4.5 row is the one that shows the rounding rule: rounding half to even would give 4. The
  // 2.5 row gives 3 either way, as the lower limit would raise a 2. The 1e300 row holds only while
  // the clamp comes before the conversion to int.
  for (const row& c : std::vector<row>{
           {R"({})", 3},
           {R"({"polygonCount": null})", 3},
           {R"({"polygonCount": 4.5})", 5},
           {R"({"polygonCount": 4.49})", 4},
           {R"({"polygonCount": 2.5})", 3},
           {R"({"polygonCount": -7})", 3},
           {R"({"polygonCount": 360.4})", 360},
           {R"({"polygonCount": 1e300})", 360},
       }) {
    EXPECT_EQ(polygonSides(parsed(c.node)), c.want) << c.node;
  }
}

// The node types path and boolean count without looking at their content; the shapes depend on
// shapePath.
TEST(ShapePath, DrawnAsPath) {
  struct row {
    std::string node;
    bool want;
  };
  // A sweep of 0 still answers true: the node must not fall back to a CSS box, which would paint
  // the whole ellipse.
  for (const row& c : std::vector<row>{
           {R"({"type": "path"})", true},
           {R"({"type": "boolean"})", true},
           {R"({"type": "polygon"})", true},
           {R"({"type": "ellipse", "sweepAngle": 0})", true},
           {R"({"type": "ellipse"})", false},
           {R"({"type": "rectangle"})", false},
           {R"({"type": "frame"})", false},
       }) {
    EXPECT_EQ(drawnAsPath(parsed(c.node), 10, 10), c.want) << c.node;
  }
}

// The zero vector has no direction and must come back as zeros instead of NaN.
TEST(ShapePath, UnitOfTheZeroVector) {
  EXPECT_EQ(unit(0, 0), (unitVector{0, 0, 0}));
  // Exact comparison works here because the length is exactly 5 and 3 / 5 rounds to the same
  // double as the literal 0.6.
  EXPECT_EQ(unit(3, -4), (unitVector{0.6, -0.8, 5}));
}

// Beside the paint and its definition, each row states which prefixes were requested, so an id
// wasted on a colour or on "none" would fail the test.
TEST(SvgPaint, FillValues) {
  struct row {
    std::string name, fill;
    std::string paint;
    std::vector<std::string> defs;
    std::vector<std::string> asked;
  };
  // Holds the fixed part of the expected pattern, leaving the three values that vary between the
  // image rows. The href must be given already escaped.
  auto pattern = [](std::string id, std::string href, std::string aspect) {
    return "<pattern id=\"" + id +
           "\" patternContentUnits=\"objectBoundingBox\" width=\"1\" height=\"1\"><image href=\"" +
           href + "\" width=\"1\" height=\"1\" preserveAspectRatio=\"" + aspect + "\"/></pattern>";
  };
  // The ampersand in the image URL must come out as &amp;, since it stands in an attribute. An
  // unloadable or non-text URL keeps the pattern and its id but leaves the href empty. The x
  // delimiter on one raw string is needed because its text contains a closing parenthesis followed
  // by a quote, which would end a plain one early.
  for (const row& c : std::vector<row>{
           {"colour", R"("#ff0000")", "#ff0000", {}, {}},
           {"text that is no colour paints nothing", R"("a\"b<")", "none", {}, {}},
           {"none stays none", R"("none")", "none", {}, {}},
           {"nothing", R"(null)", "none", {}, {}},
           {"hidden layer", R"({"color": "#000", "enabled": false})", "none", {}, {}},
           {"gradient",
            R"({"type": "gradient", "gradientType": "radial", "colors": [{"color": "#f00"}, {"color": "#00f"}]})",
            "url(#grad1)",
            {"<radialGradient id=\"grad1\"><stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\" "
             "stop-color=\"#00f\"/></radialGradient>"},
            {"grad"}},
           {"image without mode", R"({"type": "image", "url": "https://x.test/a.png?a=1&b=2"})",
            "url(#img1)", {pattern("img1", "https://x.test/a.png?a=1&amp;b=2", "xMidYMid slice")},
            {"img"}},
           {"cover", R"({"type": "image", "url": "a.png", "mode": "cover"})", "url(#img1)",
            {pattern("img1", "a.png", "xMidYMid slice")}, {"img"}},
           {"contain", R"({"type": "image", "url": "a.png", "mode": "contain"})", "url(#img1)",
            {pattern("img1", "a.png", "xMidYMid meet")}, {"img"}},
           {"stretch", R"({"type": "image", "url": "a.png", "mode": "stretch"})", "url(#img1)",
            {pattern("img1", "a.png", "none")}, {"img"}},
           {"unloadable URL", R"x({"type": "image", "url": "javascript:alert(1)"})x", "url(#img1)",
            {pattern("img1", "", "xMidYMid slice")}, {"img"}},
           {"image without URL", R"({"type": "image", "url": 5})", "url(#img1)",
            {pattern("img1", "", "xMidYMid slice")}, {"img"}},
       }) {
    // Must outlive the maker, whose lambda keeps a pointer to this object.
    ids made;
    const svgPaintValue got = svgPaint(parsed(c.fill), made.maker());
    EXPECT_EQ(got.paint, c.paint) << c.name;
    EXPECT_EQ(got.defs, c.defs) << c.name;
    EXPECT_EQ(made.asked, c.asked) << c.name;
  }
}

// Uses short made-up path data, as shapeMarkup copies d through and does not interpret it.
TEST(ShapeMarkup, PlacementFillAndInsideStroke) {
  struct row {
    std::string name, node;
    std::string d;
    double x, y;
    std::vector<std::string> defs;
    std::string body;
  };
  // One nonzero coordinate is enough for a translate, which then names both. Stroke widths 3 and
  // 1.5 come out doubled, as 6 and 3. A stroke of width 0 adds neither a path nor a clip
  // definition. In the gradient row the clip is clip2 because the number runs on across prefixes,
  // which also pins down the order of the two requests.
  for (const row& c : std::vector<row>{
           {"nothing to draw", R"({"fill": "#f00", "stroke": "#000"})", "", 5, 5, {}, ""},
           {"at the origin", R"({"fill": "#f00"})", "M0 0L1 1Z", 0, 0, {},
            "<path d=\"M0 0L1 1Z\" fill=\"#f00\"/>"},
           {"off the origin on one axis", R"({"fill": "#f00"})", "M0 0Z", 0, 2.5, {},
            "<path transform=\"translate(0 2.5)\" d=\"M0 0Z\" fill=\"#f00\"/>"},
           {"no fill", R"({})", "M0 0Z", 0, 0, {}, "<path d=\"M0 0Z\" fill=\"none\"/>"},
           {"stroke", R"({"fill": "#fff", "stroke": "#000", "strokeWidth": 3})", "M0 0Z", 10, 20,
            {"<clipPath id=\"clip1\"><path d=\"M0 0Z\"/></clipPath>"},
            "<path transform=\"translate(10 20)\" d=\"M0 0Z\" fill=\"#fff\"/>"
            "<path transform=\"translate(10 20)\" d=\"M0 0Z\" fill=\"none\" stroke=\"#000\" "
            "stroke-width=\"6\" clip-path=\"url(#clip1)\"/>"},
           {"gradient and stroke: the gradient defined first",
            R"({"fill": {"type": "gradient", "colors": [{"color": "#f00"}]}, "stroke": {"fill": "#0f0", "thickness": 1.5}})",
            "M0 0Z", 0, 0,
            {"<linearGradient id=\"grad1\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\" "
             "gradientTransform=\"rotate(0 .5 .5)\"><stop offset=\"0\" stop-color=\"#f00\"/>"
             "</linearGradient>",
             "<clipPath id=\"clip2\"><path d=\"M0 0Z\"/></clipPath>"},
            "<path d=\"M0 0Z\" fill=\"url(#grad1)\"/><path d=\"M0 0Z\" fill=\"none\" stroke=\"#0f0\" "
            "stroke-width=\"3\" clip-path=\"url(#clip2)\"/>"},
           {"no stroke width", R"({"fill": "#fff", "stroke": "#000", "strokeWidth": 0})", "M0 0Z", 0, 0,
            {}, "<path d=\"M0 0Z\" fill=\"#fff\"/>"},
       }) {
    ids made;
    const svgMarkup got = shapeMarkup(parsed(c.node), c.d, c.x, c.y, made.maker());
    EXPECT_EQ(got.defs, c.defs) << c.name;
    EXPECT_EQ(got.markup, c.body) << c.name;
  }
}

// Each row gives the declarations before and after, since order matters as much as content: other
// declarations keep their places and the filter is extended where it stands.
TEST(ShapeEffectDecls, ShadowsBecomeFilters) {
  struct row {
    std::string name, node;
    std::vector<decl> in, want;
    std::vector<std::string> warnings;
  };
  const std::string drop = R"({"type": "shadow", "offset": {"x": 2, "y": 4}, "blur": 8})";
  // The offsets pass unchanged, the blur of 8 is halved to 4px and the colour is the default for a
  // shadow that names none.
  const std::string dropped = "drop-shadow(2px 4px 4px rgba(0,0,0,0.25))";
  // The effect may be a single object or a list. Disabled shadows and effects of another type
  // leave no trace, and missing offsets or blur read as 0px. Spread warnings are counted per drop
  // shadow, whatever the sign, so 2 and -1 give two; the spread of 3 on an inner shadow gives
  // none, and two inner shadows share one warning. Names are quoted with their inner quotes
  // escaped.
  for (const row& c : std::vector<row>{
           {"filter extended in place", R"({"type": "polygon", "effect": )" + drop + "}",
            {{"box-shadow", "0 0 1px red"}, {"filter", "blur(2px)"}, {"color", "red"}},
            {{"filter", "blur(2px) " + dropped}, {"color", "red"}},
            {}},
           {"the last filter is extended",
            R"({"type": "polygon", "effect": [)" + drop + "]}",
            {{"filter", "a"}, {"filter", "b"}},
            {{"filter", "a"}, {"filter", "b " + dropped}},
            {}},
           {"appended without a filter",
            R"({"type": "path", "effect": [)" + drop +
                R"(, {"type": "shadow", "color": "#123", "offset": {"x": -1.5}, "enabled": true},
                    {"type": "shadow", "enabled": false, "blur": 3}, {"type": "blur", "radius": 4}]})",
            {{"opacity", "0.5"}, {"box-shadow", "x"}},
            {{"opacity", "0.5"}, {"filter", dropped + " drop-shadow(-1.5px 0px 0px #123)"}},
            {}},
           {"no shadows: box-shadow dropped all the same", R"({"type": "boolean"})",
            {{"box-shadow", "x"}, {"filter", "blur(1px)"}},
            {{"filter", "blur(1px)"}},
            {}},
           {"spread per shadow, inner shadows once",
            R"({"type": "polygon", "name": "Star \"1\"", "effect": [
                {"type": "shadow", "spread": 2}, {"type": "shadow", "spread": -1},
                {"type": "shadow", "shadowType": "inner", "spread": 3},
                {"type": "shadow", "shadowType": "inner"}]})",
            {},
            {{"filter", "drop-shadow(0px 0px 0px rgba(0,0,0,0.25)) drop-shadow(0px 0px 0px rgba(0,0,0,0.25))"}},
            {R"(polygon "Star \"1\"": shadow spread is not drawn on this shape)",
             R"(polygon "Star \"1\"": shadow spread is not drawn on this shape)",
             R"(polygon "Star \"1\"": inner shadows are not drawn on this shape)"}},
           {"inner shadows only", R"({"type": "ellipse", "effect": {"type": "shadow", "shadowType": "inner"}})",
            {{"box-shadow", "inset 0 0 1px red"}},
            {},
            {R"(ellipse "": inner shadows are not drawn on this shape)"}},
       }) {
    // The parameter is taken by value, so the row's input is copied and stays intact.
    const effectDecls got = shapeEffectDecls(parsed(c.node), c.in);
    EXPECT_EQ(got.decls, c.want) << c.name;
    EXPECT_EQ(got.warnings, c.warnings) << c.name;
  }
}

}  // namespace
}  // namespace vantle::execute
