#include "json/write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "json/parse.h"

namespace vantle::json {
namespace {

std::string MustWrite(const Value& v, WriteOptions opts = {}) {
  auto text = Write(v, opts);
  EXPECT_TRUE(text.has_value()) << text.error().Text();
  return text ? *text : std::string();
}

TEST(Write, GenericObjectsSortedNumbersShortHtmlEscaped) {
  auto v = Parse(R"({"b":1.0,"a":[1e21,1e-7],"s":"<&>"})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(MustWrite(*v), R"({"a":[1e+21,1e-7],"b":1,"s":"\u003c\u0026\u003e"})");
}

TEST(Write, NumbersAgreeWithJavaScriptString) {
  // Expected texts are String(n) in node.
  struct Case {
    double n;
    std::string_view want;
  };
  const Case cases[] = {
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {9007199254740994.0, "9007199254740994"},
      {-0.0, "0"},
      {0.0, "0"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {123e-20, "1.23e-18"},
      {-1.5, "-1.5"},
      {1152921504606846976.0, "1152921504606847000"},  // 2^60: shortest digits, then zeros
      {0.000001234, "0.000001234"},
      {1234.5678, "1234.5678"},
      {-1e-7, "-1e-7"},
      {1e100, "1e+100"},
      {4.35, "4.35"},
      {100, "100"},
      {-123456789012.0, "-123456789012"},
      {2.5e-5, "0.000025"},
      {9.999999999999999e20, "999999999999999900000"},
      {1.23456789e21, "1.23456789e+21"},
      {-9007199254740991.0, "-9007199254740991"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MustWrite(Value(c.n)), c.want) << c.want;
  }
}

TEST(Write, NumbersReadBackToTheSameDouble) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 100000; ++i) {
    const double d = std::bit_cast<double>(rng());
    if (!std::isfinite(d)) continue;
    const std::string text = MustWrite(Value(d));
    auto back = Parse(text);
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(back->AsNumber(), d) << text;
  }
}

TEST(Write, NanAndInfinitiesAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double n;
    std::string_view want;
  };
  for (const Case& c :
       {Case{std::nan(""), "json: unsupported value: NaN"},
        Case{inf, "json: unsupported value: +Inf"}, Case{-inf, "json: unsupported value: -Inf"}}) {
    auto text = Write(Value::Object({{"a", Value::Array({1, c.n})}}));
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().Text(), c.want);
  }
  // The append form leaves the buffer as it was.
  std::string out = "prefix";
  EXPECT_FALSE(Append(out, Value::Array({1, "long enough to grow the buffer", std::nan("")})));
  EXPECT_EQ(out, "prefix");
}

TEST(Write, StringEscapes) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"plain /text~\x7f", "\"plain /text~\x7f\""},
      {"\"\\", R"("\"\\")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"<a href='x'>&amp;</a>", R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")"},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"é中😀", "\"é中😀\""},
      {"a\xffz", R"("a\ufffdz")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},  // a real U+FFFD stays as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MustWrite(Value(c.in)), c.want) << c.in;
    std::string out = "k=";
    AppendString(out, c.in);
    EXPECT_EQ(out, "k=" + std::string(c.want));
  }
  // Keys are escaped the same way.
  EXPECT_EQ(MustWrite(Value::Object({{"<\xff>", 1}})), R"({"\u003c\ufffd\u003e":1})");
}

TEST(Write, IndentLayout) {
  Value v = Value::Record();
  v.Set("name", "doc");
  v.Set("empty", Value::Object());
  v.Set("none", Value::Array());
  v.Set("children", Value::Array({Value::Object({{"y", 2}, {"x", 1}}), 3, Value::Array({true})}));
  EXPECT_EQ(MustWrite(v, {.indent = true}),
            "{\n"
            "  \"name\": \"doc\",\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"children\": [\n"
            "    {\n"
            "      \"x\": 1,\n"
            "      \"y\": 2\n"
            "    },\n"
            "    3,\n"
            "    [\n"
            "      true\n"
            "    ]\n"
            "  ]\n"
            "}");
  EXPECT_EQ(MustWrite(v),
            R"({"name":"doc","empty":{},"none":[],"children":[{"x":1,"y":2},3,[true]]})");
  EXPECT_EQ(MustWrite(Value("x"), {.indent = true}), R"("x")");
}

TEST(Write, RecordsKeepOrderGenericObjectsSort) {
  Value rec = Value::Record();
  Value obj = Value::Object();
  for (const char* k : {"zeta", "alpha", "Mid", "beta"}) {
    rec.Set(k, nullptr);
    obj.Set(k, false);
  }
  EXPECT_EQ(MustWrite(rec), R"({"zeta":null,"alpha":null,"Mid":null,"beta":null})");
  EXPECT_EQ(MustWrite(obj), R"({"Mid":false,"alpha":false,"beta":false,"zeta":false})");
}

// With sortRecords a record reads as the generic object of the same members, at every depth and
// in both layouts; of two equal keys the later one counts, as when the object is built.
TEST(Write, SortRecordsGivesTheGenericText) {
  const Value nested = Value::Record({{"z", Value::Array({Value::Record({{"y", 1}, {"b", Value::Record()}})})},
                                      {"a", "x"}, {"m", Value::Record({{"k", 1}, {"k", 2}})}});
  const Value generic = Value::Object({{"z", Value::Array({Value::Object({{"y", 1}, {"b", Value::Object()}})})},
                                       {"a", "x"}, {"m", Value::Object({{"k", 1}, {"k", 2}})}});
  EXPECT_EQ(MustWrite(nested, {.sortRecords = true}), R"({"a":"x","m":{"k":2},"z":[{"b":{},"y":1}]})");
  EXPECT_EQ(MustWrite(nested, {.sortRecords = true}), MustWrite(generic));
  EXPECT_EQ(MustWrite(nested, {.indent = true, .sortRecords = true}), MustWrite(generic, {.indent = true}));
  // An error inside a sorted record still leaves the text as it was.
  std::string out = "keep";
  EXPECT_FALSE(Append(out, Value::Record({{"b", std::nan("")}, {"a", 1}}), {.sortRecords = true}));
  EXPECT_EQ(out, "keep");
}

