/*
 * Tests the kiwi code from the bottom up: single reads on a reader, then parseSchema on hand-made
 * bytes, then schema::decode on whole messages. Well-formed input mostly comes from KiwiSchema and
 * its encoder, while malformed input is written byte by byte with KiwiWriter. Message tests mostly
 * go through decodeWith, which encodes a schema, parses it, decodes against it and returns the
 * result as Dump text, so one string comparison covers names, order and values. Parsed schemas and
 * decoded values are views, so the encoded bytes have to stay alive for as long as either is used.
 * The last tests pin down the limits on depth and on the number of values.
 */
#include "figma/kiwi.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "figma/errors.h"
#include "figma/figma_testing.h"

namespace vantle::figma {
namespace {

using testing::Blob;
using testing::Dump;
using testing::KiwiSchema;
using testing::KiwiWriter;
using testing::Tree;

// ---- primitive reads ----

TEST(KiwiReader, Varuint) {
  // used is the cursor position expected after the read, which shows that bytes behind the number
  // are left alone.
  struct Case {
    std::string bytes;
    uint64_t want;
    size_t used;
  };
  // In the 300 row, 0xac gives its low seven bits, 44, and 0x02 adds 2 << 7 = 256; the 0xff behind
  // them is not read. The zero row needs an explicit length, because a plain literal would end at
  // its zero byte.
  const Case cases[] = {
      {std::string("\x00", 1), 0, 1},
      {"\x7f", 127, 1},
      {"\x80\x01", 128, 2},
      {"\xac\x02\xff", 300, 2},
      // Ten bytes, the tenth with its top bit clear: every bit of a 64-bit number.
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", std::numeric_limits<uint64_t>::max(), 10},
      // Groups beyond bit 63 are dropped.
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f", std::numeric_limits<uint64_t>::max(), 10},
  };
  for (const Case& c : cases) {
    reader r{.data = c.bytes};
    uint64_t v = 0;
    ASSERT_TRUE(r.varuint(v)) << testing::Dump(Value::Bytes(c.bytes));
    EXPECT_EQ(v, c.want);
    EXPECT_EQ(r.pos, c.used);
  }
}

TEST(KiwiReader, VaruintFailures) {
  // A tenth byte that still continues fails without touching an eleventh.
  std::string eleven = std::string(10, '\xff') + "\x01";
  reader r{.data = eleven};
  // Left unset on purpose of the reads below: varuint writes its result only on success.
  uint64_t v;
  EXPECT_FALSE(r.varuint(v));
  EXPECT_EQ(r.error().Text(), "figma: varint too long");
  // A failed read does not rewind, so the cursor stays behind the ten bytes it consumed.
  EXPECT_EQ(r.pos, 10u);

  // Both bytes have the top bit set and the data ends there, so this is a truncation and not an
  // overlong number.
  reader cut{.data = "\x80\x80"};
  EXPECT_FALSE(cut.varuint(v));
  EXPECT_TRUE(base::Is(cut.error(), errTruncated));
}

TEST(KiwiReader, VarintZigzag) {
  // The two extremes use the full width of the encoding. The minimum is written as 64 one bits:
  // shifted right that is 2^63 - 1, and flipping all bits for the odd low bit gives -2^63.
  const std::pair<int64_t, int64_t> cases[] = {
      {0, 0}, {-1, -1}, {1, 1}, {-64, -64}, {1000000, 1000000},
      {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min()},
      {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()}};
  for (auto [in, want] : cases) {
    KiwiWriter w;
    w.Varint(in);
    reader r{.data = w.bytes()};
    int64_t v;
    ASSERT_TRUE(r.varint(v));
    EXPECT_EQ(v, want);
  }
  // Zigzag: 1 is -1, 2 is 1, 3 is -2.
  reader r{.data = "\x01\x02\x03"};
  int64_t a, b, c;
  // && evaluates left to right, so the three reads take the bytes in order.
  ASSERT_TRUE(r.varint(a) && r.varint(b) && r.varint(c));
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, -2);
}

TEST(KiwiReader, Float) {
  // The first byte written is the exponent of the float, which is not zero for any of these, so
  // they all take the four-byte form. 1.5f, or 0x3fc00000, becomes 7f 00 00 80. Decoding only
  // moves bits, so exact equality is the right comparison.
  for (float f : {1.5f, -2.25f, 1e-30f, 3.4e38f, 0.1f}) {
    KiwiWriter w;
    w.Float(f);
    reader r{.data = w.bytes()};
    float got;
    ASSERT_TRUE(r.readFloat(got));
    EXPECT_EQ(got, f);
    EXPECT_EQ(r.pos, 4u);
  }
  // A zero first byte is 0 and uses that byte only.
  reader zero{.data = std::string_view("\x00\x7f\x01", 3)};
  // Starts at 1 so that the zero seen below must have come from the read.
  float got = 1;
  ASSERT_TRUE(zero.readFloat(got));
  EXPECT_EQ(got, 0.0f);
  EXPECT_EQ(zero.pos, 1u);
  // A non-zero first byte needs three more.
  reader cut{.data = "\x7f\x01\x02"};
  EXPECT_FALSE(cut.readFloat(got));
  EXPECT_TRUE(base::Is(cut.error(), errTruncated));
  // The rotation: 1.0f is 0x3f800000, written as 7f 00 00 00.
  reader one{.data = std::string_view("\x7f\x00\x00\x00", 4)};
  // The four bytes make the word 0x7f; shifted left by 23 it is 0x3f800000, and the part shifted
  // right by 9 is zero.
  ASSERT_TRUE(one.readFloat(got));
  EXPECT_EQ(got, 1.0f);
}

TEST(KiwiReader, StringsAndBytes) {
  // The length is given because the data holds zero bytes. The two strings end at positions 3 and
  // 4, and the two bytes after them bring the cursor to 6.
  reader r{.data = std::string_view("ab\0\0xyz", 7)};
  std::string_view s;
  ASSERT_TRUE(r.string(s));
  EXPECT_EQ(s, "ab");
  ASSERT_TRUE(r.string(s));
  EXPECT_EQ(s, "");
  ASSERT_TRUE(r.bytes(2, s));
  EXPECT_EQ(s, "xy");
  // Only z is left. A refused bytes call does not move the cursor, so the string read after it
  // still starts at z.
  EXPECT_FALSE(r.bytes(2, s));
  EXPECT_FALSE(r.string(s));  // no zero byte before the end
  EXPECT_TRUE(base::Is(r.error(), errTruncated));
}

// ---- schema ----

// A schema of one definition whose bytes the test writes after the count.
std::string oneDefinition(std::string_view rest) {
  KiwiWriter w;
  // rest goes in unchecked behind a definition count of 1, so a test can break the definition at
  // whatever byte it likes.
  w.Varuint(1).Raw(rest);
  return w.take();
}

TEST(KiwiSchemaParse, Failures) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string want;
  };
  // A missing kind byte and an out-of-range one share a single check in parseSchema, hence the
  // same text for both. Seven bytes after a field count of 2 are refused since 7 / 4 is 1. The
  // type rows fail only after all definitions have been read: -9 lies below the last native type,
  // -8, and with one definition the only valid index is 0, so 1 is out of range too.
  const Case cases[] = {
      {"empty", "", "read schema size: figma: truncated data"},
      // Three definitions cannot fit in five bytes; the count is refused before the first
      // definition (whose kind is bad) is read.
      {"count over half", KiwiWriter().Varuint(3).String("A").Byte(3).Byte(0).Byte(0).take(),
       "figma: schema size exceeds data"},
      {"name without end", KiwiWriter().Varuint(1).Raw("abc").take(), "read definition name: figma: truncated data"},
      {"kind 3", oneDefinition(KiwiWriter().String("A").Byte(3).Byte(0).take()),
       "figma: definition \"A\" has unknown kind"},
      {"kind missing", KiwiWriter().Varuint(1).String("A").take(), "figma: definition \"A\" has unknown kind"},
      {"kind quoted", oneDefinition(KiwiWriter().String("a\"b").Byte(9).take()),
       "figma: definition \"a\\\"b\" has unknown kind"},
      {"field count over a quarter", oneDefinition(KiwiWriter().String("S").Byte(1).Varuint(2).Raw("1234567").take()),
       "figma: definition \"S\" has a bad field count"},
      {"field count missing", oneDefinition(KiwiWriter().String("S").Byte(1).Raw("\x80").take()),
       "figma: definition \"S\" has a bad field count"},
      // Two fields: a long first one leaves room for the count check, the second one breaks.
      {"field name", oneDefinition(KiwiWriter().String("S").Byte(1).Varuint(2)
                                       .String("longname").Varint(-1).Byte(0).Varuint(0).Raw("abcd").take()),
       "read field name: figma: truncated data"},
      {"field type", oneDefinition(KiwiWriter().String("S").Byte(1).Varuint(2)
                                       .String("longname").Varint(-1).Byte(0).Varuint(0).String("x").Raw("\x80").take()),
       "read field type: figma: truncated data"},
      {"array flag", oneDefinition(KiwiWriter().String("S").Byte(1).Varuint(2)
                                       .String("longname").Varint(-1).Byte(0).Varuint(0).String("x").Varint(-1).take()),
       "figma: truncated data"},
      {"value", oneDefinition(KiwiWriter().String("S").Byte(1).Varuint(2)
                                  .String("longname").Varint(-1).Byte(0).Varuint(0).String("x").Varint(-1).Byte(0).take()),
       "figma: truncated data"},
      {"value too long", oneDefinition(KiwiWriter().String("S").Byte(2).Varuint(1)
                                           .String("x").Varint(-1).Byte(0).Raw(std::string(10, '\xff')).take()),
       "figma: varint too long"},
      {"struct type -9", oneDefinition(KiwiWriter().String("S").Byte(1).Varuint(1).String("x").Varint(-9).Byte(0).Varuint(0).take()),
       "figma: field S.x has an unknown type"},
      {"struct type = count", oneDefinition(KiwiWriter().String("S").Byte(1).Varuint(1).String("x").Varint(1).Byte(0).Varuint(0).take()),
       "figma: field S.x has an unknown type"},
      {"message type -9", oneDefinition(KiwiWriter().String("M").Byte(2).Varuint(1).String("y").Varint(-9).Byte(0).Varuint(1).take()),
       "figma: field M.y has an unknown type"},
  };
  for (const Case& c : cases) {
    auto s = parseSchema(c.bytes);
    ASSERT_FALSE(s) << c.what;
    EXPECT_EQ(s.error().Text(), c.want) << c.what;
  }
  // The array flag's failure is the named error itself.
  auto s = parseSchema(cases[10].bytes);
  // Index 10 is the array flag row, so a row added above it means changing this number.
  // parseSchema returns errTruncated there without a wrap, which is why that row's text has no
  // prefix.
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().SameAs(errTruncated));
}

