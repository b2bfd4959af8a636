/*
 * Checks which groups a set of touched ids selects and in what order, and how a vector follows a
 * node's flips and rotation.
 */
#include "execute/shapes/group_refit.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "schema/document.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// Touching x picks its ancestors c, b and a, of which the frame b is dropped by type; touching d
// picks d and y, and the rectangle y is dropped. The deeper c leads, while a and d share a depth
// and stay in document order.
TEST(RefitState, DeepestFirstWithParents) {
  schema::Document tree(doc::testing::JSON(R"({"children":[
      {"id":"a","type":"group","children":[
        {"id":"b","type":"frame","children":[
          {"id":"c","type":"boolean","children":[{"id":"x","type":"rectangle"}]}]}]},
      {"id":"d","type":"group","children":[{"id":"y","type":"rectangle"}]}]})"));
  const std::vector<std::string> touched = {"x", "d"};
  std::vector<std::string> got;
  for (const touchedGroup& t : groupsTouched(tree, touched)) {
    got.push_back(schema::NodeID(t.node) + "<" + (t.parent.IsNull() ? "root" : schema::NodeID(t.parent)));
  }
  EXPECT_THAT(got, ::testing::ElementsAre("c<b", "a<root", "d<root"));
}

// The "yes" case shows that a flip given as text doesn't mirror.
TEST(RefitState, TurnMirrorsThenRotates) {
  struct Case {
    std::string node;
    double x, y, wantX, wantY;
  } cases[] = {
      {R"({})", 3, 4, 3, 4},
      {R"({"flipX":true})", 3, 4, -3, 4},
      {R"({"flipY":true,"flipX":"yes"})", 3, 4, 3, -4},
      {R"({"rotation":90})", 3, 4, -4, 3},
      {R"({"rotation":90,"flipX":true})", 3, 4, -4, -3},
  };
  for (const Case& c : cases) {
    auto [x, y] = turn(doc::testing::JSON(c.node), c.x, c.y);
    // Compared with a tolerance because the cosine of 90 degrees comes out near 6e-17 rather than
    // 0.
    EXPECT_NEAR(x, c.wantX, 1e-12) << c.node;
    EXPECT_NEAR(y, c.wantY, 1e-12) << c.node;
  }
}

}  // namespace
}  // namespace vantle::execute