TEST(Write, AppendAddsToWhatIsThere) {
  std::string out = "data: ";
  ASSERT_TRUE(Append(out, Value::Array({1, "a"})));
  out += '\n';
  ASSERT_TRUE(Append(out, Value::Object({{"k", nullptr}}), {.indent = true}));
  EXPECT_EQ(out, "data: [1,\"a\"]\n{\n  \"k\": null\n}");
}

TEST(Write, DeepestTreeTheParserAcceptsWritesClonesAndCompares) {
  std::string text;
  for (size_t i = 0; i < kMaxDepth; ++i) text += i % 2 == 0 ? "[" : "{\"k\":";
  text += "0";
  for (size_t i = kMaxDepth; i-- > 0;) text += i % 2 == 0 ? "]" : "}";
  auto v = Parse(text);
  ASSERT_TRUE(v.has_value()) << v.error().Text();
  EXPECT_EQ(MustWrite(*v), text);
  const Value copy = v->Clone();
  EXPECT_EQ(copy, *v);
}

// A value the reader would refuse is refused by the writer too, counting the containers the
// caller says are open around it; empty containers count, as they do for the reader.
TEST(Write, NothingIsWrittenThatCannotBeReadBack) {
  auto nested = [](size_t depth) {
    Value v = Value::Array();
    for (size_t i = 1; i < depth; ++i) v = i % 2 == 0 ? Value::Array({v}) : Value::Object({{"k", v}});
    return v;
  };
  for (bool indent : {false, true}) {
    SCOPED_TRACE(indent ? "indented" : "compact");
    const std::string deepest = MustWrite(nested(kMaxDepth), {.indent = indent});
    EXPECT_TRUE(Parse(deepest).has_value());
    std::string out = "keep";
    auto st = Append(out, nested(kMaxDepth + 1), {.indent = indent});
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), ErrTooDeep));
    EXPECT_EQ(st.error().Text(), "json: value nested more than 10000 levels deep");
    EXPECT_EQ(out, "keep");
    EXPECT_FALSE(Write(nested(kMaxDepth - 2), {.indent = indent, .depth = 3}));
    EXPECT_TRUE(Write(nested(kMaxDepth - 2), {.indent = indent, .depth = 2}));
  }
}

// Past kMaxIndentDepth a container is written compactly where it begins, so the text of a
// deeply nested value grows with its depth, not with the square of it, and still reads back.
TEST(Write, IndentationStopsGrowingPastItsDepth) {
  auto chain = [](size_t depth) {
    Value v = 1;
    for (size_t i = 0; i < depth; ++i) v = Value::Object({{"k", Value::Array({v, true})}});
    return v;
  };
  const Value shallow = chain(3);
  EXPECT_EQ(MustWrite(shallow, {.indent = true}), MustWrite(shallow, {.indent = true, .depth = 0}));
  // Laid out as at depth kMaxIndentDepth - 1: the object's members are indented, the list
  // inside it (one level deeper than the limit) is written compactly.
  EXPECT_EQ(MustWrite(Value::Object({{"k", Value::Array({1, Value::Object({{"a", 2}})})}}),
                      {.indent = true, .depth = kMaxIndentDepth - 1}),
            "{\n" + std::string(2 * kMaxIndentDepth, ' ') + "\"k\": [1,{\"a\":2}]\n" +
                std::string(2 * (kMaxIndentDepth - 1), ' ') + "}");

  const Value deep = chain(4000);  // 8000 levels
  const std::string text = MustWrite(deep, {.indent = true});
  const std::string compact = MustWrite(deep);
  auto back = Parse(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, deep);
  // Every line is at most as indented as the limit allows, and the text is the compact one
  // plus the layout of its first kMaxIndentDepth levels.
  size_t widest = 0;
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
    widest = std::max(widest, text.find_first_not_of(' ', at + 1) - at - 1);
  }
  EXPECT_EQ(widest, 2 * kMaxIndentDepth);
  EXPECT_LT(text.size(), compact.size() + 8 * kMaxIndentDepth * kMaxIndentDepth);
}

TEST(Write, RoundTripParseWriteParse) {
  const std::string_view text = R"({
  "children": [
    {
      "fills": [
        {
          "color": "#ff00aa",
          "opacity": 0.5,
          "type": "solid"
        }
      ],
      "id": "AbCdEfGhIj",
      "name": "Fr\u00e9me \u2028 \u003cmain\u003e \"quoted\"",
      "visible": true,
      "x": -12.25,
      "y": 1e-7
    }
  ],
  "empty": {},
  "list": [],
  "nothing": null,
  "version": "1.1"
})";
  auto first = Parse(text);
  ASSERT_TRUE(first.has_value());
  const std::string written = MustWrite(*first, {.indent = true});
  auto second = Parse(written);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(MustWrite(*second, {.indent = true}), written);
  EXPECT_EQ(first->Get("children").At(0).Get("name").AsString(),
            "Fr\xc3\xa9me \xe2\x80\xa8 <main> \"quoted\"");
  // Non-ASCII that needs no escape comes out as it is.
  EXPECT_NE(written.find("Fr\xc3\xa9me \\u2028 \\u003cmain\\u003e"), std::string::npos) << written;
}

}  // namespace
}  // namespace vantle::json
