/*
 * Checks which fills each walk reaches and which it leaves out, using urls as labels for the
 * fills. The rewriting and dropping tests compare the whole node as text afterwards, so an
 * unwanted change elsewhere in the node fails them too.
 */
#include "schema/fills.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

// VisitFills and FillTargets have the same signature, so a plain function pointer lets one helper
// record the visiting order of either.
std::vector<std::string> urlsOf(void (*walk)(const json::Value&, const FillFunc&),
                                const json::Value& v) {
  std::vector<std::string> urls;
  walk(v, [&](json::Value fill) { urls.push_back(fill.Get("url").AsString()); });
  return urls;
}

TEST(Fills, VisitFillsWalksNestedListsInOrder) {
  // Fills 2 and 3 lie one and two lists deeper and still come before 4; the string, the null and
  // the 7 are passed over.
  const json::Value v = JSON(R"([{"url":"1"},[{"url":"2"},[{"url":"3"}],"x",null],7,{"url":"4"}])");
  EXPECT_EQ(urlsOf(VisitFills, v), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(urlsOf(VisitFills, JSON(R"({"url":"only"})")), (std::vector<std::string>{"only"}));
  EXPECT_TRUE(urlsOf(VisitFills, JSON(R"("#fff")")).empty());
}

TEST(Fills, FillTargetsCoversOverridesButNotChildren) {
  // Of the eight fills here six are expected. "child" belongs to the node's own children, and "too
  // deep" lies one level below the children list of an override, where the walk ends.
  const json::Value node = JSON(R"({
    "fill":{"url":"fill"},
    "fills":[{"url":"fills1"},[{"url":"fills2"}]],
    "children":[{"fill":{"url":"child"}}],
    "descendants":{
      "a":{"fill":{"url":"override"},"children":[
         {"fills":[{"url":"replacement"}],"children":[{"fill":{"url":"too deep"}}]},
         3]},
      "b":"skip",
      "c":{"descendants":{"d":{"fill":{"url":"nested override"}}}}
    }})");
  std::vector<std::string> got = urlsOf(FillTargets, node);
  // The node's own fills come first and in order; overrides in no fixed order.
  ASSERT_GE(got.size(), 3u);
  // The size check before this keeps begin() + 3 inside the vector.
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3),
            (std::vector<std::string>{"fill", "fills1", "fills2"}));
  // Sorting removes the dependence on override order, while the exact comparison still catches a
  // missing, extra or repeated fill.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"fill", "fills1", "fills2", "nested override",
                                           "override", "replacement"}));
}

TEST(Fills, RewriteFillURLsReachesChildrenAndOverrides) {
  // Five fills carry the old url: a single object, a list entry, a grandchild, an override and a
  // child of an override. The url "other" and the opacity must come through unchanged.
  json::Value node = JSON(R"({
    "fill":{"url":"old"},
    "fills":[{"url":"other"},{"url":"old","opacity":0.5}],
    "children":[{"children":[{"fill":[{"url":"old"}]}]},"x"],
    "descendants":{"a":{"fill":{"url":"old"}},"b":{"children":[{"fill":{"url":"old"}}]}}
  })");
  RewriteFillURLs(node, "old", "new");
  EXPECT_EQ(Text(node), Text(JSON(R"({
    "fill":{"url":"new"},
    "fills":[{"url":"other"},{"url":"new","opacity":0.5}],
    "children":[{"children":[{"fill":[{"url":"new"}]}]},"x"],
    "descendants":{"a":{"fill":{"url":"new"}},"b":{"children":[{"fill":{"url":"new"}}]}}
  })")));
}

TEST(Fills, DropFillURL) {
  struct Case {
    const char* node;
    const char* want;
  };
  // Each case drops "p". In the last one the override "x" loses its only member but stays as an
  // empty object, since just the fill members are removed, not what held them.
  const Case cases[] = {
      // Every entry of "fills" matches: the member goes.
      {R"({"fills":[{"url":"p"},{"url":"p"}]})", R"({})"},
      // A fill object with another url stays; one with the url goes.
      {R"({"fill":{"url":"q"}})", R"({"fill":{"url":"q"}})"},
      {R"({"fill":{"url":"p"},"fills":{"url":"p"}})", R"({})"},
      // The rest of a list stays in order, nested lists untouched even when they match.
      {R"({"fills":[{"url":"a"},{"url":"p"},[{"url":"p"}],"#fff",{"url":"b"}]})",
       R"({"fills":[{"url":"a"},[{"url":"p"}],"#fff",{"url":"b"}]})"},
      // An empty list keeps nothing and goes too; other kinds stay.
      {R"({"fills":[],"fill":"#000"})", R"({"fill":"#000"})"},
      {R"({"fill":{"url":5}})", R"({"fill":{"url":5}})"},
      // Overrides are walked, children are not.
      {R"({"descendants":{"x":{"fill":{"url":"p"}},"y":"z"},"children":[{"fill":{"url":"p"}}]})",
       R"({"descendants":{"x":{},"y":"z"},"children":[{"fill":{"url":"p"}}]})"},
  };
  for (const Case& c : cases) {
    json::Value node = JSON(c.node);
    // The node is passed by value, yet the handle shares its object, so the removal shows in the
    // local node.
    DropFillURL(node, "p");
    EXPECT_EQ(Text(node), Text(JSON(c.want))) << c.node;
  }
}

TEST(Fills, IsPendingURL) {
  EXPECT_TRUE(IsPendingURL("vantle:pending-image-abcdefghij"));
  // The bare prefix already counts, as no id after it is required.
  EXPECT_TRUE(IsPendingURL("vantle:pending-image-"));
  // The prefix has to stand at the very start; further along in a path it does not count.
  EXPECT_FALSE(IsPendingURL("./doc-assets/vantle:pending-image-x.png"));
  EXPECT_FALSE(IsPendingURL("vantle:pending-imag"));
  EXPECT_FALSE(IsPendingURL(""));
}

}  // namespace
}  // namespace vantle::schema
