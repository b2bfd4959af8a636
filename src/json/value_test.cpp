/*
 * Exercises Value through its public interface with GoogleTest: scalar reads, sharing and cloning,
 * reference counts, key order, equality and the pristine flag. Each test builds its own trees, and
 * most then look at them through a second handle, since sharing and ownership mistakes show there
 * rather than in the handle that was changed. The flag tests use the Marked fixture, which keeps a
 * handle on each container of one small tree. The reassignment test pairs heldValue, which makes
 * one value per kind, with a lambda that reads the payload back. Two tests start threads and join
 * them before looking at the result.
 */
#include "json/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantle::json {
namespace {

TEST(Value, ScalarsAndZeroValuesOfTheWrongType) {
  EXPECT_TRUE(Value().IsNull());
  EXPECT_TRUE(Value(nullptr).IsNull());
  EXPECT_TRUE(Value(true).AsBool());
  EXPECT_FALSE(Value(false).AsBool());
  EXPECT_EQ(Value(42).type(), Type::Number);
  EXPECT_EQ(Value(42u).AsNumber(), 42.0);
  // 2 to the 40th is 1099511627776, well under 2 to the 53rd, so the conversion to double loses
  // nothing.
  EXPECT_EQ(Value(int64_t{1} << 40).AsNumber(), 1099511627776.0);
  EXPECT_EQ(Value(2.5f).AsNumber(), 2.5);
  EXPECT_EQ(Value("abc").AsString(), "abc");
  // The explicit length keeps the byte after the embedded NUL; building from a plain C string
  // would stop at "x".
  EXPECT_EQ(Value(std::string_view("x\0y", 3)).AsString(), std::string("x\0y", 3));

  // Accessors of another type give the zero value; container reads find nothing.
  const Value n(1);
  EXPECT_EQ(n.AsString(), "");
  EXPECT_FALSE(n.AsBool());  // a number is not a bool, even a non-zero one
  EXPECT_EQ(Value("1").AsNumber(), 0);
  EXPECT_EQ(n.Size(), 0u);
  EXPECT_EQ(n.Find("a"), nullptr);
  EXPECT_TRUE(n.Members().empty());
  EXPECT_TRUE(n.Items().empty());
  EXPECT_TRUE(n.At(0).IsNull());
  EXPECT_EQ(n.Identity(), nullptr);
  EXPECT_EQ(Value("s").Identity(), nullptr);
}

// A tree {"a":{"b":[{"c":1}]},"d":[1,2]} with handles on each of its containers.
struct Marked {
  // The order of declaration matters: members are initialized top to bottom, and each handle below
  // is read out of one declared before it.
  Value root = Value::Object({{"a", Value::Object({{"b", Value::Array({Value::Object({{"c", 1}})})}})},
                              {"d", Value::Array({1, 2})}});
  Value a = root.Get("a");
  Value b = a.Get("b");
  Value c = b.At(0);
  Value d = root.Get("d");
  // Marking comes last, once the tree is complete. Get and At are const, so fetching the handles
  // would not have cleared a flag anyway.
  Marked() { root.MarkPristine(); }
  // Listed as root, a, b, c, d, the order the expectations in the case table use. Pristine() is
  // const, so asking changes nothing.
  std::vector<bool> flags() const {
    return {root.Pristine(), a.Pristine(), b.Pristine(), c.Pristine(), d.Pristine()};
  }
};

TEST(Value, EveryChangingAccessClearsTheFlagOfItsOwnContainerOnly) {
  struct Case {
    const char* name;
    std::function<void(Marked&)> touch;
    std::vector<bool> pristine;  // root, a, b, c, d afterwards
    // Names the Marked handle that the touch goes through; it stays null for the row of const
    // reads, where no flag should be lost.
    Value Marked::*touched = nullptr;
  };
  // Pristine() answers for a whole subtree, so a touch also shows in the containers above it.
  // Touching c turns c, b, a and root false, while d, on another branch, stays true. Touching a
  // leaves b and c true, because they lie below it.
  const std::vector<Case> cases = {
      {"Set", [](Marked& m) { m.c.Set("c", 2); }, {false, false, false, false, true}, &Marked::c},
      {"Set of the same value", [](Marked& m) { m.c.Set("c", 1); }, {false, false, false, false, true}, &Marked::c},
      {"Erase", [](Marked& m) { m.a.Erase("b"); }, {false, false, true, true, true}, &Marked::a},
      {"Erase of a missing key", [](Marked& m) { m.a.Erase("zz"); }, {false, false, true, true, true}, &Marked::a},
      {"non-const Find", [](Marked& m) { *m.c.Find("c") = 3; }, {false, false, false, false, true}, &Marked::c},
      {"non-const Find that misses", [](Marked& m) { (void)m.root.Find("zz"); },
       {false, true, true, true, true}, &Marked::root},
      {"non-const Members", [](Marked& m) { m.c.Members()[0].second = 4; },
       {false, false, false, false, true}, &Marked::c},
      {"non-const Items", [](Marked& m) { m.d.Items()[0] = 9; }, {false, true, true, true, false}, &Marked::d},
      {"Push", [](Marked& m) { m.b.Push(5); }, {false, false, false, true, true}, &Marked::b},
      {"const reads", [](Marked& m) {
         // A const reference is needed here: Find on the non-const m.root would pick the mutable
         // overload and clear the flag. The std::as_const calls below serve the same purpose for
         // Members and Items.
         const Value& r = m.root;
         (void)r.Find("a");
         (void)r.Get("d").At(1);
         (void)std::as_const(m.c).Members();
         (void)std::as_const(m.d).Items();
         (void)r.Keys();
         (void)(r == r.Clone());
         (void)r.Clone();
       },
       {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    // A fresh tree for each row, so flags cleared by one touch cannot leak into the next.
    Marked m;
    ASSERT_EQ(m.flags(), (std::vector<bool>{true, true, true, true, true})) << c.name;
    c.touch(m);
    EXPECT_EQ(m.flags(), c.pristine) << c.name;
    // Only the touched container lost its flag: marking it alone again brings back the tree.
    if (c.touched != nullptr) (m.*c.touched).MarkPristine();
    // Had the touch also cleared the flag of a container above, re-marking the touched one would
    // not restore it and root would still report false.
    EXPECT_TRUE(m.root.Pristine()) << c.name;
  }
}

TEST(Value, PristineOnlyOnceMarkedAndSeenFromAnyDepth) {
  Value fresh = Value::Object({{"x", Value::Array({Value::Object()})}});
  EXPECT_FALSE(fresh.Pristine());
  EXPECT_TRUE(Value(1).Pristine());
  EXPECT_TRUE(Value("s").Pristine());
  EXPECT_TRUE(Value().Pristine());
  fresh.MarkPristine();
  EXPECT_TRUE(fresh.Pristine());
  // Copies are new containers, handles share the flag.
  EXPECT_FALSE(fresh.Clone().Pristine());
  EXPECT_TRUE(Value(fresh).Pristine());
  // The new object starts unmarked even though the array under x is shared and still marked. Since
  // fresh is not const, this call also picks the mutable Members() and clears fresh's own flag.
  EXPECT_FALSE(Value::Object(fresh.Members()).Pristine());

  // A flag cleared deep down shows at every level above, in one tree or several checked at once.
  Value deep = fresh.Get("x").At(0);
  deep.Set("y", 1);
  EXPECT_FALSE(fresh.Pristine());
  // The array under x was not accessed mutably itself; its false comes from the object below it.
  EXPECT_FALSE(fresh.Get("x").Pristine());
  Value other = Value::Array({Value::Array({Value::Array()})});
  other.MarkPristine();
  const Value one(1);
  // The roots overlap on purpose: deep also lies inside fresh. The scalar has no flag and counts
  // as pristine.
  const Value* roots[] = {&fresh, &other, &one, &deep};
  EXPECT_EQ(Value::PristineEach(roots), (std::vector<bool>{false, true, true, false}));
  Value::MarkPristineEach(roots);
  EXPECT_EQ(Value::PristineEach(roots), (std::vector<bool>{true, true, true, true}));
  // Reading on several threads through changing handles only clears (no race for sanitizers).
  other.MarkPristine();
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    // Each thread owns a handle to the same array, and mutable makes the captured handle
    // non-const, so Items() picks the overload that clears the flag.
    readers.emplace_back([other]() mutable { (void)other.Items(); });
  }
  for (auto& t : readers) t.join();
  EXPECT_FALSE(other.Pristine());
  // Items() on the outer array clears that array's flag alone; the inner one keeps its own.
  EXPECT_TRUE(other.At(0).Pristine());
}

TEST(Value, StringListOnlyForListsOfStrings) {
  EXPECT_EQ(StringList(Value::Array({"a", "", "b"})), (std::vector<std::string>{"a", "", "b"}));
  // An empty array gives an empty list, which is distinct from the nullopt returned for a value
  // that is not a list of strings.
  EXPECT_EQ(StringList(Value::Array()), std::vector<std::string>{});
  EXPECT_EQ(StringList(Value::Array({"a", 1})), std::nullopt);
  EXPECT_EQ(StringList(Value("a")), std::nullopt);
  EXPECT_EQ(StringList(Value::Object()), std::nullopt);
}

TEST(Value, WritesToTheWrongTypeDoNothing) {
  Value n(7);
  n.Set("a", 1);
  n.Push(1);
  // The mutable accessors return a reference even on a number, so these writes land in a scratch
  // vector. The checks below ask again and must find it empty, or one caller's leftovers would
  // reach the next.
  n.Members().emplace_back("leak", 1);
  n.Items().push_back(2);
  EXPECT_EQ(n, Value(7));
  EXPECT_TRUE(n.Members().empty());
  EXPECT_TRUE(std::as_const(n).Members().empty());
  EXPECT_TRUE(n.Items().empty());
  EXPECT_FALSE(n.Erase("a"));

  Value arr = Value::Array();
  arr.Set("a", 1);
  EXPECT_EQ(arr.Size(), 0u);
  Value obj = Value::Object();
  obj.Push(1);
  EXPECT_EQ(obj.Size(), 0u);
}

TEST(Value, CopiesShareContainersAndCloneDoesNot) {
  Value doc = Value::Object();
  Value children = Value::Array();
  Value frame = Value::Object();
  frame.Set("id", "f1");
  children.Push(frame);
  doc.Set("children", children);

  // A change through any handle is seen through every other.
  Value alias = doc;
  // Get and At return temporary handles, but they point at the live containers, so Set on the last
  // one changes the frame inside doc.
  alias.Get("children").At(0).Set("name", "Frame");
  EXPECT_EQ(doc.Find("children")->Items()[0].Get("name").AsString(), "Frame");
  EXPECT_TRUE(alias.SameAs(doc));
  EXPECT_EQ(children.Identity(), doc.Get("children").Identity());
  EXPECT_TRUE(frame.SameAs(children.At(0)));

  Value copy = doc.Clone();
  EXPECT_EQ(copy, doc);
  EXPECT_FALSE(copy.SameAs(doc));
  EXPECT_FALSE(copy.Get("children").SameAs(children));
  EXPECT_FALSE(copy.Get("children").At(0).SameAs(frame));

  // Changes at every depth of the clone leave the original alone, and the other way round.
  copy.Get("children").At(0).Set("name", "Other");
  copy.Get("children").Push(1);
  copy.Set("extra", true);
  frame.Set("id", "changed");
  // The frame keeps the name set through alias, not the clone's "Other", and the clone keeps the
  // id "f1" from before the change to frame. The original list still has one child although the
  // clone's list now has two.
  EXPECT_EQ(frame.Get("name").AsString(), "Frame");
  EXPECT_EQ(copy.Get("children").At(0).Get("id").AsString(), "f1");
  EXPECT_EQ(children.Size(), 1u);
  EXPECT_FALSE(doc.Has("extra"));

  // Kinds survive the clone.
  Value rec = Value::Record();
  // Keys go in out of byte order, so a clone that turned into a generic object would list "a"
  // before "z".
  rec.Set("z", 1);
  rec.Set("a", 2);
  EXPECT_TRUE(rec.Clone().IsRecord());
  EXPECT_EQ(rec.Clone().Keys(), (std::vector<std::string>{"z", "a"}));
}

TEST(Value, AssignmentAndMoveKeepCountsRight) {
  Value a = Value::Array();
  a.Push("x");
  Value b = a;
  // Assignment copies the source before it releases the old payload, so the count goes up before
  // it comes down and cannot reach zero in between.
  b = b;  // self-assignment keeps the container alive
  EXPECT_EQ(b.At(0).AsString(), "x");
  Value c = std::move(b);
  // Moving from a handle to a heap block resets it to null, so reading b here is well defined.
  EXPECT_TRUE(b.IsNull());
  EXPECT_TRUE(c.SameAs(a));
  a = Value(1);
  EXPECT_EQ(c.At(0).AsString(), "x");  // still held by c
  // c is the array's last handle by now. At(0) returns its own reference to the string, and
  // assignment swaps that in before the old array is released, so the string outlives the array
  // that held it.
  c = c.At(0);                         // replace a container by its own element
  EXPECT_EQ(c.AsString(), "x");
}

// Made out of line so the compiler sees only the optional it gets back, as callers of a
// function returning one do.
[[gnu::noinline]] std::optional<Value> heldValue(int kind) {
  switch (kind) {
    case 0:
      return Value();
    case 1:
      return Value(2.5);
    case 2:
      return Value("text");
    case 3:
      return Value::Object({{"k", 1}});
    default:
      return Value::Array({Value(true)});
  }
}

TEST(Value, ReassigningAFilledOptionalKeepsCountsRight) {
  // Moving one value into an optional that already holds another once released the wrong
  // block at -O2 (the new value's payload instead of the old one's).
  const std::vector<std::string> want = {"null", "2.5", "text", "object", "array"};
  // Reads the contents as well as the type, so a handle that has the right tag but the wrong block
  // is noticed.
  auto describe = [](const Value& v) -> std::string {
    if (v.IsNull()) return "null";
    if (v.IsNumber()) return v.AsNumber() == 2.5 ? "2.5" : "number";
    if (v.IsString()) return v.AsString();
    if (v.IsObject()) return v.Get("k").AsNumber() == 1 ? "object" : "bad object";
    return v.At(0).AsBool() ? "array" : "bad array";
  };
  for (int from = 0; from < 5; ++from) {
    // All 25 pairs are tried, same kind to same kind included, since inline payloads and heap
    // blocks are released differently.
    for (int to = 0; to < 5; ++to) {
      SCOPED_TRACE(want[from] + " -> " + want[to]);
      std::optional<Value> held = heldValue(from);
      const Value other = *held;  // a second handle on the old block
      // The optional is already filled, so this runs Value's move assignment instead of
      // constructing a new Value. The old block must lose exactly one reference, leaving it alive
      // through other.
      held = heldValue(to);
      EXPECT_EQ(describe(*held), want[to]);
      EXPECT_EQ(describe(other), want[from]);
      Value copy = *held;
      held = std::nullopt;
      EXPECT_EQ(describe(copy), want[to]);
    }
  }
}

TEST(Value, GenericObjectsKeepKeysSortedByBytesAndLastSetWins) {
  Value o = Value::Object();
  // Nine sets but eight distinct keys, because "b" comes twice.
  for (const char* k : {"m", "b", "z", "a", "B", "é", "aa", "", "b"}) o.Set(k, k);
  o.Set("a", 99);
  EXPECT_FALSE(o.IsRecord());
  // The empty key sorts first, and uppercase "B" (0x42) comes before "a" (0x61). In UTF-8 "é"
  // starts with 0xC3, above "z" (0x7A), so it comes last as long as bytes compare as unsigned.
  EXPECT_EQ(o.Keys(), (std::vector<std::string>{"", "B", "a", "aa", "b", "m", "z", "é"}));
  EXPECT_EQ(o.Get("a"), Value(99));
  EXPECT_EQ(o.Get("é").AsString(), "é");
  EXPECT_TRUE(o.Has(""));
  EXPECT_FALSE(o.Has("c"));
  EXPECT_TRUE(o.Get("c").IsNull());

  // Sorted appends (the order the writer emits) and inserts in the middle agree.
  Value inOrder = Value::Object();
  // Each key sorts after those already present, so this takes the append path, whereas the loop
  // above also inserts in the middle.
  for (const char* k : {"", "B", "a", "aa", "b", "m", "z", "é"}) inOrder.Set(k, 0);
  EXPECT_EQ(inOrder.Keys(), o.Keys());

  EXPECT_TRUE(o.Erase("m"));
  EXPECT_FALSE(o.Erase("m"));
  EXPECT_EQ(o.Size(), 7u);
  *o.Find("z") = Value("changed in place");
  EXPECT_EQ(o.Get("z").AsString(), "changed in place");
}

TEST(Value, BuildingFromMembersSortsAndDropsEarlierDuplicates) {
  // Five members shrink to three: "a" keeps 5 and "b" keeps 3, the last value given for each.
  Value o = Value::Object({{"b", 1}, {"a", 2}, {"b", 3}, {"c", 4}, {"a", 5}});
  EXPECT_EQ(o.Keys(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(o.Get("a"), Value(5));
  EXPECT_EQ(o.Get("b"), Value(3));

  // In a record "b" takes the later value 3 but stays in its first place, ahead of "a".
  Value r = Value::Record({{"b", 1}, {"a", 2}, {"b", 3}});
  EXPECT_TRUE(r.IsRecord());
  EXPECT_EQ(r.Keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(r.Get("b"), Value(3));
}

TEST(Value, RecordsKeepInsertionOrder) {
  Value r = Value::Record();
  r.Set("type", "frame");
  r.Set("id", "x");
  r.Set("children", Value::Array());
  r.Set("id", "y");  // replacing keeps the place
  EXPECT_EQ(r.Keys(), (std::vector<std::string>{"type", "id", "children"}));
  EXPECT_EQ(r.Get("id").AsString(), "y");
  EXPECT_TRUE(r.Erase("type"));
  EXPECT_EQ(r.Keys(), (std::vector<std::string>{"id", "children"}));
}

TEST(Value, ArraysPushAndIndex) {
  Value a = Value::Array({1, "two"});
  a.Push(nullptr);
  EXPECT_EQ(a.Size(), 3u);
  EXPECT_EQ(a.At(1).AsString(), "two");
  // A stored null and an index past the end both read as null; the size of 3 is what tells them
  // apart.
  EXPECT_TRUE(a.At(2).IsNull());
  EXPECT_TRUE(a.At(3).IsNull());
  a.Items()[0] = Value(10);
  EXPECT_EQ(a.At(0), Value(10));
}

TEST(Value, StructuralEquality) {
  Value generic = Value::Object({{"a", 1}, {"b", Value::Array({true, "s"})}});
  Value record = Value::Record({{"b", Value::Array({true, "s"})}, {"a", 1.0}});
  EXPECT_EQ(generic, record);  // kinds and member order do not matter
  EXPECT_EQ(record, generic);

  struct Case {
    Value a, b;
    bool equal;
  };
  // Several rows rule out comparing payload words alone. true is stored as 1.0, the same bits as
  // the number 1, and null shares its zero bits with the number 0, so the type must count. Zero
  // and negative zero differ in bits yet are equal, while NaN is unequal even to itself.
  const Case cases[] = {
      {Value(), Value(nullptr), true},
      {Value(1), Value(1.0), true},
      {Value(0.0), Value(-0.0), true},
      {Value(NAN), Value(NAN), false},
      {Value(1), Value(true), false},
      {Value(0), Value(), false},
      {Value(""), Value(), false},
      {Value("a"), Value(std::string("a")), true},
      {Value("a"), Value("b"), false},
      {Value::Array(), Value::Object(), false},
      {Value::Array({1, 2}), Value::Array({1, 2}), true},
      {Value::Array({1, 2}), Value::Array({2, 1}), false},
      {Value::Array({1}), Value::Array({1, 1}), false},
      {Value::Object({{"a", 1}}), Value::Object({{"a", 2}}), false},
      {Value::Object({{"a", 1}}), Value::Object({{"b", 1}}), false},
      {Value::Record({{"a", 1}}), Value::Object({{"a", 1}, {"b", 1}}), false},
      {Value::Record({{"a", 1}, {"b", 2}}), Value::Record({{"a", 1}, {"c", 2}}), false},
      {Value::Array({Value::Object({{"x", Value::Array({1})}})}),
       Value::Array({Value::Object({{"x", Value::Array({1})}})}), true},
      {Value::Array({Value::Object({{"x", Value::Array({1})}})}),
       Value::Array({Value::Object({{"x", Value::Array({2})}})}), false},
  };
  for (const Case& c : cases) {
    // Subtracting the array's start from the element's address gives the row index for the failure
    // message.
    EXPECT_EQ(c.a == c.b, c.equal) << "case " << (&c - cases);
  }
}

TEST(Value, HandlesCrossThreads) {
  // Handles to one tree are copied and dropped on several threads at once; the tree must
  // survive intact (counts are atomic).
  Value tree = Value::Array();
  for (int i = 0; i < 100; ++i) tree.Push(Value::Object({{"s", Value("text")}}));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Capturing tree by reference is fine because the threads are joined before it goes out of
    // scope. Each round copies and drops the root handle and two handles to each of the 100
    // strings, so the same counts are changed from four threads at once.
    threads.emplace_back([&tree] {
      for (int round = 0; round < 2000; ++round) {
        Value copy = tree;
        for (const Value& item : copy.Items()) {
          Value s = item.Get("s");
          Value again = s;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(tree.Size(), 100u);
  // The last element is still reachable and intact, so no extra drop freed its blocks early.
  EXPECT_EQ(tree.At(99).Get("s").AsString(), "text");
}

}  // namespace
}  // namespace vantle::json
