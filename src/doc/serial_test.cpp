#include "doc/serial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "json/write.h"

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

// Large trees are written and indented in pieces side by side; the bytes must be those of the
// one-piece writer, records sorted, and a failure the first one in document order.
TEST(Serial, PiecewiseFormsEqualTheWholeForms) {
  json::Value pages = json::Value::Array();
  for (int p = 0; p < 4; ++p) {
    json::Value frames = json::Value::Array();
    for (int f = 0; f < 600; ++f) {
      json::Value kids = json::Value::Array({json::Value::Record(
          {{"z", f}, {"id", fmt::format("t{}-{}", p, f)}, {"text", "a \"q\" <b>, [c]: {d}"}})});
      frames.Push(json::Value::Object({{"id", fmt::format("f{}-{}", p, f)}, {"type", "frame"},
                                       {"x", f * 1.5}, {"children", kids}, {"tags", json::Value::Array()}}));
    }
    frames.Push(json::Value::Object());
    pages.Push(json::Value::Object({{"id", fmt::format("p{}", p)}, {"type", "page"}, {"children", frames}}));
  }
  json::Value root = json::Value::Object({{"a", 1}, {"children", pages}, {"z", json::Value::Object()}});
  auto cut = SerialForms(root);
  ASSERT_TRUE(cut.has_value());
  EXPECT_GT(cut->bytes.size(), 256u * 1024);
  const std::string whole = *json::Write(JSON(*json::Write(root)));  // records sorted by a reparse
  EXPECT_EQ(cut->bytes, whole);
  const std::string fileForm = *json::Write(JSON(whole), {.indent = true});
  EXPECT_EQ(IndentJSON(cut->bytes), fileForm);
  EXPECT_TRUE(cut->fileParts.empty());
  // The file form made piece by piece beside the compact one joins to the same bytes.
  auto both = SerialForms(root, /*withFileForm=*/true);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->bytes, whole);
  EXPECT_GT(both->fileParts.size(), 100u);
  std::string joined;
  for (const std::string& part : both->fileParts) joined += part;
  EXPECT_EQ(joined, fileForm);

  // Two failures: the one inside the first page comes first, before the root's own member.
  root.Set("y", std::nan(""));
  json::Value firstPage = pages.Items()[0].Get("children");
  firstPage.Items()[5].Set("w", -std::numeric_limits<double>::infinity());
  auto bad = SerialForms(root);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "json: unsupported value: -Inf");
}

}  // namespace
}  // namespace vantle::doc
