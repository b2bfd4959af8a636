#include "doc/serial.h"

#include <gtest/gtest.h>

#include "doc/doc_testing.h"

namespace vantle::doc {
namespace {

using testing::JSON;

TEST(Serial, FileFormIsTheIndentedCompactForm) {
  const json::Value tree = JSON(R"({"children":[{"id":"a","name":"x, {y}: [z] \"q\" \\","tags":[],
    "style":{},"n":[1,-2.5,1e21,true,null],"deep":{"e":[[]],"o":{"k":{}}}}],"empty":"","u":"\u2028<&>"})");
  const std::string compact = *CompactJSON(tree);
  EXPECT_EQ(IndentJSON(compact), *json::Write(tree, {.indent = true}));
  EXPECT_EQ(IndentJSON("{}"), "{}");
  EXPECT_EQ(IndentJSON(R"({"a":[1,{}]})"), "{\n  \"a\": [\n    1,\n    {}\n  ]\n}");
}

TEST(Serial, CompactFormSortsRecordsToo) {
  const json::Value record = json::Value::Record(
      {{"z", 1}, {"a", json::Value::Array({json::Value::Record({{"y", 1}, {"b", 2}})})}});
  EXPECT_EQ(*CompactJSON(record), R"({"a":[{"b":2,"y":1}],"z":1})");
  EXPECT_EQ(*CompactJSON(record), *CompactJSON(JSON(R"({"z":1,"a":[{"y":1,"b":2}]})")));
}

}  // namespace
}  // namespace vantle::doc
