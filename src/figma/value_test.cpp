#include "figma/value.h"

#include <gtest/gtest.h>

#include <vector>

#include "figma/figma_testing.h"

namespace vantle::figma {
namespace {

using testing::Dump;

Value sample() {
  std::vector<Value> items = {Value::Number(1), Value::String("two"), Value::Bytes(std::string_view("\x00\x03", 2))};
  std::vector<Value::Member> members;
  members.push_back({"list", Value::List(items)});
  members.push_back({"flag", Value::Bool(true)});
  members.push_back({"none", Value()});
  members.push_back({"empty", Value::List({})});
  return Value::Map(members);
}

TEST(Value, Accessors) {
  Value v = sample();
  EXPECT_EQ(Dump(v), "{list:[1,\"two\",bytes(0003)],flag:true,none:null,empty:[]}");
  EXPECT_EQ(v.Size(), 4u);
  ASSERT_NE(v.Find("list"), nullptr);
  EXPECT_EQ(v.Find("list")->Items()[1].AsString(), "two");
  EXPECT_EQ(v.Find("missing"), nullptr);
  // Reading a value as another type gives the empty answer.
  const Value& flag = *v.Find("flag");
  EXPECT_TRUE(flag.AsBool());
  EXPECT_EQ(flag.AsNumber(), 0);
  EXPECT_EQ(flag.AsString(), "");
  EXPECT_TRUE(flag.Items().empty());
  EXPECT_EQ(flag.Find("x"), nullptr);
  EXPECT_EQ(flag.Size(), 0u);
  EXPECT_EQ(v.Find("list")->Items()[2].AsString(), "");
  EXPECT_EQ(v.Find("list")->Items()[2].AsBytes().size(), 2u);
}

TEST(Value, CopyIsDeepAndMoveEmpties) {
  Value v = sample();
  Value copy = v;
  copy.Find("list")->Items()[0] = Value::Number(9);
  *copy.Find("flag") = Value::Bool(false);
  EXPECT_EQ(Dump(v), "{list:[1,\"two\",bytes(0003)],flag:true,none:null,empty:[]}");
  EXPECT_EQ(Dump(copy), "{list:[9,\"two\",bytes(0003)],flag:false,none:null,empty:[]}");

  Value moved = std::move(copy);
  EXPECT_TRUE(copy.IsNull());  // NOLINT(bugprone-use-after-move): moving leaves null
  EXPECT_EQ(moved.Find("list")->Items()[0].AsNumber(), 9);

  moved = v;
  EXPECT_EQ(Dump(moved), Dump(v));
  Value& self = moved;
  moved = self;
  EXPECT_EQ(Dump(moved), Dump(v));
  // A value moved into one of its own members.
  moved = std::move(*moved.Find("list"));
  EXPECT_EQ(Dump(moved), "[1,\"two\",bytes(0003)]");
}

TEST(Value, ArenaBlocks) {
  Value copy;
  {
    Arena arena;
    std::vector<Value> items = {Value::Number(1), Value::Number(2)};
    std::vector<Value::Member> members;
    members.push_back({"a", Value::List(items, &arena)});
    members.push_back({"b", Value::Map(2, &arena)});
    Value v = Value::Map(members, &arena);
    EXPECT_GT(arena.Size(), 0u);
    // A heap value placed inside an arena block is freed with it (the leak checker would see).
    *v.Find("b") = sample();
    // A big block takes a chunk of its own and leaves the current one in use.
    std::vector<Value> many(200000);
    Value big = Value::List(many, &arena);
    Value after = Value::Map(1, &arena);
    EXPECT_EQ(big.Size(), 200000u);
    EXPECT_EQ(after.Size(), 1u);
    // A copy lives on the heap and outlives the arena.
    copy = v;
  }
  EXPECT_EQ(Dump(copy), "{a:[1,2],b:{list:[1,\"two\",bytes(0003)],flag:true,none:null,empty:[]}}");
}

}  // namespace
}  // namespace vantle::figma