TEST(KiwiSchemaParse, EnumsKeepAnyType) {
  // Enum "types" are not types: -9 and the definition count pass.
  std::string bytes = oneDefinition(KiwiWriter().String("E").Byte(0).Varuint(2)
                                        .String("A").Varint(-9).Byte(0).Varuint(0)
                                        .String("B").Varint(1).Byte(0).Varuint(5).take());
  // The pass that checks types skips enums, so neither field is looked at; in a struct both would
  // be refused.
  auto s = parseSchema(bytes);
  ASSERT_TRUE(s) << s.error().Text();
  ASSERT_EQ(s->defs.size(), 1u);
  EXPECT_EQ(s->defs[0].kind, kindEnum);
  EXPECT_EQ(s->defs[0].fields[1].value, 5u);
}

TEST(KiwiSchemaParse, Definitions) {
  KiwiSchema ks;
  ks.Enum("Kind", {{"A", 0}, {"B", 7}})
      .Struct("Pair", {{"x", "float"}, {"y", "int"}})
      .Message("Root", {{"pairs", "Pair[]", 1}, {"kind", "Kind", 2}, {"blob", "byte[]", 3}});
  // Kept in a named string because the names in the parsed schema point into it.
  std::string bytes = ks.Encode();
  auto s = parseSchema(bytes);
  ASSERT_TRUE(s) << s.error().Text();
  ASSERT_EQ(s->defs.size(), 3u);
  // Indexes follow the order of declaration: Kind is 0, Pair 1 and Root 2. The same numbers serve
  // as field types, so pairs has type 1 below.
  EXPECT_EQ(s->byName.at("Pair"), 1u);
  const definition& root = s->defs[2];
  EXPECT_EQ(root.name, "Root");
  EXPECT_EQ(root.kind, kindMessage);
  ASSERT_EQ(root.fields.size(), 3u);
  EXPECT_EQ(root.fields[0].typ, 1);
  EXPECT_TRUE(root.fields[0].array);
  EXPECT_EQ(root.fields[2].typ, typeByte);
  // find takes a field id and returns a position: id 2 is the second field, at position 1. Id 4
  // lies past the end of the table, which has slots 0 to 3.
  EXPECT_EQ(root.byID.find(2), 1);
  EXPECT_EQ(root.byID.find(4), -1);
  EXPECT_EQ(nativeTypes[-1 - typeFloat], "float");
}

