/*
 * Checks strokeOf with one table of nodes and the complete stroke each should give. The rows move
 * from the colour source to the width source, and the later ones set both "stroke" and
 * "strokeWidth" to show which of the two decides.
 */
#include "execute/paint/stroke.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"

namespace vantle::execute {
namespace {

using testing::parsed;

TEST(StrokeOf, ReadsColourAndWidths) {
  struct row {
    std::string name, node;
    nodeStroke want;
  };
  // The default stroke, with no colour, zero widths and ok false. The comparison covers all three
  // fields, so a result without a stroke must not carry a leftover colour.
  const nodeStroke none{};
  // Zero means different things by place: thickness 0 falls back to 1, strokeWidth 0 gives no
  // stroke. Sides missing from an object, or not numbers in a list of four, become 0, so [1, 2,
  // "x", 4] reads as 1, 2, 0, 4. A list of two is ignored and thickness 5 stays.
  for (const row& c : std::vector<row>{
           {"no stroke", R"({})", none},
           {"colour string, width 1", R"({"stroke": "#f00"})", {"#f00", {1, 1, 1, 1}, true}},
           {"gradient takes its first stop",
            R"({"stroke": {"type": "gradient", "colors": [{"color": "#0f0"}, {"color": "#00f"}]}})",
            {"#0f0", {1, 1, 1, 1}, true}},
           {"image paint gives none", R"({"stroke": {"type": "image", "url": "a.png"}})", none},
           {"empty colour gives none", R"({"stroke": ""})", none},
           {"object with fill and thickness",
            R"({"stroke": {"fill": "#abc", "thickness": 3}})", {"#abc", {3, 3, 3, 3}, true}},
           {"thickness 0 means width 1", R"({"stroke": {"fill": "#abc", "thickness": 0}})",
            {"#abc", {1, 1, 1, 1}, true}},
           {"fill list of the stroke object", R"({"stroke": {"fill": ["#111", {"color": "#222", "enabled": false}]}})",
            {"#111", {1, 1, 1, 1}, true}},
           {"object without fill is the paint", R"({"stroke": {"color": "#def", "thickness": 2}})",
            {"#def", {2, 2, 2, 2}, true}},
           {"strokeWidth number replaces the width", R"({"stroke": "#f00", "strokeWidth": 4})",
            {"#f00", {4, 4, 4, 4}, true}},
           {"strokeWidth 0 removes the stroke", R"({"stroke": "#f00", "strokeWidth": 0})", none},
           {"strokeWidth object with only top", R"({"stroke": "#f00", "strokeWidth": {"top": 2}})",
            {"#f00", {2, 0, 0, 0}, true}},
           {"strokeWidth list of four", R"({"stroke": "#f00", "strokeWidth": [1, 2, "x", 4]})",
            {"#f00", {1, 2, 0, 4}, true}},
           {"strokeWidth list of another length keeps the width",
            R"({"stroke": {"fill": "#f00", "thickness": 5}, "strokeWidth": [1, 2]})",
            {"#f00", {5, 5, 5, 5}, true}},
           {"negative strokeWidth", R"({"stroke": "#f00", "strokeWidth": -1})", none},
       }) {
    EXPECT_EQ(strokeOf(parsed(c.node)), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vantle::execute
