#include "json/parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace vantle::json {
namespace {

Value MustParse(std::string_view text) {
  auto v = Parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().Text());
  return v ? *v : Value();
}

std::string ParseError(std::string_view text) {
  auto v = Parse(text);
  return v ? "no error" : v.error().Text();
}

TEST(Parse, ValuesAndWhiteSpace) {
  struct Case {
    std::string_view text;
    Value want;
  };
  const Case cases[] = {
      {"null", Value()},
      {" \t\r\ntrue \n", Value(true)},
      {"false", Value(false)},
      {"0", Value(0)},
      {"-12.5e1", Value(-125)},
      {"\"\"", Value("")},
      {"\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", Value("a\"b\\c/d\b\f\n\r\t")},
      {R"("\u0041\u00e9\u4E2D")", Value("Aé中")},
      {"[]", Value::Array()},
      {"{}", Value::Object()},
      {"[ 1 , [ ] , { } , \"x\" ]", Value::Array({1, Value::Array(), Value::Object(), "x"})},
      {R"({"a":{"b":[null,{"c":false}]}})",
       Value::Object(
           {{"a",
             Value::Object({{"b", Value::Array({nullptr, Value::Object({{"c", false}})})}})}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MustParse(c.text), c.want) << c.text;
  }
  EXPECT_EQ(MustParse(R"("\u0000")").AsString(), std::string(1, '\0'));
}

TEST(Parse, NumbersRoundAsStrtod) {
  const char* texts[] = {
      "0.1",
      "-0.0",
      "1e-400",
      "-1e-400",
      "5e-324",
      "2.4703282292062328e-324",
      "2.4703282292062327e-324",
      "1.7976931348623157e308",
      "9007199254740993",
      "12345678901234567890",
      "123456789012345678901234567890e-10",
      "3.141592653589793238462643383279502884197",
      "0.000000000000000000000000000001",
      "4.35",
      "1e22",
      "1e23",
      "8.98846567431158e307",
      "2.2250738585072011e-308",
      "0e99999999999",
      "1E+2",
      "1e-2",
      "100000000000000000000000e-23",
      "7.2057594037927933e16",
  };
  for (const char* t : texts) {
    const double want = std::strtod(t, nullptr);
    const Value v = MustParse(t);
    ASSERT_TRUE(v.IsNumber()) << t;
    EXPECT_EQ(v.AsNumber(), want) << t;
    EXPECT_EQ(std::signbit(v.AsNumber()), std::signbit(want)) << t;
  }

  // Random decimals of every length and scale, against the C library.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string t = (rng() & 1) ? "-" : "";
    t += std::to_string(rng() % 10 == 0 ? rng() : rng() % 100000);
    if (rng() & 1) t += "." + std::to_string(rng() % 1000000000000000000ull);
    if (rng() & 1) t += "e" + std::to_string(static_cast<int>(rng() % 620) - 340);
    ASSERT_EQ(MustParse(t).AsNumber(), std::strtod(t.c_str(), nullptr)) << t;
  }
}

TEST(Parse, NumberTooLargeForADouble) {
  EXPECT_EQ(ParseError("1e400"),
            "json: cannot unmarshal number 1e400 into Go value of type float64");
  EXPECT_EQ(ParseError("[-1.8e308]"),
            "json: cannot unmarshal number -1.8e308 into Go value of type float64");
  // A syntax error anywhere outranks it, as the text is checked before it is decoded.
  EXPECT_EQ(ParseError("[1e400, x]"), "invalid character 'x' looking for beginning of value");
}

TEST(Parse, StringsRepairInvalidUtf8AndLoneSurrogates) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"\"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80\"",
       "h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\"a\xffz\"", "a\xef\xbf\xbdz"},
      {"\"\xc0\xaf\"", "\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong '/'
      {"\"\xed\xa0\x80\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // encoded surrogate
      {"\"\xe2\x82\"", "\xef\xbf\xbd\xef\xbf\xbd"},                  // cut short
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\ud800")", "\xef\xbf\xbd"},
      {R"("\udc00x")", "\xef\xbf\xbdx"},
      {R"("\ud800\u0041")",
       "\xef\xbf\xbd"
       "A"},
      {R"("\ud800\ud800\udc00")", "\xef\xbf\xbd\xf0\x90\x80\x80"},
      {R"("\ud800\\udc00")", "\xef\xbf\xbd\\udc00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MustParse(c.text).AsString(), c.want) << c.text;
  }
  // Keys get the same treatment.
  EXPECT_TRUE(MustParse("{\"\xff\":1}").Has("\xef\xbf\xbd"));
}