TEST(KiwiSchemaParse, LaterNamesAndValuesWin) {
  KiwiWriter w;
  w.Varuint(2);
  // Both entries carry the value 1. The index is filled in field order, so position 1 overwrites
  // position 0.
  w.String("E").Byte(kindEnum).Varuint(2).String("first").Varint(0).Byte(0).Varuint(1)
      .String("second").Varint(0).Byte(0).Varuint(1);
  w.String("E").Byte(kindStruct).Varuint(0);
  auto s = parseSchema(w.bytes());
  ASSERT_TRUE(s) << s.error().Text();
  // Both definitions stay in defs, since their positions are type numbers; only the lookup by name
  // moves to the later one.
  EXPECT_EQ(s->byName.at("E"), 1u);
  EXPECT_EQ(s->defs[0].byID.find(1), 1);
}

TEST(KiwiSchemaParse, SparseFieldIds) {
  // Ids far apart are looked up without a table sized by the largest.
  KiwiSchema ks;
  // With two fields the table is used only while the largest id is below 4 * 2 + 64 = 72, so
  // 4000000000 switches the index to its hash map.
  ks.Message("M", {{"a", "uint", 1}, {"b", "uint", 4000000000u}});
  std::string bytes = ks.Encode();
  auto s = parseSchema(bytes);
  ASSERT_TRUE(s) << s.error().Text();
  std::string msg = ks.EncodeMessage("M", Tree::Map({{"b", 2}, {"a", 1}}));
  auto v = s->decode("M", msg);
  ASSERT_TRUE(v) << v.error().Text();
  // Members come out in the order the message gave them, not in schema order.
  EXPECT_EQ(Dump(*v), "{b:2,a:1}");
}

