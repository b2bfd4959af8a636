// Background removal and its outline steps.
#include "svgx/background.h"

#include <string>

#include <gtest/gtest.h>

namespace vantle::svgx {
namespace {

// Wraps the body in an svg element. If reading fails, the test is marked failed and continues with
// an empty Result instead of reading a value that is not there.
Result parse(const std::string& body, const std::string& viewBox = "0 0 100 100") {
  auto r = ParseDetailed("<svg viewBox=\"" + viewBox + "\">" + body + "</svg>");
  EXPECT_TRUE(r.has_value()) << body;
  return r ? *r : Result{};
}

TEST(DropBackground, RemovesTheLeadingShapesThatCoverTheCanvas) {
  // The body strings are joined in paint order, so full + dot has a background and dot + full does
  // not, although the same shape is in both.
  const std::string full = R"~(<rect width="100" height="100" fill="white"/>)~";
  const std::string dot = R"~(<circle cx="50" cy="50" r="5"/>)~";
  struct Case {
    const char* what;
    std::string body;
    int removed;
    // The default lets most cases leave the view box out; the zero-width and offset cases set
    // their own.
    std::string viewBox = "0 0 100 100";
  } cases[] = {
      {"one background", full + dot, 1},
      {"two backgrounds", full + full + dot, 2},
      {"only a background", full, 1},
      {"a small shape first", dot + full, 0},
      {"99 x 99 (98.01%)", R"~(<rect width="99" height="99"/>)~", 1},
      {"98 x 100 (exactly 98%)", R"~(<rect width="98" height="100"/>)~", 1},
      {"97 x 100", R"~(<rect width="97" height="100"/>)~", 0},
      {"overhang clipped", R"~(<rect x="-10" y="-10" width="120" height="120"/>)~", 1},
      {"half outside", R"~(<rect x="50" width="100" height="100"/>)~", 0},
      {"stroke only", R"~(<rect width="100" height="100" fill="none" stroke="#000" stroke-width="4"/>)~", 0},
      {"gradient fill",
       R"~(<defs><linearGradient id="g"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></linearGradient></defs>)~"
       R"~(<rect width="100" height="100" fill="url(#g)"/>)~",
       1},
      {"translucent fill", R"~(<rect width="100" height="100" fill="#00f" fill-opacity="0.1"/>)~", 1},
      {"inscribed circle", R"~(<circle cx="50" cy="50" r="50"/>)~", 0},
      {"scale(2)", R"~(<rect width="50" height="50" transform="scale(2)"/>)~", 1},
      {"two subpaths", R"~(<path d="M0 0H100V100H0Z M10 10H90V90H10Z" fill-rule="evenodd"/>)~", 0},
      {"unreadable transform", R"~(<rect width="100" height="100" transform="spin(3)"/>)~", 0},
      {"unreadable path data", R"~(<path d="M0 0 L100 0 L100 100 L0 100 Z X"/>)~", 0},
      {"zero-width view box", full, 0, "0 0 0 100"},
      {"rounded corners", R"~(<rect width="100" height="100" rx="6"/>)~", 1},
      {"rounded corners by a cubic path", R"~(<path d="M0 5 C0 0 0 0 5 0 H95 C100 0 100 0 100 5 V100 H0 Z"/>)~", 1},
      {"offset view box", R"~(<rect x="200" y="-50" width="100" height="100"/>)~", 1, "200 -50 100 100"},
  };
  // The areas behind some cases, against a threshold of 9800: 99 x 99 is 9801. Corners of radius 6
  // cost about (4 - 3.14) * 36 = 31, leaving some 9969. An inscribed circle has at most 7854. The
  // square under scale(2) covers only a quarter before its transform and everything after it.
  for (const Case& c : cases) {
    Result res = parse(c.body, c.viewBox);
    const size_t before = res.Nodes.size();
    // Taken before the call, because DropBackground changes res in place.
    const std::string last = before > 0 ? res.Nodes.back().Geometry : "";
    EXPECT_EQ(DropBackground(res), c.removed) << c.what;
    EXPECT_EQ(res.Nodes.size(), before - static_cast<size_t>(c.removed)) << c.what;
    // Shapes are removed from the front only, so whenever any remain, the last must still be the
    // same one.
    if (!res.Nodes.empty()) EXPECT_EQ(res.Nodes.back().Geometry, last) << c.what;
  }
}

TEST(DropBackground, OutlineSteps) {
  // A square half over the left edge keeps its inside half, crossings included.
  const std::vector<point> square = {{-5, 2}, {5, 2}, {5, 8}, {-5, 8}};
  // The first corner and its predecessor are both outside and add nothing. The edge to (5,2)
  // enters at (0,2), which therefore comes first, and the edge to (-5,8) leaves at (0,8). The
  // comparison below depends on this order.
  const std::vector<point> half = cropToBox(square, 0, 0, 10, 10);
  EXPECT_EQ(half, (std::vector<point>{{0, 2}, {5, 2}, {5, 8}, {0, 8}}));
  EXPECT_DOUBLE_EQ(polygonArea(half), 30);
  // The box starts at x = 20, right of the whole square, so the first pass already leaves nothing.
  EXPECT_TRUE(cropToBox(square, 20, 0, 10, 10).empty());
  EXPECT_TRUE(cropToBox({}, 0, 0, 10, 10).empty());
  // A triangle with one corner past the bottom loses that corner to two crossings.
  const std::vector<point> tri = cropToBox({{0, 0}, {10, 0}, {0, 20}}, 0, 0, 10, 10);
  // The cut at y = 10 meets the sides at (5,10) and (0,10). The full area of 100 loses the tip of
  // 5 * 10 / 2 = 25.
  EXPECT_DOUBLE_EQ(polygonArea(tri), 75);

  EXPECT_DOUBLE_EQ(polygonArea({}), 0);
  // Two points run out and back along one line, and the two terms of the sum cancel.
  EXPECT_DOUBLE_EQ(polygonArea({{0, 0}, {4, 0}}), 0);
  EXPECT_DOUBLE_EQ(polygonArea({{0, 0}, {0, 3}, {4, 0}}), 6);  // either winding

  // Four points take the unrolled cubic branch, the three of the quadratic below the general loop.
  // At t = 0.5 the heights 0, 10, 10, 0 become 5, 10, 5, then 7.5, 7.5, then 7.5. Halves like
  // these are exact in binary, so plain equality works.
  const std::vector<double> cubic = {0, 0, 0, 10, 10, 10, 10, 0};
  EXPECT_EQ(bezierAt(cubic, 0), (point{0, 0}));
  EXPECT_EQ(bezierAt(cubic, 1), (point{10, 0}));
  EXPECT_EQ(bezierAt(cubic, 0.5), (point{5, 7.5}));
  const std::vector<double> quad = {0, 0, 5, 10, 10, 0};
  EXPECT_EQ(bezierAt(quad, 0.5), (point{5, 5}));
  // A single control point goes through no round of interpolation, so t has no effect.
  EXPECT_EQ(bezierAt(std::vector<double>{3, 4}, 0.7), (point{3, 4}));
}

}  // namespace
}  // namespace vantle::svgx
