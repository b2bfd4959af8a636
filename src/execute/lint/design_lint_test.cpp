// The design lint's frame: colours, lists, the report of findings and the walk over a screen.
#include "execute/lint/design_lint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "execute/lint/lint_testing.h"

namespace vantle::execute {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Short forms double each digit, so #abc reads as aabbcc and #fff8 as ffffff88; without alpha
// digits the colour is opaque. Five or seven digits are refused, and every failure returns all
// zeros. Comparing doubles exactly works because both sides divide the same integers by 255.
TEST(ParseRGBA, HexForms) {
  struct Case {
    std::string_view in;
    rgba want;
    bool ok;
  };
  const Case cases[] = {
      {"#abc", {0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0, 1}, true},
      {"  #FF8000 ", {1, 0x80 / 255.0, 0, 1}, true},
      {"#00000080", {0, 0, 0, 128 / 255.0}, true},
      {"#fff8", {1, 1, 1, 0x88 / 255.0}, true},
      {"ff8000", {}, false},
      {"#ff800", {}, false},
      {"#ff80000", {}, false},
      {"red", {}, false},
      {"#ggg", {}, false},
      {"#", {}, false},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    auto [got, ok] = parseRGBA(c.in);
    EXPECT_EQ(ok, c.ok) << c.in;
    EXPECT_EQ(got, c.want) << c.in;
  }
}

// Counting covers the whole list before the cut at three, and the remainder counts distinct items,
// not occurrences: a, b, a, c, d leaves only d, so "and 1 more".
TEST(ListOf, DistinctItemsCountedAndCut) {
  struct Case {
    std::vector<std::string> items;
    std::string_view sep;
    std::string want;
  };
  const Case cases[] = {
      {{}, "; ", ""},
      {{"a"}, "; ", "a"},
      {{"a", "b", "a", "c", "d"}, "; ", "a (2\u00d7); b; c; and 1 more"},
      {{"x", "x", "x", "x"}, ", ", "x (4\u00d7)"},
      {{"a", "b", "c", "d", "e"}, ", ", "a, b, c, and 2 more"},
      {{"a", "b", "c"}, ", ", "a, b, c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listOf(c.items, c.sep), c.want) << c.want;
  }
}

// The bound is strict, and 10.5 is exact in binary, so a difference of exactly 0.5 is not near in
// either argument order.
TEST(Near, UnderHalfAPixel) {
  EXPECT_TRUE(near(10, 10.49));
  EXPECT_FALSE(near(10, 10.5));
  EXPECT_FALSE(near(10.5, 10));
}

// Each text carries its creation index and kind, so the expected lines show how sorting moved
// them: kinds 9, 0 give "f0 kind 9" and "f1 kind 0".
std::vector<lintFinding> findings(std::initializer_list<int> kinds) {
  std::vector<lintFinding> out;
  for (int k : kinds) out.push_back({k, fmt::format("f{} kind {}", out.size(), k)});
  return out;
}

// Exactly lintLimit findings need no summary line. Six give the singular "1 more design issue",
// eight give five texts plus a line counting 3.
TEST(LintLines, LimitAndSummary) {
  EXPECT_THAT(lintLines({}), IsEmpty());
  EXPECT_THAT(lintLines(findings({1, 1, 1, 1, 1})),
              ElementsAre("f0 kind 1", "f1 kind 1", "f2 kind 1", "f3 kind 1", "f4 kind 1"));
  EXPECT_THAT(lintLines(findings({1, 1, 1, 1, 1, 1})),
              ElementsAre("f0 kind 1", "f1 kind 1", "f2 kind 1", "f3 kind 1", "f4 kind 1",
                          "1 more design issue not shown; fix these and run again to see them"));
  const std::vector<std::string> eight = lintLines(findings({6, 6, 6, 6, 6, 6, 6, 6}));
  ASSERT_EQ(eight.size(), 6u);
  EXPECT_EQ(eight.back(), "3 more design issues not shown; fix these and run again to see them");
}

TEST(LintLines, OrderedByKindKeepingTheirOrder) {
  // Kinds 9, 0, 9 of one screen, then 0 of a later one.
  EXPECT_THAT(lintLines(findings({9, 0, 9, 0})),
              ElementsAre("f1 kind 0", "f3 kind 0", "f0 kind 9", "f2 kind 9"));
}

// Three children must be skipped for different reasons: a2 has zero width, the string is no
// object, and h is hidden and so has no box.
TEST(ScreenLint, DrawnAndWalk) {
  linttest::lintDoc d(R"([{"id":"S","type":"frame","layout":"none","width":300,"height":300,"children":[
      {"id":"a","type":"frame","layout":"none","width":100,"height":100,"children":[
        {"id":"a1","type":"rectangle","width":10,"height":10},
        {"id":"a2","type":"rectangle","width":0,"height":10}]},
      "not a node",
      {"id":"h","type":"rectangle","width":10,"height":10,"visible":false},
      {"id":"b","type":"rectangle","width":10,"height":10}]}])");
  // The struct keeps its box map by reference, so the map's owner has to outlive s.
  const screenLint s = d.screen("S");
  std::vector<std::string> seen;
  s.walk([&](const json::Value& child, const json::Value& parent) {
    seen.push_back(schema::NodeID(parent) + ">" + schema::NodeID(child));
  });
  // a1 comes before b because a node's subtree is finished before its next sibling is visited.
  EXPECT_THAT(seen, ElementsAre("S>a", "a>a1", "S>b"));
  // An id without a box gives a zero box, not an error.
  EXPECT_EQ(s.boxOf(doc::testing::JSON(R"({"id":"nowhere"})")), layout::Box{});
  EXPECT_EQ(s.name(), "frame S");
}

}  // namespace
}  // namespace vantle::execute