TEST(Parse, ObjectsAreGenericSortedAndLastDuplicateWins) {
  Value v = MustParse(R"({"b":1,"a":{"y":1,"x":2},"b":2,"c":[],"a":{"z":3}})");
  EXPECT_FALSE(v.IsRecord());
  EXPECT_EQ(v.Keys(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(v.Get("b"), Value(2));
  EXPECT_EQ(v.Get("a"), Value::Object({{"z", 3}}));
  EXPECT_EQ(MustParse(R"({"y":1,"x":2})").Keys(), (std::vector<std::string>{"x", "y"}));
}

TEST(Parse, DepthLimit) {
  auto nested = [](size_t depth, char open, char close) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += open == '{' ? "{\"k\":" : "[";
    s += "1";
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
  };
  Value deep = MustParse(nested(kMaxDepth, '[', ']'));
  size_t depth = 0;
  for (Value v = deep; v.IsArray(); v = v.At(0)) ++depth;
  EXPECT_EQ(depth, kMaxDepth);
  EXPECT_TRUE(Parse(nested(kMaxDepth, '{', '}')).has_value());
  EXPECT_EQ(ParseError(nested(kMaxDepth + 1, '[', ']')),
            "invalid character '[' exceeded max depth");
  EXPECT_EQ(ParseError(nested(kMaxDepth + 1, '{', '}')),
            "invalid character '{' exceeded max depth");
  EXPECT_EQ(ParseError(std::string(kMaxDepth, '[') + "[]" + std::string(kMaxDepth, ']')),
            "invalid character '[' exceeded max depth");
}

TEST(Parse, ErrorTextsFollowGo) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {R"({"a":)", "unexpected end of JSON input"},
      {R"({"a")", "unexpected end of JSON input"},
      {R"("abc)", "unexpected end of JSON input"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"'a'", R"(invalid character '\'' looking for beginning of value)"},
      {"NaN", "invalid character 'N' looking for beginning of value"},
      {"\x01", R"(invalid character '\x01' looking for beginning of value)"},
      {"\xff", "invalid character '\xc3\xbf' looking for beginning of value"},
      {"\x85", R"(invalid character '\u0085' looking for beginning of value)"},
      {"\v1", R"(invalid character '\v' looking for beginning of value)"},
      {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a":1 "b":2})", R"(invalid character '"' after object key:value pair)"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[1}", "invalid character '}' after array element"},
      {"1 2", "invalid character '2' after top-level value"},
      {"[1]x", "invalid character 'x' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"truex", "invalid character 'x' after top-level value"},
      {"-", "invalid character ' ' in numeric literal"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {".5", "invalid character '.' looking for beginning of value"},
      {"1.", "invalid character ' ' after decimal point in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1e", "invalid character ' ' in exponent of numeric literal"},
      {"1e+x", "invalid character 'x' in exponent of numeric literal"},
      {"tru", "invalid character ' ' in literal true (expecting 'e')"},
      {"trUe", "invalid character 'U' in literal true (expecting 'u')"},
      {"fals", "invalid character ' ' in literal false (expecting 'e')"},
      {"nil", "invalid character 'i' in literal null (expecting 'u')"},
      {"\"a\nb\"", R"(invalid character '\n' in string literal)"},
      {"\"a\tb\"", R"(invalid character '\t' in string literal)"},
      {R"("\x")", "invalid character 'x' in string escape code"},
      {R"("\)", "invalid character ' ' in string escape code"},
      {R"("\u12g4")", R"(invalid character 'g' in \u hexadecimal character escape)"},
      {R"("\u12)", R"(invalid character ' ' in \u hexadecimal character escape)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseError(c.text), c.want) << c.text;
  }
}

TEST(Parse, SyntaxErrorsCarryTheOffset) {
  struct Case {
    std::string_view text;
    size_t offset;
  };
  for (const Case& c : {Case{"[1,]", 4}, Case{"{\"a\" 1}", 6}, Case{"[1", 2}, Case{"1 x", 3}}) {
    auto v = Parse(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    const SyntaxError* detail = base::As<SyntaxError>(v.error());
    ASSERT_NE(detail, nullptr) << c.text;
    EXPECT_EQ(detail->offset, c.offset) << c.text;
  }
}

}  // namespace
}  // namespace vantle::json
