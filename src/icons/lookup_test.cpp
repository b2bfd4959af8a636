#include "icons/lookup.h"

#include <gtest/gtest.h>

#include "icons/lookup_testing.h"

namespace vantle::icons {
namespace {

class Lookup : public ::testing::Test {
 protected:
  void TearDown() override { testing::Reset(); }
};

TEST_F(Lookup, MissesAreErrNotFoundNamingTheSet) {
  auto inDefault = icons::Lookup("", "no \"such\" icon", 400);
  ASSERT_FALSE(inDefault.has_value());
  EXPECT_TRUE(base::Is(inDefault.error(), ErrNotFound));
  EXPECT_EQ(inDefault.error().Text(), R"(icon not found: "no \"such\" icon" in lucide)");

  auto inTabler = icons::Lookup("tabler", "x", 0);
  ASSERT_FALSE(inTabler.has_value());
  EXPECT_EQ(inTabler.error().Text(), R"(icon not found: "x" in tabler)");
}

TEST_F(Lookup, FindsRegisteredIconsByLibraryAndName) {
  testing::Register({.Name = "house", .Body = "<path/>"});
  testing::Register({.Library = "tabler", .Name = "house", .Body = "<rect/>"});

  auto def = icons::Lookup("", "house", 0);
  ASSERT_TRUE(def.has_value()) << def.error().Text();
  EXPECT_EQ(def->Body, "<path/>");
  EXPECT_EQ(def->Library, "lucide");
  auto named = icons::Lookup("lucide", "house", 300);
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->Body, "<path/>");
  auto tabler = icons::Lookup("tabler", "house", 0);
  ASSERT_TRUE(tabler.has_value());
  EXPECT_EQ(tabler->Body, "<rect/>");
  EXPECT_FALSE(icons::Lookup("tabler", "House", 0).has_value());

  testing::Reset();
  EXPECT_FALSE(icons::Lookup("", "house", 0).has_value());
}

}  // namespace
}  // namespace vantle::icons
