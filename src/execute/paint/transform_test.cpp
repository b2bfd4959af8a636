/*
 * Checks the transform texts and the turned box size against exact values. Each row of the first
 * table feeds one node to flips, cssTransform and svgTransform, so the three cannot drift apart
 * unnoticed.
 */
#include "execute/paint/transform.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"

namespace vantle::execute {
namespace {

using testing::parsed;

TEST(Transforms, RotationThenFlipsInCSSAndSVG) {
  struct row {
    std::string node;
    std::pair<double, double> flips;
    std::string css, svg;  // svg about the centre (50, 25)
  };
  // The rotation is written before the flip in both forms, and -12.345 appears with two decimals
  // as -12.35. The last row has a rotation in text and flips that are not booleans, and all of
  // them are ignored.
  for (const row& c : std::vector<row>{
           {R"({})", {1, 1}, "", ""},
           {R"({"rotation": 30})", {1, 1}, "rotate(30deg)", "rotate(30 50 25)"},
           {R"({"rotation": -12.345, "flipX": true})", {-1, 1},
            "rotate(-12.35deg) scale(-1, 1)",
            "rotate(-12.35 50 25) translate(50 25) scale(-1 1) translate(-50 -25)"},
           {R"({"flipY": true})", {1, -1}, "scale(1, -1)",
            "translate(50 25) scale(1 -1) translate(-50 -25)"},
           {R"({"rotation": 90, "flipX": true, "flipY": true})", {-1, -1},
            "rotate(90deg) scale(-1, -1)",
            "rotate(90 50 25) translate(50 25) scale(-1 -1) translate(-50 -25)"},
           {R"({"rotation": "45", "flipX": "true", "flipY": 1})", {1, 1}, "", ""},
       }) {
    const json::Value node = parsed(c.node);
    EXPECT_EQ(flips(node), c.flips) << c.node;
    EXPECT_EQ(cssTransform(node), c.css) << c.node;
    EXPECT_EQ(svgTransform(node, 50, 25), c.svg) << c.node;
  }
}

TEST(RotatedSize, TurnsTheBoxRoundedToSixDecimals) {
  struct row {
    std::string node;
    double w, h;
    std::pair<double, double> want;
  };
  // Sizes are compared exactly, which works only because of the rounding. A turn of -270 gives the
  // same box as 90, and at 45 degrees each side is 200 × 0.70710678, or 141.421356. Without a
  // rotation 10.2 passes through untouched.
  for (const row& c : std::vector<row>{
           {R"({"rotation": 90})", 100, 50, {50, 100}},
           {R"({"rotation": -270})", 100, 50, {50, 100}},
           {R"({"rotation": 180})", 100, 50, {100, 50}},
           {R"({"rotation": 45})", 100, 100, {141.421356, 141.421356}},
           {R"({"rotation": 0})", 10.2, 3, {10.2, 3}},
           {R"({})", 10.2, 3, {10.2, 3}},
       }) {
    EXPECT_EQ(rotatedSize(parsed(c.node), c.w, c.h), c.want) << c.node;
  }
}

}  // namespace
}  // namespace vantle::execute
