#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "svgx/geometry.h"
#include "svgx/transform.h"

namespace vantle::svgx {
namespace {

std::string show(const std::vector<seg>& segs) {
  std::string out;
  for (const seg& s : segs) {
    if (!out.empty()) out += ' ';
    out += s.cmd;
    for (size_t i = 0; i < s.pts.size(); ++i) out += (i == 0 ? "" : " ") + coord(s.pts[i]);
  }
  return out;
}

TEST(ParsePath, Commands) {
  struct Case {
    std::string d, want;
  } cases[] = {
      {"", ""},
      {"  ,\n", ""},
      {"M0 0 10 10", "M0 0 L10 10"},
      {"m1 1 2 2", "M1 1 L3 3"},
      {"M1e1-.5", "M10 -0.5"},
      {"M1.5.5", "M1.5 0.5"},
      {"M10-5", "M10 -5"},
      {"M+1,+2", "M1 2"},
      {"M1 1 h5 v5 H0 V0 z", "M1 1 L6 1 L6 6 L0 6 L0 0 Z"},
      {"M1 1 l1 1 Z l1 1", "M1 1 L2 2 Z L2 2"},
      {"M0 0 m5 5 Z", "M0 0 M5 5 Z"},
      {"M0 0 C1 1 2 2 3 3 4 4 5 5 6 6", "M0 0 C1 1 2 2 3 3 C4 4 5 5 6 6"},
      {"M1 1 c1 0 2 0 2 1", "M1 1 C2 1 3 1 3 2"},
      {"M0 0 q1 1 2 0", "M0 0 Q1 1 2 0"},
      // S mirrors the last control point about the current point after C or S, else takes the
      // current point.
      {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", "M0 0 C0 10 10 10 10 0 C10 -10 20 -10 20 0"},
      {"M0 0 C0 10 10 10 10 0 S20 -10 20 0 s10 10 10 0",
       "M0 0 C0 10 10 10 10 0 C10 -10 20 -10 20 0 C20 10 30 10 30 0"},
      {"M0 0 L5 5 S10 0 20 0", "M0 0 L5 5 C5 5 10 0 20 0"},
      // T mirrors after Q or T, and its own control point is the next one's.
      {"M0 0 Q5 5 10 0 T20 0 T30 0", "M0 0 Q5 5 10 0 Q15 -5 20 0 Q25 5 30 0"},
      {"M0 0 T10 0", "M0 0 Q0 0 10 0"},
      {"M0 0 t10 0 t10 0", "M0 0 Q0 0 10 0 Q20 0 20 0"},
  };
  for (const Case& c : cases) {
    auto segs = parsePath(c.d);
    ASSERT_TRUE(segs.has_value()) << c.d << ": " << segs.error().Text();
    EXPECT_EQ(show(*segs), c.want) << c.d;
  }
}

TEST(ParsePath, ArcFlagsWithoutSeparators) {
  // Large-arc 0 and sweep 1, then the relative end point (5, 5).
  auto packed = parsePath("M0 0 a10 10 0 015 5");
  auto spaced = parsePath("M0 0 A10 10 0 0 1 5 5");
  ASSERT_TRUE(packed.has_value()) << packed.error().Text();
  ASSERT_TRUE(spaced.has_value());
  EXPECT_EQ(show(*packed), show(*spaced));
  ASSERT_EQ(packed->size(), 2u);
  EXPECT_EQ(packed->back().cmd, 'C');
  EXPECT_EQ(packed->back().pts[4], 5);
  EXPECT_EQ(packed->back().pts[5], 5);
}

TEST(ParsePath, Errors) {
  struct Case {
    std::string d, error;
  } cases[] = {
      {"10 10", R"~(path data must start with a command: "10 10")~"},
      {"M0 0 Z 5 5", R"~(number after Z in path data "M0 0 Z 5 5")~"},
      {"M0 0 X1", R"~(path data "M0 0 X1": expected a number at 5)~"},
      {"M0 0 L", R"~(path data "M0 0 L": expected a number at 6)~"},
      {"M1e 0", R"~(path data "M1e 0": invalid number "1e")~"},
      {"M1e999 0", R"~(path data "M1e999 0": number "1e999" out of range)~"},
      {"M0 0 A1 1 0 2 1 5 5", R"~(path data "M0 0 A1 1 0 2 1 5 5": expected an arc flag at 12)~"},
      {"M0 0 A1 1 0 0", R"~(path data "M0 0 A1 1 0 0": expected an arc flag at 13)~"},
  };
  for (const Case& c : cases) {
    auto segs = parsePath(c.d);
    ASSERT_FALSE(segs.has_value()) << c.d;
    EXPECT_EQ(segs.error().Text(), c.error);
  }
}

// The point at parameter t of a cubic segment that starts at (x0, y0).
std::pair<double, double> cubicAt(double x0, double y0, const seg& s, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * x0 + b * s.pts[0] + c * s.pts[2] + d * s.pts[4],
          a * y0 + b * s.pts[1] + c * s.pts[3] + d * s.pts[5]};
}

TEST(ParsePath, Arcs) {
  // Three quarters of a circle of radius 10 about (10, 10): three quarter-turn pieces whose
  // midpoints lie on the circle.
  auto three = parsePath("M10 0 A10 10 0 1 1 0 10");
  ASSERT_TRUE(three.has_value()) << three.error().Text();
  ASSERT_EQ(three->size(), 4u);
  double x = 10, y = 0;
  for (size_t i = 1; i < 4; ++i) {
    const seg& s = (*three)[i];
    ASSERT_EQ(s.cmd, 'C');
    auto [mx, my] = cubicAt(x, y, s, 0.5);
    EXPECT_NEAR(std::hypot(mx - 10, my - 10), 10, 0.01) << i;
    x = s.pts[4], y = s.pts[5];
  }
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 10);

