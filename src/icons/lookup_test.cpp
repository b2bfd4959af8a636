// Lookups in the embedded icon sets.
#include "icons/lookup.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "icons/lookup_testing.h"

namespace vantle::icons {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// One row of the table below: three arguments for Lookup, then what the icon must report as its
// Library, Name and Variant. A weight of 0 asks for none in particular.
struct want {
  const char* library;
  const char* name;
  double weight;
  const char* key;      // the library key of the answer
  const char* found;    // the stored name
  const char* variant;
};

// Each row goes through Lookup, and the answer must carry the stored key and name rather than the
// ones passed: "brands" comes back as "simple-icons", and "Home" in lucide as "house".
// Neighbouring rows show what wins: phosphor's "heart" at 300 is "light", "heart-bold" at 300 is
// "bold".
TEST(Lookup, ResolvesLibrariesNamesSuffixesAndWeights) {
  const want cases[] = {
      // The default library, and every spelling of a key.
      {"", "house", 0, "lucide", "house", "default"},
      {"  ", "house", 0, "lucide", "house", "default"},
      {"Material Symbols Outlined", "ArrowForward", 0, "Material Symbols Outlined", "arrow_forward", "outlined"},
      {"material", "arrow_forward", 0, "Material Symbols Outlined", "arrow_forward", "outlined"},
      {"MaterialSymbolsSharp", "home", 0, "Material Symbols Sharp", "home", "sharp"},
      {"brands", "github", 0, "simple-icons", "github", "default"},
      {"hero", "home", 0, "heroicons", "home", "outline"},
      // Variant suffixes, in each file's own words.
      {"material-symbols-rounded", "home-fill", 0, "Material Symbols Rounded", "home", "rounded-fill"},
      {"material-symbols-rounded", "home_filled", 0, "Material Symbols Rounded", "home", "rounded-fill"},
      {"tabler", "home-filled", 0, "tabler", "home", "filled"},
      {"tabler", "home-fill", 0, "tabler", "home", "filled"},
      {"heroicons", "home-solid", 0, "heroicons", "home", "solid"},
      {"heroicons", "home-mini", 0, "heroicons", "home", "mini"},
      // Not in micro: the other variants in ascending order, so mini before outline.
      {"heroicons", "arrow-small-down-micro", 0, "heroicons", "arrow-small-down", "mini"},
      // Phosphor's weight picks a variant; a suffix wins over it.
      {"phosphor", "heart", 300, "phosphor", "heart", "light"},
      {"phosphor", "heart", 100, "phosphor", "heart", "thin"},
      {"phosphor", "heart", 400, "phosphor", "heart", "regular"},
      {"phosphor", "heart", 700, "phosphor", "heart", "bold"},
      {"phosphor", "heart", 0, "phosphor", "heart", "regular"},
      {"phosphor", "heart-bold", 300, "phosphor", "heart", "bold"},
      {"phosphor", "HeartDuotone", 0, "phosphor", "heart", "duotone"},
      // Old names, brand titles.
      {"lucide", "alarm-check", 0, "lucide", "alarm-clock-check", "default"},
      {"lucide", "home", 0, "lucide", "house", "default"},
      {"lucide", "Home", 0, "lucide", "house", "default"},
      {"lucide", "CheckCircle2", 0, "lucide", "circle-check", "default"},
      {"lucide", "check-circle-2", 0, "lucide", "circle-check", "default"},
      {"simple-icons", "Next.js", 0, "simple-icons", "nextdotjs", "default"},
      {"simple-icons", "nextdotjs", 0, "simple-icons", "nextdotjs", "default"},
      // The split form first, the whole name after it.
      {"tabler", "scale-outline", 0, "tabler", "scale", "outline"},
      {"tabler", "text-outline", 0, "tabler", "text-outline", "outline"},
      {"Material Symbols Outlined", "format_color_fill", 0, "Material Symbols Outlined", "format_color_fill", "outlined"},
      // No suffixes in lucide: the name is looked up whole.
      {"lucide", "arrow-up-from-line", 0, "lucide", "arrow-up-from-line", "default"},
  };
  for (const want& c : cases) {
    const std::string what = std::string(c.library) + " / " + c.name;
    auto got = icons::Lookup(c.library, c.name, c.weight);
    // A failed lookup ends the test here, since the lines below read through got and need an icon
    // in it; rows after the failing one are then not tried.
    ASSERT_TRUE(got.has_value()) << what << ": " << got.error().Text();
    EXPECT_EQ(got->Library, c.key) << what;
    EXPECT_EQ(got->Name, c.found) << what;
    EXPECT_EQ(got->Variant, c.variant) << what;
    EXPECT_FALSE(got->Body.empty()) << what;
    EXPECT_TRUE(got->Attrs.contains("viewBox")) << what;
  }
}

TEST(Lookup, AttributesMarkupAndBrandColours) {
  auto house = icons::Lookup("", "house", 0);
  ASSERT_TRUE(house.has_value());
  // The whole map is compared, so an attribute too many fails just as a missing one does. decltype
  // takes the map's type from the field itself.
  EXPECT_EQ(house->Attrs, (decltype(house->Attrs){{"fill", "none"},
                                                   {"stroke", "currentColor"},
                                                   {"stroke-linecap", "round"},
                                                   {"stroke-linejoin", "round"},
                                                   {"stroke-width", "2"},
                                                   {"viewBox", "0 0 24 24"}}));
  EXPECT_THAT(house->Body, StartsWith("<path d=\""));
  EXPECT_EQ(house->BrandColor, "");

  auto next = icons::Lookup("simple-icons", "Next.js", 0);
  ASSERT_TRUE(next.has_value());
  // The brand colour comes in a field of its own and not as a fill: the attributes hold nothing
  // but the viewBox.
  EXPECT_EQ(next->BrandColor, "#000000");
  EXPECT_EQ(next->Attrs, (decltype(next->Attrs){{"viewBox", "0 0 24 24"}}));
  EXPECT_THAT(next->Body, Not(HasSubstr("<title>")));

  auto material = icons::Lookup("material", "home", 0);
  ASSERT_TRUE(material.has_value());
  // The viewBox keeps its negative origin, with y running from -960 to 0. There is no fill among
  // the attributes, so SVG has to supply one, as the check on material->SVG below expects.
  EXPECT_EQ(material->Attrs, (decltype(material->Attrs){{"viewBox", "0 -960 960 960"}}));

  // Its own fill stays; attributes by name, then size, colour and style.
  EXPECT_THAT(house->SVG("#f00", "", 24, 24),
              StartsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"none\" stroke=\"currentColor\" "
                         "stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"2\" "
                         "viewBox=\"0 0 24 24\" width=\"24\" height=\"24\" color=\"#f00\" "
                         "style=\"color:#f00\"><path "));
  // No fill of its own: currentColor.
  EXPECT_THAT(material->SVG("", "x=\"1\"", 1.5, 2),
              StartsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 -960 960 960\" "
                         "fill=\"currentColor\" width=\"1.5\" height=\"2\" x=\"1\"><path d=\""));

  // Each icon owns its attributes: changing one answer leaves the next alone.
  house->Attrs["stroke-width"] = "9";
  // Overwriting one entry and erasing another covers both ways in which a shared map would show up
  // in the second lookup.
  house->Attrs.erase("viewBox");
  auto again = icons::Lookup("lucide", "house", 0);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Attrs.at("stroke-width"), "2");
  EXPECT_TRUE(again->Attrs.contains("viewBox"));
}

