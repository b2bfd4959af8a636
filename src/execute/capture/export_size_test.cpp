/*
 * Runs each row through both the rotation and the pixel count, so the turned size and its
 * rounded-up form are checked on the same node.
 */
#include "execute/capture/export_size.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "execute/paint/transform.h"

namespace vantle::execute {
namespace {

TEST(RotatedSize, TurnsTheBoxAndCountsPixelsRoundedUp) {
  struct row {
    std::string node;
    double w, h, scale;
    std::pair<double, double> size, pixels;
  };
  for (const row& c : std::vector<row>{
           {R"({"rotation": 45})", 100, 100, 1, {141.421356, 141.421356}, {142, 142}},
           {R"({"rotation": 90})", 200, 100, 1, {100, 200}, {100, 200}},
           {R"({})", 8000, 5000, 0.5, {8000, 5000}, {4000, 2500}},
           {R"({"rotation": 0})", 10.2, 3, 2, {10.2, 3}, {21, 6}},
           {R"({"rotation": -30})", 100, 0, 1, {86.60254, 50}, {87, 50}},
       }) {
    json::Value n = doc::testing::JSON(c.node);
    // The pairs are compared without a tolerance, so a turned size must come out as the very
    // decimals in the table, 141.421356 and not a longer fraction.
    EXPECT_EQ(rotatedSize(n, c.w, c.h), c.size) << c.node;
    EXPECT_EQ(exportPixels(n, c.w, c.h, c.scale), c.pixels) << c.node;
  }
}

}  // namespace
}  // namespace vantle::execute