// ---- messages ----

// Decodes message against the schema of ks.
base::Result<std::string> decodeWith(const KiwiSchema& ks, std::string_view root, const std::string& message) {
  // The parsed schema and the decoded value point into this buffer, and the next call on the same
  // thread overwrites it. The function therefore returns dumped text and never the Value itself.
  static thread_local std::string schemaBytes;
  schemaBytes = ks.Encode();
  auto s = parseSchema(schemaBytes);
  if (!s) return base::Fail(s.error());
  auto v = s->decode(root, message);
  if (!v) return base::Fail(v.error());
  return Dump(*v);
}

KiwiSchema smallSchema() {
  KiwiSchema ks;
  // The ids are repeated as raw numbers in the edge cases, so renumbering a field here breaks
  // those messages. Kind lists only 0 and 7, which leaves 5 free as an unlisted value. No field
  // has id 0, because that ends a message.
  ks.Enum("Kind", {{"A", 0}, {"B", 7}})
      .Struct("Pair", {{"x", "float"}, {"y", "int"}})
      .Struct("Empty", {})
      .Message("Root", {{"pairs", "Pair[]", 1}, {"kind", "Kind", 2}, {"blob", "byte[]", 3}, {"n", "uint", 4},
                        {"names", "string[]", 5}, {"flags", "bool[]", 6}, {"b", "byte", 7}, {"big", "uint64", 8},
                        {"neg", "int64", 9}, {"f", "float", 10}, {"kinds", "Kind[]", 11}, {"empties", "Empty[]", 12},
                        {"nums", "int[]", 13}});
  return ks;
}

