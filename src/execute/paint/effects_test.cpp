/*
 * Checks which effects count as shadows, on which side of the inner and drop split they fall, and
 * which colour they get. Effects carry an "id" that the code under test ignores, so expectations
 * can name them.
 */
#include "execute/paint/effects.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"

namespace vantle::execute {
namespace {

using testing::parsed;

// Comparing ids in sequence checks the order of the result as well as its content.
std::vector<std::string> ids(const std::vector<json::Value>& effects) {
  std::vector<std::string> out;
  for (const json::Value& e : effects) out.push_back(e.Get("id").AsString());
  return out;
}

TEST(ShadowEffects, SplitsEnabledShadowsIntoDropAndInner) {
  const json::Value list = parsed(R"([
    {"id": "drop", "type": "shadow"},
    {"id": "inner", "type": "shadow", "shadowType": "inner"},
    {"id": "off", "type": "shadow", "enabled": false},
    {"id": "innerOff", "type": "shadow", "shadowType": "inner", "enabled": false},
    {"id": "outer", "type": "shadow", "shadowType": "outer", "enabled": true},
    {"id": "blur", "type": "blur", "radius": 4},
    {"id": "untyped"},
    "shadow"
  ])");
  // "outer" lands here because any shadowType but "inner" means a drop shadow; the bare string
  // "shadow" is dropped because it is not an object.
  EXPECT_EQ(ids(shadowEffects(list, false)), (std::vector<std::string>{"drop", "outer"}));
  EXPECT_EQ(ids(shadowEffects(list, true)), (std::vector<std::string>{"inner"}));

  const json::Value one = parsed(R"({"id": "solo", "type": "shadow", "shadowType": "inner"})");
  EXPECT_EQ(ids(shadowEffects(one, true)), (std::vector<std::string>{"solo"}));
  EXPECT_TRUE(shadowEffects(one, false).empty());
  // A null value is not a list, so it is tried as a single effect and rejected there.
  EXPECT_TRUE(shadowEffects(json::Value(), false).empty());
}

TEST(ShadowColor, DefaultsToATranslucentBlack) {
  EXPECT_EQ(shadowColor(parsed(R"({"color": "#ff000080"})")), "#ff000080");
  EXPECT_EQ(shadowColor(parsed(R"({"color": ""})")), "rgba(0,0,0,0.25)");
  EXPECT_EQ(shadowColor(parsed(R"({"color": 3})")), "rgba(0,0,0,0.25)");
  // Starting with a colour name is not enough: the whole text has to read as a colour, or the
  // default replaces it.
  EXPECT_EQ(shadowColor(parsed(R"j({"color": "red;background:url(http://127.0.0.1:38999/x)"})j")),
            "rgba(0,0,0,0.25)");
}

}  // namespace
}  // namespace vantle::execute
