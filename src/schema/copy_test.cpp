/*
 * Pins down what copying a tree keeps and what it changes. Content is compared as JSON text and
 * independence by container identity, since equal text alone would not reveal a shared list.
 * Document::Clone and CopyMap turn records into generic objects and report failure through their
 * result, while deepCopyNode and deepCopyValue keep records and return a plain value.
 */
#include "schema/copy.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "schema/document.h"
#include "schema/tree_testing.h"

namespace vantle::schema {
namespace {

using testtree::JSON;
using testtree::Text;

// Every object and list of a and b is a different container (scalars are not compared).
void expectNoSharedContainers(const json::Value& a, const json::Value& b) {
  if (a.IsObject() || a.IsArray()) {
    EXPECT_FALSE(a.SameAs(b));
  }
  if (a.IsObject()) {
    // The walk follows a's shape and looks up each partner in b, so a member that only b has goes
    // unnoticed. Callers therefore compare the texts of both trees as well.
    for (const json::Member& m : a.Members()) expectNoSharedContainers(m.second, b.Get(m.first));
  } else if (a.IsArray()) {
    for (size_t i = 0; i < a.Size(); i++) expectNoSharedContainers(a.At(i), b.At(i));
  }
}

TEST(Clone, IsADeepCopyThatLeavesTheOriginalAlone) {
  const char* text = R"({"children":[{"id":"a","children":[{"id":"b","fills":[{"url":"x"}]}]},3,null],
    "format":"vantle","themes":{"mode":["light","dark"]},"variables":{}})";
  const Document d(JSON(text));
  auto c = d.Clone();
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_EQ(Text(c->Root), Text(d.Root));
  expectNoSharedContainers(d.Root, c->Root);

  // Both writes go through live handles into the copy: one to a fill two nodes deep, one to the
  // top list. A copy that shared either level would show the change in d.
  c->Find("b").node.Get("fills").At(0).Set("url", "y");
  c->Root.Get("children").Push(1);
  // The expected text comes from a fresh parse, which neither write can have reached.
  EXPECT_EQ(Text(d.Root), Text(JSON(text)));
}

TEST(Clone, MakesNumbersDoublesAndRecordsGenericObjects) {
  // Values as the script bridge builds them: C++ integers of several widths, a 32-bit float,
  // and typed records (members in declared order) in a list.
  json::Value node = json::Value::Object({
      {"id", "n"},
      {"count", int64_t{3}},
      {"small", int32_t{-7}},
      {"ratio", 1.5f},
      {"rows", json::Value::Array({
                   json::Value::Record({{"z", 1}, {"a", 2.5f}}),
                   json::Value::Record({{"nested", json::Value::Record({{"y", 1u}, {"x", 0}})}}),
               })},
  });
  // Objects are shared handles, so the document holds this very node; that is why looking at node
  // after the copy also tells whether Clone left its source alone.
  const Document d(json::Value::Object({{"children", json::Value::Array({node})}}));
  auto c = d.Clone();
  ASSERT_TRUE(c) << c.error().Text();
  const json::Value got = c->Find("n").node;

  for (const char* key : {"count", "small", "ratio"}) {
    EXPECT_EQ(got.Get(key).type(), json::Type::Number) << key;
  }
  EXPECT_EQ(got.Get("count").AsNumber(), 3.0);
  EXPECT_EQ(got.Get("small").AsNumber(), -7.0);
  // 1.5 and 2.5 are exact in a 32-bit float, so widening them to double loses nothing and exact
  // comparison holds.
  EXPECT_EQ(got.Get("ratio").AsNumber(), 1.5);

  const json::Value rows = got.Get("rows");
  ASSERT_EQ(rows.Size(), 2u);
  for (const json::Value& row : rows.Items()) {
    EXPECT_TRUE(row.IsObject());
    EXPECT_FALSE(row.IsRecord());
  }
  // The conversion has to reach a record held by another record, not just the entries of the list.
  EXPECT_FALSE(rows.At(1).Get("nested").IsRecord());
  // Generic objects write their members sorted, records in declared order.
  EXPECT_EQ(Text(rows), R"([{"a":2.5,"z":1},{"nested":{"x":0,"y":1}}])");
  EXPECT_TRUE(node.Get("rows").At(0).IsRecord());  // the original keeps its records
}

TEST(Clone, FailsOnARecordThatCannotBeWrittenAsJSON) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The NaN sits inside a record on purpose: the same number in a generic object is copied without
  // complaint, as the second half shows.
  const json::Value bad = json::Value::Object({
      {"children", json::Value::Array({json::Value::Record({{"id", "r"}, {"x", nan}})})},
  });
  auto c = Document(bad).Clone();
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(), "serialize document: json: unsupported value: NaN");

  // A plain number is kept as it is, as numbers are not re-read.
  auto kept = CopyMap(json::Value::Object({{"x", nan}}));
  ASSERT_TRUE(kept) << kept.error().Text();
  // NaN is unequal to itself, so an equality check would fail even on a faithful copy.
  EXPECT_TRUE(std::isnan(kept->Get("x").AsNumber()));
}

TEST(Clone, CopyMapOfNothingIsAnEmptyObject) {
  // Null, a number and a list all count as nothing to copy: the result is a success holding an
  // empty object, not an error.
  for (const json::Value& m : {json::Value(), json::Value(3), json::Value::Array()}) {
    auto c = CopyMap(m);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->IsObject());
    EXPECT_EQ(c->Size(), 0u);
  }
  // Null is a value here, so a null member or list entry survives the copy instead of being
  // dropped.
  auto withNull = CopyMap(JSON(R"({"a":null,"b":[null]})"));
  ASSERT_TRUE(withNull);
  EXPECT_EQ(Text(*withNull), R"({"a":null,"b":[null]})");

  // A record given to CopyMap itself comes back generic.
  auto fromRecord = CopyMap(json::Value::Record({{"b", 1}, {"a", 2}}));
  ASSERT_TRUE(fromRecord);
  EXPECT_FALSE(fromRecord->IsRecord());
  EXPECT_EQ(fromRecord->Keys(), (std::vector<std::string>{"a", "b"}));
}

TEST(Clone, DeepCopiesAreStructuralAndKeepRecords) {
  const json::Value node = json::Value::Object({
      {"kids", json::Value::Array({json::Value::Record({{"z", 1}, {"a", 2}})})},
      {"name", "n"},
  });
  const json::Value copy = deepCopyNode(node);
  EXPECT_EQ(Text(copy), Text(node));
  expectNoSharedContainers(node, copy);
  EXPECT_TRUE(copy.Get("kids").At(0).IsRecord());

  // deepCopyNode gives an object even for null or a list, whereas deepCopyValue below keeps the
  // kind it is given, list or string.
  EXPECT_EQ(Text(deepCopyNode(json::Value())), "{}");
  EXPECT_EQ(Text(deepCopyNode(json::Value::Array())), "{}");
  const json::Value list = JSON(R"([[1],{"a":[]}])");
  const json::Value listCopy = deepCopyValue(list);
  EXPECT_EQ(Text(listCopy), Text(list));
  expectNoSharedContainers(list, listCopy);
  EXPECT_EQ(deepCopyValue(json::Value("s")).AsString(), "s");
}

}  // namespace
}  // namespace vantle::schema
