#include "json/skip.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vantle::json {
namespace {

constexpr size_t npos = std::string_view::npos;

TEST(SkipValue, ScalarsEndAtTheirDelimiter) {
  EXPECT_EQ(SkipValue("12.5e3,", 0), 6u);
  EXPECT_EQ(SkipValue("true}", 0), 4u);
  EXPECT_EQ(SkipValue("null ]", 0), 4u);
  EXPECT_EQ(SkipValue("-1", 0), 2u);  // the end of the text ends it too
  EXPECT_EQ(SkipValue("x: 7\n", 3), 4u);
}

TEST(SkipValue, NestedObjectsAndArrays) {
  EXPECT_EQ(SkipValue(R"({"a":[1,{"b":[]}],"c":{}} ,)", 0), 25u);
  EXPECT_EQ(SkipValue(R"([1,{"a":"]"}],)", 0), 13u);
  EXPECT_EQ(SkipValue(R"([[[]]]])", 1), 5u);
  EXPECT_EQ(SkipValue("{}", 0), 2u);
}

TEST(SkipValue, StringsWithEscapes) {
  EXPECT_EQ(SkipValue(R"("a\"b",)", 0), 6u);
  EXPECT_EQ(SkipValue(R"("back\\"x)", 0), 8u);
  EXPECT_EQ(SkipValue(R"("\u0041}]" ])", 0), 10u);
  EXPECT_EQ(SkipValue(R"({"k":"{\"[\\"}x)", 0), 14u);
}

TEST(SkipValue, TruncatedInput) {
  EXPECT_EQ(SkipValue("", 0), npos);
  EXPECT_EQ(SkipValue("[1", 0), npos);
  EXPECT_EQ(SkipValue(R"({"a":{"b":1})", 0), npos);
  EXPECT_EQ(SkipValue(R"("open)", 0), npos);
  EXPECT_EQ(SkipValue(R"("ends in a backslash\)", 0), npos);
  EXPECT_EQ(SkipValue(R"(["a\"])", 0), npos);
  EXPECT_EQ(SkipValue("1", 1), npos);
}

TEST(SkipSpace, JSONWhiteSpaceOnly) {
  EXPECT_EQ(SkipSpace(" \t\r\n1", 0), 4u);
  EXPECT_EQ(SkipSpace("\v1", 0), 0u);
  EXPECT_EQ(SkipSpace("  ", 1), 2u);
  EXPECT_EQ(SkipSpace("", 0), 0u);
}

}  // namespace
}  // namespace vantle::json
