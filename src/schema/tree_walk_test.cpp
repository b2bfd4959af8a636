/*
 * Records the calls WalkTree makes and compares them with the expected sequence, for two visitors
 * sharing one walk and for roots that give nothing to visit.
 */
#include "schema/tree_walk.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "json/parse.h"
#include "schema/node.h"

namespace vantle::schema {
namespace {

// Writes down what it is given: "+id@depth" on entry (with "*" when the node has a children
// list), "-id" on leaving.
class recorder : public NodeVisitor {
 public:
  void Enter(const json::Value& node, const json::Value* kids, int depth) override {
    log.push_back(fmt::format("+{}@{}{}", NodeID(node), depth, kids ? "*" : ""));
  }
  void Leave(const json::Value& node, int) override { log.push_back("-" + NodeID(node)); }
  std::vector<std::string> log;
};

TEST(WalkTree, EveryObjectInPreOrderToEveryVisitor) {
  // The 7 and "text" are not objects, so they leave no trace. "c" is logged without a star because
  // its children value is a string, which reaches Enter as a null kids.
  const Document d(*json::Parse(R"({"id":"root","children":[
    {"id":"a","children":[{"id":"b","children":[]},7,{"id":"c","children":"no list"}]},
    "text",
    {"id":"d"}]})"));
  recorder first, second;
  WalkTree(d, {&first, &second});
  const std::vector<std::string> want = {"+a@0*", "+b@1*", "-b", "+c@1", "-c", "-a", "+d@0", "-d"};
  EXPECT_EQ(first.log, want);
  EXPECT_EQ(second.log, want);

  // No children, children that are an object, and a root that is an array.
  for (const char* empty : {"{}", R"({"children":{"id":"x"}})", "[]"}) {
    recorder r;
    WalkTree(Document(*json::Parse(empty)), {&r});
    EXPECT_TRUE(r.log.empty()) << empty;
  }
}

}  // namespace
}  // namespace vantle::schema
