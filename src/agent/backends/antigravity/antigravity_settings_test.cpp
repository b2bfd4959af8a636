/*
 * Checks the text that settingsWithRule produces for the user's settings, and the compacting and
 * indenting beneath it. Expected texts are compared whole, so member order, number digits, escapes
 * and the final line feed are all pinned down.
 */
#include "agent/backends/antigravity/antigravity_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace vantle::agent {
namespace {

// Each case lacks the rule, so each must return a new text with the rule at the end of "allow".
TEST(AgySettingsTest, AddsTheRule) {
  struct Case {
    std::string name;
    std::string in;
    std::string want;
  };
  // 1.50 and the 20-digit integer would not survive a trip through a floating-point number, so
  // they show that raw text is carried over. Members are sorted at the top level and in
  // "permissions", while "nested" keeps "z" before "a".
  const Case cases[] = {
      {"empty object", "{}",
       "{\n  \"permissions\": {\n    \"allow\": [\n      \"mcp(vantle/*)\"\n    ]\n  }\n}\n"},
      {"null", "null",
       "{\n  \"permissions\": {\n    \"allow\": [\n      \"mcp(vantle/*)\"\n    ]\n  }\n}\n"},
      {"other members kept as written",
       R"({"theme":"dark","zoom":1.50,"big":12345678901234567890,"nested":{"z":1,"a":[],"e":{}},)"
       R"x("permissions":{"deny":["run_command(*)"],"allow":["view_file(*)"],"ask":null}})x",
       "{\n"
       "  \"big\": 12345678901234567890,\n"
       "  \"nested\": {\n    \"z\": 1,\n    \"a\": [],\n    \"e\": {}\n  },\n"
       "  \"permissions\": {\n"
       "    \"allow\": [\n      \"view_file(*)\",\n      \"mcp(vantle/*)\"\n    ],\n"
       "    \"ask\": null,\n"
       "    \"deny\": [\n      \"run_command(*)\"\n    ]\n"
       "  },\n"
       "  \"theme\": \"dark\",\n"
       "  \"zoom\": 1.50\n"
       "}\n"},
      {"strings keep their escapes; markup characters are escaped",
       "{\"a\\u0041\": \"x \\\" \\/ <b>&\", \"permissions\": {\"allow\": null}}",
       "{\n  \"aA\": \"x \\\" \\/ \\u003cb\\u003e\\u0026\",\n"
       "  \"permissions\": {\n    \"allow\": [\n      \"mcp(vantle/*)\"\n    ]\n  }\n}\n"},
      {"repeated keys: the last counts", R"({"k":1,"k":2,"permissions":{},"permissions":null})",
       "{\n  \"k\": 2,\n"
       "  \"permissions\": {\n    \"allow\": [\n      \"mcp(vantle/*)\"\n    ]\n  }\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = settingsWithRule(c.in, "mcp(vantle/*)");
    ASSERT_TRUE(got) << got.error().Text();
    // The result has two layers: the outer one tells success from failure, the inner one whether
    // there is a new text to write.
    ASSERT_TRUE(*got);
    EXPECT_EQ(**got, c.want);
  }
}

TEST(AgySettingsTest, RuleAlreadyThereOrUnexpectedForm) {
  // Success with an empty inner value: the list holds the rule, so there is nothing to write.
  auto there =
      settingsWithRule(R"x({"permissions":{"allow":["a","mcp(vantle/*)"]}})x", "mcp(vantle/*)");
  ASSERT_TRUE(there);
  EXPECT_FALSE(*there);

  // Valid JSON of the wrong shape and text that does not parse must both be refused. A rule given
  // as a plain text instead of a list is among them, as are lists with a null or a number.
  for (const std::string in :
       {"[]", "\"text\"", R"x({"permissions":[]})x",
        R"x({"permissions":{"allow":"mcp(vantle/*)"}})x", R"({"permissions":{"allow":["a",null]}})",
        R"({"permissions":{"allow":[1]}})", "", "{", "{} x"}) {
    SCOPED_TRACE(in);
    EXPECT_FALSE(settingsWithRule(in, "mcp(vantle/*)"));
  }
}

TEST(AgySettingsTest, CompactAndIndent) {
  EXPECT_EQ(compactJSON(" { \"a b\" : [ 1 , \"\\\"<\u2028\" ] } "),
            R"({"a b":[1,"\"\u003c\u2028"]})");
  EXPECT_EQ(indentJSON(R"({"a":[],"b":{},"c":[{"d":true}]})"),
            "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    {\n      \"d\": true\n    }\n  ]\n}");
  // Punctuation inside a string must not be taken for structure, or it would add line breaks and
  // depth.
  EXPECT_EQ(indentJSON(R"("x,{:")"), R"("x,{:")");
}

}  // namespace
}  // namespace vantle::agent
