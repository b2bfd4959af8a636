/*
 * Parses JSON texts, prints them with GoSharpV and compares the result with fixed Go literals. A
 * second test builds its record directly, so the order of the keys before printing is known.
 */
#include "json/gosharpv.h"

#include <string_view>

#include <gtest/gtest.h>

#include "json/parse.h"

namespace vantle::json {
namespace {

json::Value JSON(std::string_view text) {
  auto v = Parse(text);
  // A text that does not parse is reported here, and a null value stands in so that the remaining
  // cases still run.
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Value();
}

// Each expected text is what Go's fmt.Sprintf("%#v", v) prints for the same value decoded by
// encoding/json into an interface{}.
TEST(GoSharpV, PrintsJSONValuesAsGoLiterals) {
  struct Case {
    std::string_view json;
    std::string_view want;
  };
  // The string "600" keeps its quotes while numbers have none, and 123456789 already takes an
  // exponent. Keys sort by bytes, so "Z" comes before "a b" and "é" last.
  const Case cases[] = {
      {R"("Inter")", R"("Inter")"},
      {R"("")", R"("")"},
      {R"("say \"hi\"\n\t\u00a0")", R"("say \"hi\"\n\t\u00a0")"},
      {R"("600")", R"("600")"},
      {"16", "16"},
      {"-0.32", "-0.32"},
      {"1.5", "1.5"},
      {"123456789", "1.23456789e+08"},
      {"1e21", "1e+21"},
      {"0.00001", "1e-05"},
      {"-0.0", "-0"},
      {"true", "true"},
      {"false", "false"},
      {"null", "<nil>"},
      {"{}", "map[string]interface {}{}"},
      {"[]", "[]interface {}{}"},
      {R"({"b":"x","a":1})", R"(map[string]interface {}{"a":1, "b":"x"})"},
      {R"([1,"a",null,true])", R"([]interface {}{1, "a", interface {}(nil), true})"},
      {R"({"a":[{}],"b":null,"c":{"d":false}})",
       R"(map[string]interface {}{"a":[]interface {}{map[string]interface {}{}}, "b":interface {}(nil), "c":map[string]interface {}{"d":false}})"},
      {R"({"é":1,"Z":2,"a b":3})", R"(map[string]interface {}{"Z":2, "a b":3, "é":1})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GoSharpV(JSON(c.json)), c.want) << c.json;
  }
}

TEST(GoSharpV, SortsTheKeysOfRecords) {
  // Records keep their insertion order, but Go prints a map's keys sorted.
  const json::Value rec = json::Value::Record({{"z", 1}, {"a", json::Value::Array({2, "x"})}});
  EXPECT_EQ(GoSharpV(rec), R"(map[string]interface {}{"a":[]interface {}{2, "x"}, "z":1})");
}

}  // namespace
}  // namespace vantle::json