TEST(KiwiDecode, Values) {
  KiwiSchema ks = smallSchema();
  // A struct is encoded without field ids, so it has no way to leave a member out: the second pair
  // omits x and comes back with x:0. The kinds list gives one entry by name and one by number, and
  // both come back as names.
  Tree msg = Tree::Map({
      {"pairs", Tree::List({Tree::Map({{"x", 1.5}, {"y", -3}}), Tree::Map({{"y", 4}})})},
      {"kind", "B"},
      {"blob", Blob{std::string("\x00\xff", 2)}},
      {"n", 300},
      {"names", Tree::List({"a", "", "b c"})},
      {"flags", Tree::List({true, false})},
      {"b", 255},
      {"big", 1e15},
      {"neg", -5},
      {"f", 0.25},
      {"kinds", Tree::List({"A", 7})},
      {"empties", Tree::List({Tree::Map({}), Tree::Map({})})},
      {"nums", Tree::List({})},
  });
  auto got = decodeWith(ks, "Root", ks.EncodeMessage("Root", msg));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got,
            "{pairs:[{x:1.5,y:-3},{x:0,y:4}],kind:\"B\",blob:bytes(00ff),n:300,names:[\"a\",\"\",\"b c\"],"
            "flags:[true,false],b:255,big:1e+15,neg:-5,f:0.25,kinds:[\"A\",\"B\"],empties:[{},{}],nums:[]}");
}

TEST(KiwiDecode, EdgeCases) {
  KiwiSchema ks = smallSchema();
  struct Case {
    const char* what;
    // Hand-written as a field id, its value, the next id and so on, with a final 0 to end the root
    // message.
    std::string message;
    std::string want;  // the dump, or the error text
  };
  // The 32-bit row drops the upper half of the number and looks up 7, which is B. The largest
  // 64-bit number becomes a double and rounds up to 2^64. An unknown id has to fail, because
  // without its field nothing says how many bytes its value takes. In the last byte array row, the
  // length 4 takes abc and the first zero as data, and the second zero ends the message.
  const Case cases[] = {
      {"empty message", KiwiWriter().Varuint(0).take(), "{}"},
      {"unknown enum value stays a number", KiwiWriter().Varuint(2).Varuint(5).Varuint(0).take(), "{kind:5}"},
      {"enum value compared as 32 bits", KiwiWriter().Varuint(2).Varuint((uint64_t{1} << 32) | 7).Varuint(0).take(),
       "{kind:\"B\"}"},
      {"repeated id replaces", KiwiWriter().Varuint(4).Varuint(1).Varuint(4).Varuint(2).Varuint(0).take(), "{n:2}"},
      {"ten-byte varuint", KiwiWriter().Varuint(8).Raw("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01").Varuint(0).take(),
       "{big:1.8446744073709552e+19}"},
      {"missing terminator", KiwiWriter().Varuint(4).Varuint(1).take(), "figma: truncated data"},
      {"unknown id", KiwiWriter().Varuint(4).Varuint(1).Varuint(99).take(), "figma: Root has no field 99"},
      {"array longer than the rest", KiwiWriter().Varuint(13).Varuint(5).Raw("\x01\x01\x01\x01").take(),
       "figma: truncated data"},
      {"byte array longer than the rest", KiwiWriter().Varuint(3).Varuint(5).Raw("abcd").take(),
       "figma: truncated data"},
      {"byte array up to the terminator", KiwiWriter().Varuint(3).Varuint(4).Raw("abc").Varuint(0).Varuint(0).take(),
       "{blob:bytes(61626300)}"},
      {"float zero byte", KiwiWriter().Varuint(10).Byte(0).Varuint(4).Varuint(1).Varuint(0).take(), "{f:0,n:1}"},
      {"float cut short", KiwiWriter().Varuint(10).Raw("\x7f\x01\x02").take(), "figma: truncated data"},
      {"varint too long", KiwiWriter().Varuint(4).Raw(std::string(10, '\x80')).Raw("\x01").take(),
       "figma: varint too long"},
      {"string without end", KiwiWriter().Varuint(5).Varuint(1).Raw("abc").take(), "figma: truncated data"},
  };
  for (const Case& c : cases) {
    auto got = decodeWith(ks, "Root", c.message);
    // Success and failure share one expected column, so a case that fails instead of decoding
    // shows its error text in the mismatch.
    EXPECT_EQ(got ? *got : got.error().Text(), c.want) << c.what;
  }
}

TEST(KiwiDecode, RootLookup) {
  KiwiSchema ks = smallSchema();
  // The root name is looked up before the message is read, so the content of the message plays no
  // part here.
  auto missing = decodeWith(ks, "Message", KiwiWriter().Varuint(0).take());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "figma: schema has no Message");
  // A root that is not a struct or message yields no map and no error.
  auto enumRoot = decodeWith(ks, "Kind", KiwiWriter().Varuint(7).take());
  ASSERT_TRUE(enumRoot) << enumRoot.error().Text();
  // The enum value is still read, and a failure there would be an error; decode then replaces any
  // result that is not a map with null.
  EXPECT_EQ(*enumRoot, "null");
  // A struct root is just its values in schema order, with no ids and no closing zero.
  auto structRoot = decodeWith(ks, "Pair", KiwiWriter().Float(2).Varint(1).take());
  ASSERT_TRUE(structRoot);
  EXPECT_EQ(*structRoot, "{x:2,y:1}");
}