// The expected width is the set's own width times weight / 400: for lucide 2 * 350 / 400 = 1.75,
// for tabler 2 * 700 / 400 = 3.5, and 2.25 at 600 means that the heroicons width is 1.5. Zero and
// negative weights leave the width as it is.
TEST(Lookup, WeightScalesStrokeWidths) {
  const struct {
    const char* library;
    const char* name;
    double weight;
    const char* width;
  } cases[] = {
      {"lucide", "house", 300, "1.5"},
      {"lucide", "house", 0, "2"},
      {"lucide", "house", -100, "2"},
      {"lucide", "house", 350, "1.75"},
      {"heroicons", "home", 600, "2.25"},
      {"tabler", "home", 700, "3.5"},
  };
  for (const auto& c : cases) {
    auto got = icons::Lookup(c.library, c.name, c.weight);
    ASSERT_TRUE(got.has_value()) << c.library;
    // Widths are compared as text, so the number format counts too: "2" must not turn into "2.0".
    EXPECT_EQ(got->Attrs.at("stroke-width"), c.width) << c.library << " at " << c.weight;
  }
  // Filled icons have no stroke to scale.
  auto solid = icons::Lookup("heroicons", "home-solid", 600);
  ASSERT_TRUE(solid.has_value());
  EXPECT_FALSE(solid->Attrs.contains("stroke-width"));
}

