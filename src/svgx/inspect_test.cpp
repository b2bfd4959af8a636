// The steps of drawing inspection, and the bound on the hidden-shape check. The checks as a
// script sees them are tested through InsertSVG with the script API.
#include "svgx/inspect.h"

#include <cmath>
#include <numbers>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

namespace vantle::svgx {
namespace {

using Box = std::array<double, 4>;

TEST(Inspect, StrokeBoxByCapAndJoin) {
  const std::vector<std::vector<point>> line = {{{0, 0}, {10, 0}}};
  const std::vector<std::vector<point>> dot = {{{3, 3}}};
  const std::vector<std::vector<point>> diagonal = {{{0, 0}, {3, 4}}};
  const std::vector<std::vector<point>> square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
  struct Case {
    const char* what;
    const std::vector<std::vector<point>>* outlines;
    bool closed;
    const char *cap, *join;
    Box want;  // min x, min y, max x, max y
  } cases[] = {
      {"butt line", &line, false, "", "", {0, -1, 10, 1}},
      {"round cap", &line, false, "round", "", {-1, -1, 11, 1}},
      {"round join", &line, false, "butt", "round", {-1, -1, 11, 1}},
      {"square cap", &line, false, "square", "miter", {-1, -1, 11, 1}},
      {"square cap on a closed outline adds no ends", &line, true, "square", "", {0, -1, 10, 1}},
      {"square dot", &dot, false, "square", "", {2, 2, 4, 4}},
      {"butt dot", &dot, false, "", "", {3, 3, 3, 3}},
      {"butt diagonal", &diagonal, false, "", "", {-0.8, -0.6, 3.8, 4.6}},
      {"square diagonal", &diagonal, false, "square", "", {-1.4, -1.4, 4.4, 5.4}},
      {"closed square, miter corners not added", &square, true, "", "", {-1, -1, 11, 11}},
  };
  for (const Case& c : cases) {
    Box start = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const auto& o : *c.outlines) {
      for (const point& p : o) {
        start = {std::min(start[0], p.x), std::min(start[1], p.y), std::max(start[2], p.x), std::max(start[3], p.y)};
      }
    }
    const Box got = strokeBox(start, *c.outlines, {c.closed}, 1, c.cap, c.join);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-12) << c.what << " side " << k;
  }
}

TEST(Inspect, ViewBoxOvershootAndNumbers) {
  const Box vb = {0, 0, 100, 100};
  struct Case {
    Box box, viewBox;
    const char* want;
  } cases[] = {
      {{10, 10, 20, 20}, vb, ""},
      {{10, -0.5, 20, 20}, vb, ""},
      {{10, -0.51, 20, 20}, vb, "0.5 past the top of the viewBox"},
      {{10, -2.04, 20, 20}, vb, "2 past the top of the viewBox"},
      {{-3, 90, 110, 15.25}, vb, "5.3 past the bottom, 3 past the left, 7 past the right of the viewBox"},
      {{100, 0, 10, 10}, vb, "entirely outside the viewBox"},
      {{-10, 0, 10, 10}, vb, "entirely outside the viewBox"},
      {{0, 100.5, 10, 10}, vb, "entirely outside the viewBox"},
      {{0, -10, 10, 10}, vb, "entirely outside the viewBox"},
      {{-50, -50, 500, 500}, {0, 0, 0, 100}, ""},
      {{-5, 10, 10, 10}, {0, 0, 1000, 100}, ""},  // the tolerance follows the larger side
  };
  for (const Case& c : cases) EXPECT_EQ(pastViewBox(c.box, c.viewBox), c.want) << c.box[0] << "," << c.box[1];

  EXPECT_EQ(num(2.04), "2");
  EXPECT_EQ(num(0.25), "0.3");
  EXPECT_EQ(num(-0.25), "-0.3");
  EXPECT_EQ(num(-0.04), "0");
  EXPECT_EQ(num(1234.56), "1234.6");
  EXPECT_EQ(unionBox({0, 0, 1, 1}, {-2, 5, 1, 1}), (Box{-2, 0, 3, 6}));
}