TEST(KiwiDecode, RepeatedNamesInOneDefinition) {
  // Two fields of one name: the later value wins, in the earlier one's place.
  KiwiSchema ks;
  // The repeated name keeps S off the path that builds small structs in place, so both definitions
  // go through put, which does the replacing.
  ks.Struct("S", {{"x", "uint"}, {"y", "uint"}, {"x", "uint"}})
      .Message("M", {{"a", "uint", 1}, {"a", "uint", 2}, {"b", "uint", 3}});
  // x is set to 1 and y to 2; the third field has the slot and key of the first, so 3 overwrites
  // the 1 where it stands.
  EXPECT_EQ(*decodeWith(ks, "S", KiwiWriter().Varuint(1).Varuint(2).Varuint(3).take()), "{x:3,y:2}");
  // The ids arrive as 1, 3, 2. Ids 1 and 2 are both named a, so 7 replaces 5 ahead of b.
  EXPECT_EQ(*decodeWith(ks, "M", KiwiWriter().Varuint(1).Varuint(5).Varuint(3).Varuint(6).Varuint(2).Varuint(7)
                                     .Varuint(0).take()),
            "{a:7,b:6}");
}

TEST(KiwiDecode, NestingDepth) {
  KiwiSchema ks;
  // N may name itself as a type because types are checked only once all definitions are known.
  ks.Message("N", {{"child", "N", 1}, {"v", "uint", 2}});
  // levels nested messages below the root, the deepest holding v = 1.
  auto nested = [](int levels) {
    KiwiWriter w;
    // Each 1 is the id of child and opens one more message.
    for (int i = 0; i < levels; i++) w.Varuint(1);
    w.Varuint(2).Varuint(1);
    // One terminator per nested message plus one for the root, hence <=.
    for (int i = 0; i <= levels; i++) w.Varuint(0);
    return w.take();
  };
  // The root is depth 0, so the innermost message sits at depth 64, the last one allowed. Its v is
  // a native value and adds no level.
  auto ok = decodeWith(ks, "N", nested(maxDepth));
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_TRUE(ok->ends_with("{v:1}" + std::string(maxDepth, '}')));
  auto deep = decodeWith(ks, "N", nested(maxDepth + 1));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().Text(), "figma: nesting too deep");

  // Enum values count as a level too.
  KiwiSchema withEnum;
  withEnum.Enum("E", {{"A", 0}}).Message("N", {{"child", "N", 1}, {"e", "E", 2}});
  auto enumAt = [](int levels) {
    KiwiWriter w;
    for (int i = 0; i < levels; i++) w.Varuint(1);
    w.Varuint(2).Varuint(0);
    for (int i = 0; i <= levels; i++) w.Varuint(0);
    return w.take();
  };
  // The innermost message is at depth 63 and its enum at 64. With one more level the message still
  // fits, but the enum lands on 65.
  EXPECT_TRUE(decodeWith(withEnum, "N", enumAt(maxDepth - 1)));
  auto enumDeep = decodeWith(withEnum, "N", enumAt(maxDepth));
  ASSERT_FALSE(enumDeep);
  EXPECT_EQ(enumDeep.error().Text(), "figma: nesting too deep");
}