  // A zero radius is a straight line.
  EXPECT_EQ(show(*parsePath("M0 0 A0 5 0 0 1 10 0")), "M0 0 L10 0");

  // Radii too small for the ends grow until they fit: a half circle of radius 5 through (5, 5).
  auto grown = parsePath("M0 0 A1 1 0 0 0 10 0");
  ASSERT_TRUE(grown.has_value());
  ASSERT_EQ(grown->size(), 3u);
  EXPECT_NEAR((*grown)[1].pts[4], 5, 1e-9);
  EXPECT_NEAR((*grown)[1].pts[5], 5, 1e-9);
  EXPECT_EQ((*grown)[2].pts[4], 10);
  EXPECT_EQ((*grown)[2].pts[5], 0);

  // An arc that ends where it starts adds nothing and leaves the current point.
  EXPECT_EQ(show(*parsePath("M3 4 A5 5 0 0 1 3 4 l1 1")), "M3 4 L4 5");
  // A quarter turn exactly is one piece.
  EXPECT_EQ(parsePath("M10 0 A10 10 0 0 1 0 10")->size(), 2u);
}

TEST(TransformPath, WritesAbsoluteRoundedData) {
  const Matrix move = *ParseTransform("translate(1,2)");
  struct Case {
    std::string d;
    Matrix m;
    std::string want;
  } cases[] = {
      {"m10 10 h5", move, "M11,12 L16,12"},
      {"M10 0 A10 10 0 0 1 0 10", identity, "M10,0 C10,5.523 5.523,10 0,10"},
      {"", move, ""},
      {"M0 0 Q1 1 2 0 Z", *ParseTransform("scale(2)"), "M0,0 Q2,2 4,0 Z"},
      {"M-0.0004 0.0004 L1.23456 0.5", identity, "M0,0 L1.235,0.5"},
      {"M0.0005 -0.0005", identity, "M0.001,-0.001"},
      {"M1e7 1e-7", identity, "M10000000,0"},
      {"M1 1", *ParseTransform("scale(-1)"), "M-1,-1"},
  };
  for (const Case& c : cases) {
    auto out = TransformPath(c.d, c.m);
    ASSERT_TRUE(out.has_value()) << c.d << ": " << out.error().Text();
    EXPECT_EQ(*out, c.want) << c.d;
  }
  auto bad = TransformPath("M0 0 L", identity);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), R"~(path data "M0 0 L": expected a number at 6)~");
}

TEST(TransformPath, RefusesCoordinatesOutOfRange) {
  for (const std::string d : {"M1e300 1e300", "m1e308 0 1e308 0"}) {
    auto out = TransformPath(d, *ParseTransform(d.starts_with("m") ? "" : "scale(1e300)"));
    ASSERT_FALSE(out.has_value()) << d;
    EXPECT_EQ(out.error().Text(), "path data \"" + d + "\": coordinate out of range");
  }
}

TEST(Coord, PlainShortestText) {
  struct Case {
    double v;
    std::string want;
  } cases[] = {
      {2, "2"},         {0.5, "0.5"},   {1.23456, "1.235"}, {-0.0004, "0"}, {-0.0, "0"},
      {0.0005, "0.001"}, {-2.5, "-2.5"}, {1e21, "1000000000000000000000"}, {1e-9, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(coord(c.v), c.want) << c.v;
  // Too large to scale by 1000, yet still printed in full.
  EXPECT_THAT(coord(1e306), ::testing::MatchesRegex("1[0-9]{306}"));
}

// coord prints integers of thousandths directly; it must give the text the plain rule gives:
// round to thousandths, then the shortest fixed form that reads back.
TEST(Coord, AgreesWithTheShortestFixedForm) {
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 11;
  };
  for (int i = 0; i < 200000; ++i) {
    const double unit = static_cast<double>(next()) / static_cast<double>(1ULL << 53);
    const double v = (unit - 0.5) * std::pow(10.0, static_cast<double>(next() % 20) - 6);
    double r = std::round(v * 1000) / 1000;
    if (r == 0) r = 0;
    char buf[400];
    auto end = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed).ptr;
    ASSERT_EQ(coord(v), std::string(buf, end)) << v;
  }
}

}  // namespace
}  // namespace vantle::svgx