TEST(Inspect, ReportTextListsTwelveParts) {
  Report r;
  EXPECT_EQ(r.String(), "");
  for (int i = 0; i < 12; ++i) r.Parts.push_back({"p" + std::to_string(i), {-0.04, 1.25, 10.06, 2}});
  EXPECT_TRUE(r.String().starts_with("p0 0,1.3 10.1x2; p1 ")) << r.String();
  EXPECT_TRUE(r.String().ends_with("; p11 0,1.3 10.1x2")) << r.String();
  r.Parts.push_back({"p12", {0, 0, 1, 1}});
  r.Parts.push_back({"p13", {0, 0, 1, 1}});
  EXPECT_TRUE(r.String().ends_with("; p11 0,1.3 10.1x2; and 2 more")) << r.String();
}

TEST(Inspect, MeasureAndCover) {
  PathNode cover;
  cover.Geometry = "M0 0 L100 0 L100 100 L0 100 Z";
  cover.Fill = json::Value("#000");
  shapeInfo big = measure(cover);
  ASSERT_TRUE(big.ok);
  EXPECT_TRUE(big.occluder);
  EXPECT_EQ(big.box, (Box{0, 0, 100, 100}));

  // A curve flattened in eight steps, through a transform; the stroke scales with the matrix.
  PathNode arc;
  arc.Geometry = "M0 0 Q5 10 10 0";
  arc.Transform = "translate(10 20) scale(2)";
  arc.Stroke = json::Value("#000");
  arc.StrokeWidth = 1;
  arc.LineJoin = "round";
  shapeInfo a = measure(arc);
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.outlines.size(), 1u);
  EXPECT_EQ(a.outlines[0].size(), 9u);
  EXPECT_EQ(a.outlines[0][4], (point{20, 30}));
  EXPECT_EQ(a.box, (Box{9, 19, 22, 12}));
  EXPECT_FALSE(a.occluder);  // fill is no colour text

  struct Case {
    const char* what;
    std::string geometry, fill, rule;
    double opacity;
    bool ok, occluder;
  } cases[] = {
      {"opaque", "M1 1 L9 1 L9 9 Z", "#abc", "", 1, true, true},
      {"evenodd", "M1 1 L9 1 L9 9 Z", "#abc", "evenodd", 1, true, false},
      {"translucent colour", "M1 1 L9 1 L9 9 Z", "#abc8", "", 1, true, false},
      {"opacity", "M1 1 L9 1 L9 9 Z", "#abc", "", 0.5, true, false},
      {"two subpaths", "M1 1 L9 1 L9 9 Z M2 2 L3 3 L2 3 Z", "#abc", "", 1, true, false},
      {"line after Z starts at the subpath start", "M1 1 L9 1 Z L9 9", "#abc", "", 1, true, false},
      {"unreadable path", "M0 0 L1", "#abc", "", 1, false, false},
      {"no point", "", "#abc", "", 1, false, false},
  };
  for (const Case& c : cases) {
    PathNode n;
    n.Geometry = c.geometry;
    n.Fill = json::Value(c.fill);
    n.FillRule = c.rule;
    n.Opacity = c.opacity;
    shapeInfo s = measure(n);
    EXPECT_EQ(s.ok, c.ok) << c.what;
    EXPECT_EQ(s.occluder, c.occluder) << c.what;
  }
  PathNode bad = cover;
  bad.Transform = "twist(2)";
  EXPECT_FALSE(measure(bad).ok);

  // Covering needs every point inside, not just the box: an L shape's notch lets a shape out.
  PathNode ell;
  ell.Geometry = "M0 0 L100 0 L100 40 L40 40 L40 100 L0 100 Z";
  ell.Fill = json::Value("#000");
  PathNode small, across;
  small.Geometry = "M5 5 L30 5 L30 30 Z";
  across.Geometry = "M5 5 L90 5 L5 90 Z";  // its corners are inside the box of the L, not all in the L
  EXPECT_TRUE(covers(measure(ell), measure(small)));
  EXPECT_FALSE(covers(measure(ell), measure(across)));
  EXPECT_TRUE(covers(big, measure(across)));
  EXPECT_FALSE(covers(measure(small), big));

  EXPECT_TRUE(inside({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {5, 5}));
  EXPECT_FALSE(inside({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {15, 5}));
  EXPECT_FALSE(inside({}, {0, 0}));
  EXPECT_DOUBLE_EQ(totalArea({{{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}}), 54);
}

// covers() tests points against an index of the cover's edges by height; it must agree with
// the plain crossing test, for an outline that turns once and for one that zigzags across its
// whole height (which gets fewer, fuller bands).
TEST(Inspect, CoverIndexAgreesWithThePlainCrossingTest) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<point> star, zigzag;
  for (int i = 0; i < 300; ++i) {
    const double a = 2 * std::numbers::pi * i / 300, r = 40 + 30 * unit(rng);
    star.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
  }
  for (int i = 0; i <= 200; ++i) zigzag.push_back({i * 0.5, i % 2 == 0 ? 0.0 : 100.0});
  zigzag.push_back({100, 100});
  zigzag.push_back({0, 100});
  for (const auto* poly : {&star, &zigzag}) {
    shapeInfo cover;
    cover.outlines = {*poly};
    cover.box = {-100, -100, 300, 300};
    int in = 0;
    for (int i = 0; i < 4000; ++i) {
      const point p = {unit(rng) * 120 - 10, unit(rng) * 120 - 10};
      shapeInfo dot;
      dot.outlines = {{p}};
      dot.box = {p.x, p.y, 0, 0};
      const bool want = inside(*poly, p);
      in += want;
      ASSERT_EQ(covers(cover, dot), want) << p.x << "," << p.y;
    }
    EXPECT_GT(in, 1000);  // both outlines hold a good share of the square
  }
}

// A square of half side s around (500, 500) with a notch of half width w cut into its top edge
// down to the centre, drawn as straight cubic segments: left, bottom and right sides first, the
// top edge and the notch last. An earlier square with a narrower notch lies inside every later
// one but for its own notch, which the later notch holds: the check meets that point only
// after most of the outline.
std::string notched(double s, double w, int segments) {
  const std::vector<point> corners = {{-s, -s}, {-s, s}, {s, s}, {s, -s}, {w, -s}, {w, 0}, {-w, 0}, {-w, -s}, {-s, -s}};
  std::string d = fmt::format("M{} {}", 500 + corners[0].x, 500 + corners[0].y);
  const int per = segments / 8;
  for (size_t c = 1; c < corners.size(); ++c) {
    const point a = corners[c - 1], b = corners[c];
    for (int k = 1; k <= per; ++k) {
      auto at = [&](double t) { return point{500 + a.x + (b.x - a.x) * t, 500 + a.y + (b.y - a.y) * t}; };
      const point p1 = at((k - 1 + 1.0 / 3) / per), p2 = at((k - 1 + 2.0 / 3) / per), p = at(double(k) / per);
      d += fmt::format(" C{} {} {} {} {} {}", p1.x, p1.y, p2.x, p2.y, p.x, p.y);
    }
  }
  return d + " Z";
}

Result notchedDrawing(int squares) {
  Result res;
  res.ViewBox = {0, 0, 1000, 1000};
  auto add = [&](std::string name, std::string d) {
    PathNode n;
    n.Name = std::move(name);
    n.Geometry = std::move(d);
    n.Fill = json::Value("#000000");
    res.Nodes.push_back(std::move(n));
  };
  // One shape that a later one truly hides, before the squares.
  add("Hidden", "M480 560 H520 V580 H480 Z");
  add("Lid", "M470 550 H530 V590 H470 Z");
  for (int i = 0; i < squares; ++i) add(fmt::format("Square {}", i), notched(100 + 0.05 * i, 1 + 0.05 * i, 256));
  return res;
}

TEST(Inspect, HiddenCheckStopsWithinItsBudget) {
  const std::string hidden = R"~("Hidden" is hidden under "Lid", which is drawn after it)~";
  // Few squares: every pair is tested to the end and the true finding is reported.
  EXPECT_THAT(Inspect(notchedDrawing(20)).Issues, ::testing::Contains(hidden));
  // 398 squares and the two shapes make 400, within the shape limit; testing every pair of
  // squares up to its notch would take over 500 million edge tests, so the check gives up and
  // reports nothing hidden rather than hold the caller.
  EXPECT_THAT(Inspect(notchedDrawing(398)).Issues, ::testing::Not(::testing::Contains(hidden)));
}

}  // namespace
}  // namespace vantle::svgx
