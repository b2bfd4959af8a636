// Listings of the catalog: names, the picker's summaries, the Markdown listing and Exists.
#include "styles/styles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "json/write.h"
#include "styles/catalog.h"

namespace vantle::styles {
namespace {

using ::testing::ElementsAre;

TEST(NamesTest, SortedByByteValue) {
  const std::vector<std::string> names = Names();
  // This has to be an ASSERT: front() and back() below are undefined on an empty vector. The
  // number pins the catalog's size, so adding or removing an archetype means changing it here and
  // in the Catalog() test.
  ASSERT_EQ(names.size(), 85u);
  EXPECT_TRUE(std::ranges::is_sorted(names));
  EXPECT_EQ(names.front(), "Alpine Explorer");
  EXPECT_EQ(names.back(), "Workspace Canvas");
  // A blank sorts before a hyphen.
  auto story = std::ranges::find(names, "Photo Story");
  // Both names begin with "Photo"; the next byte is 0x20 for the blank and 0x2D for the hyphen,
  // which decides the order.
  auto mobile = std::ranges::find(names, "Photo-first Mobile");
  ASSERT_NE(story, names.end());
  ASSERT_NE(mobile, names.end());
  EXPECT_LT(story, mobile);
  // The distance of 1 also says that no other name sorts between the two.
  EXPECT_EQ(mobile - story, 1);
}

TEST(CatalogListTest, KindsInDisplayOrderNamesSortedWithinEach) {
  const std::vector<Summary> all = Catalog();
  ASSERT_EQ(all.size(), 85u);
  EXPECT_EQ(all.front().Name, "Alpine Explorer");
  EXPECT_EQ(all.front().Kind, "Mobile apps");
  EXPECT_EQ(all.back().Name, "Photo Back Card");
  EXPECT_EQ(all.back().Kind, "Business cards and print");
  const std::vector<std::string>& kinds = tables().kindOrder;
  // The position of a kind in kindOrder; a kind that is not in it ranks after all known ones.
  auto rank = [&](const std::string& kind) {
    return std::ranges::find(kinds, kind) - kinds.begin();
  };
  for (size_t i = 1; i < all.size(); ++i) {
    const Summary &prev = all[i - 1], &cur = all[i];
    // Ranks that never fall from one entry to the next keep each kind in a single run. Within a
    // run the strict comparison below also rules out the same name twice.
    ASSERT_LE(rank(prev.Kind), rank(cur.Kind)) << cur.Name;
    if (prev.Kind == cur.Kind) {
      EXPECT_LT(prev.Name, cur.Name);
    }
  }
  // Summaries carry the archetype's own identity.
  EXPECT_EQ(all.front().Identity, std::ranges::find(tables().archetypes,
                                                    std::string("Alpine Explorer"),
                                                    &Archetype::Name)
                                      ->Identity);
  // The comparison is on the written text, so it fixes the order of the members as well as their
  // values.
  EXPECT_EQ(json::Write(Summary{"A", "B", "C"}.ToJSON()).value(),
            R"({"name":"A","kind":"B","identity":"C"})");
}

TEST(ListingTest, HeaderKindsAndLines) {
  const std::string header =
      "# Style archetypes\n\nEach archetype is a visual identity. Several fit every kind of task: "
      "choose the one whose identity suits this product and audience, not the first that fits. "
      "Load one with get_style({name}); it answers with the params to choose, then call again "
      "with {name, params}.\n";
  // The header above is a second copy of the one in styles.cpp. A change of wording must be made
  // in both, and the length here adjusted.
  ASSERT_EQ(header.size(), 285u);
  std::string want = header;
  std::string kind;
  // The expected text is rebuilt from Catalog() with a heading wherever the kind changes. This
  // equals Listing() as long as each kind in kindOrder has an archetype, since Listing() also
  // writes headings for empty kinds.
  for (const Summary& s : Catalog()) {
    if (s.Kind != kind) {
      kind = s.Kind;
      want += "\n## " + kind + "\n\n";
    }
    want += "- " + s.Name + ": " + s.Identity + "\n";
  }
  const std::string listing = Listing();
  EXPECT_EQ(listing, want);
  EXPECT_NE(listing.find("\n## Mobile apps\n\n- Alpine Explorer: "), std::string::npos);
  EXPECT_NE(listing.find("\n## Business cards and print\n\n- Bold Color Card: "),
            std::string::npos);
  // The listing ends with the last entry's own newline and has no blank line after it.
  EXPECT_TRUE(listing.ends_with("- Photo Back Card: " + Catalog().back().Identity + "\n"));
}

TEST(ExistsTest, NameMatching) {
  struct Case {
    const char* name;
    bool want;
  };
  // "Photo first Mobile" finds "Photo-first Mobile" because the catalog's name is normalized too.
  // Blanks at the ends and repeated ones do not count, but a blank between words does:
  // "QuietLuxury" finds nothing, and neither does the mere first word "Cinematic".
  const Case cases[] = {
      {"Quiet Luxury", true},       {"quiet luxury", true},        {"QUIET-LUXURY", true},
      {"  quiet   luxury ", true},  {"cinematic-story", true},     {"Photo first Mobile", true},
      {"photo-first-mobile", true}, {"", false},                   {"   ", false},
      {"Cinematic", false},         {"Quiet Luxury Two", false},   {"QuietLuxury", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Exists(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace vantle::styles