TEST(Lookup, Failures) {
  auto library = icons::Lookup("fontawesome", "house", 0);
  ASSERT_FALSE(library.has_value());
  // An unknown library is a different kind of error from a missing icon, so a caller testing for
  // ErrNotFound does not mistake one for the other.
  EXPECT_FALSE(base::Is(library.error(), ErrNotFound));
  EXPECT_EQ(library.error().Text(),
            "unknown icon library \"fontawesome\"; available: lucide, feather, phosphor, Material "
            "Symbols Outlined, Material Symbols Rounded, Material Symbols Sharp, tabler, heroicons, "
            "simple-icons");

  // Nothing similar: no hint.
  auto quoted = icons::Lookup("", "no \"such\" icon", 400);
  ASSERT_FALSE(quoted.has_value());
  EXPECT_TRUE(base::Is(quoted.error(), ErrNotFound));
  // The name is echoed as passed, with its inner quotes escaped so that the end of the quoted name
  // stays clear.
  EXPECT_EQ(quoted.error().Text(), R"(icon not found: "no \"such\" icon" in lucide)");

  // Up to five similar names, best first; the name as passed, the library's key.
  auto similar = icons::Lookup("Lucide", "Hous", 0);
  ASSERT_FALSE(similar.has_value());
  EXPECT_TRUE(base::Is(similar.error(), ErrNotFound));
  EXPECT_EQ(similar.error().Text(),
            R"(icon not found: "Hous" in lucide; similar: house, houses, house-cog, house-plug, house-plus)");

  // The hint searches the stem without its suffix, in the definition's own family.
  auto rounded = icons::Lookup("Material Symbols Rounded", "arrow_forwardd-fill", 0);
  ASSERT_FALSE(rounded.has_value());
  EXPECT_THAT(rounded.error().Text(),
              StartsWith(R"(icon not found: "arrow_forwardd-fill" in Material Symbols Rounded)"));
}

class StandIn : public ::testing::Test {
 protected:
  void TearDown() override { testing::Reset(); }
};

TEST_F(StandIn, ReplacesTheEmbeddedSetsWhileItHoldsIcons) {
  // No Library is given, so the icon is filed under "lucide"; the lookups below find it both by ""
  // and by "lucide". The two icons share a name and differ in body, which shows which library
  // answered.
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
  // Only what was registered, and misses without hints.
  auto home = icons::Lookup("tabler", "home", 0);
  // The embedded tabler set does hold "home", as the first table shows, so a miss here proves that
  // Lookup does not fall back to it.
  ASSERT_FALSE(home.has_value());
  EXPECT_EQ(home.error().Text(), R"(icon not found: "home" in tabler)");

  // Reset takes effect at once, within the same test, so the next lookup must give another body
  // than the registered one. TearDown then resets an already empty set.
  testing::Reset();
  auto real = icons::Lookup("", "house", 0);
  ASSERT_TRUE(real.has_value());
  EXPECT_NE(real->Body, "<path/>");
}

}  // namespace
}  // namespace vantle::icons