TEST(KiwiDecode, ValueBudget) {
  EXPECT_EQ(valueBudget(0), 4096);
  EXPECT_EQ(valueBudget(1000), 8096);
  // 4 * 2^30 is far over the cap of 2^25, so the cap is returned.
  EXPECT_EQ(valueBudget(size_t{1} << 30), maxValues);

  // Each byte of the outer list opens a list of 100 empty structs: about 200 values per byte,
  // far above 4 per byte.
  KiwiSchema ks;
  ks.Struct("E", {}).Struct("A", {{"es", "E[]"}}).Message("M", {{"as", "A[]", 1}, {"pad", "byte[]", 2}});
  KiwiWriter w;
  w.Varuint(1).Varuint(1000);
  // A list pays for its count up front and each struct in it pays 1 more, so one A costs 1 + 100 +
  // 100 = 201. The message is 1207 bytes long, which allows 4 * 1207 + 4096 = 8924 values. After
  // 1001 for the root and the outer list, the 40th A runs out.
  for (int i = 0; i < 1000; i++) w.Varuint(100);
  w.Varuint(2).Varuint(200).Raw(std::string(200, 'p')).Varuint(0);
  auto got = decodeWith(ks, "M", w.bytes());
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), errTooManyValues));
  EXPECT_EQ(got.error().Text(), "figma: data decodes to far more values than its size allows");

  // Within the budget the same shape decodes.
  KiwiWriter small;
  small.Varuint(1).Varuint(10);
  for (int i = 0; i < 10; i++) small.Varuint(100);
  // Empty structs take no bytes, yet a list count may not exceed the bytes that remain. The
  // padding keeps at least 100 bytes behind the last count; without it the lists would fail as
  // truncated. The cost is 1 + 10 + 10 * 201 = 2021 values against a budget of 4556.
  small.Varuint(2).Varuint(100).Raw(std::string(100, 'p')).Varuint(0);
  EXPECT_TRUE(decodeWith(ks, "M", small.bytes()));
}

TEST(KiwiDecode, ValueCap) {
  // 20,000,000 empty structs in a 20 MB message: the uncapped budget (4 per byte, 80 million)
  // would let all 40 million values through; the cap stops them.
  KiwiSchema ks;
  ks.Struct("E", {}).Message("M", {{"es", "E[]", 1}, {"pad", "byte[]", 2}});
  const uint64_t n = 20'000'000;
  KiwiWriter w;
  // The padding is as long as the list count, so the count passes the check against the remaining
  // bytes and only the budget can stop the decode. The list takes 20 million of the 33,554,432
  // values at once, and the structs use up the rest.
  w.Varuint(1).Varuint(n).Varuint(2).Varuint(n).Raw(std::string(n, '\0')).Varuint(0);
  // Shows that the length alone would allow all the values, so the failure below can only come
  // from the cap.
  ASSERT_GT(4 * w.bytes().size() + 4096, 2 * n);
  auto got = decodeWith(ks, "M", w.bytes());
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().SameAs(errTooManyValues));
}

TEST(KiwiDecode, FigmaLikeMessage) {
  KiwiSchema ks = testing::FigmaLikeSchema();
  // Members left out of guid, transform and color return as zeros in the expected text, whereas
  // fields left out of a node, such as the first one's name, stay absent.
  Tree msg = Tree::Map({
      {"type", "NODE_CHANGES"},
      {"nodeChanges",
       Tree::List({Tree::Map({{"guid", Tree::Map({{"sessionID", 0}, {"localID", 1}})}, {"type", "DOCUMENT"}}),
                   Tree::Map({{"guid", Tree::Map({{"sessionID", 1}, {"localID", 2}})},
                              {"parentIndex", Tree::Map({{"guid", Tree::Map({{"localID", 1}})}, {"position", "!"}})},
                              {"type", "RECTANGLE"},
                              {"name", "Box"},
                              {"transform", Tree::Map({{"m00", 1}, {"m11", 1}, {"m02", 10.5}, {"m12", -4}})},
                              {"fillPaints", Tree::List({Tree::Map({{"type", "SOLID"},
                                                                    {"color", Tree::Map({{"r", 1}, {"a", 0.5}})}})})}})})},
      {"blobs", Tree::List({Tree::Map({{"bytes", Blob{"\x01\x02"}}})})},
  });
  auto got = decodeWith(ks, "Message", ks.EncodeMessage("Message", msg));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(*got,
            "{type:\"NODE_CHANGES\",nodeChanges:[{guid:{sessionID:0,localID:1},type:\"DOCUMENT\"},"
            "{guid:{sessionID:1,localID:2},parentIndex:{guid:{sessionID:0,localID:1},position:\"!\"},"
            "type:\"RECTANGLE\",name:\"Box\",transform:{m00:1,m01:0,m02:10.5,m10:0,m11:1,m12:-4},"
            "fillPaints:[{type:\"SOLID\",color:{r:1,g:0,b:0,a:0.5}}]}],blobs:[{bytes:bytes(0102)}]}");
}

}  // namespace
}  // namespace vantle::figma
