/*
 * Checks icon lookup and icon colour against a set holding one registered icon. The failure cases
 * look at the exact error text, because callers get it unchanged from lookupIcon.
 */
#include "execute/paint/icon_node.h"

#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"
#include "icons/lookup.h"
#include "icons/lookup_testing.h"

namespace vantle::execute {
namespace {

using testing::parsed;

// Registers the icon before each test and resets the set afterwards. TearDown runs even when an
// ASSERT ends a test early, so the entry does not outlive its test.
class LookupIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    icons::testing::Register({.Library = "simple-icons", .Name = "github", .Variant = "default",
                              .Attrs = {{"viewBox", "0 0 24 24"}}, .Body = "<path/>",
                              .BrandColor = "#181717"});
  }
  void TearDown() override { icons::testing::Reset(); }
};

TEST_F(LookupIcon, NeedsAnIconName) {
  // A missing, an empty and a non-string "icon" must all fail in the same way. The quotes in the
  // node's name show that the message escapes it.
  for (const char* node : {R"({"type": "icon", "name": "Logo \"x\""})",
                           R"({"type": "icon", "name": "Logo \"x\"", "icon": ""})",
                           R"({"type": "icon", "name": "Logo \"x\"", "icon": 3})"}) {
    auto got = lookupIcon(parsed(node));
    ASSERT_FALSE(got.has_value()) << node;
    EXPECT_EQ(got.error().Text(), R"(icon node "Logo \"x\"" has no icon name)") << node;
  }
}

TEST_F(LookupIcon, PassesLibraryNameAndWeightOn) {
  auto found = lookupIcon(parsed(R"({"library": "simple-icons", "icon": "github", "weight": 300})"));
  ASSERT_TRUE(found.has_value()) << found.error().Text();
  EXPECT_EQ(found->Name, "github");

  // The library exists but the name doesn't, so this error comes from the icon set: it must keep
  // its ErrNotFound identity as well as its text.
  auto missing = lookupIcon(parsed(R"({"library": "simple-icons", "icon": "gitlab"})"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), icons::ErrNotFound));
  EXPECT_EQ(missing.error().Text(), R"(icon not found: "gitlab" in simple-icons)");
}

TEST_F(LookupIcon, ColourFromTheFillElseTheBrand) {
  // Built directly, since iconColor reads only the icon's BrandColor and needs no lookup.
  const icons::Icon brand{.BrandColor = "#181717"};
  EXPECT_EQ(iconColor(parsed(R"({"fill": "#fff"})"), brand), "#fff");
  EXPECT_EQ(iconColor(parsed(R"({"fill": {"type": "gradient", "colors": [{"color": "#0f0"}]}})"), brand),
            "#0f0");
  EXPECT_EQ(iconColor(parsed(R"({"fill": {"color": "#fff", "enabled": false}})"), brand), "#181717");
  EXPECT_EQ(iconColor(parsed(R"({})"), icons::Icon{}), "");
}

}  // namespace
}  // namespace vantle::execute
