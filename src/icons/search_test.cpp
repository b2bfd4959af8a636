/*
 * Checks the search against the real embedded sets, so the expected names and variants depend on
 * the icon data as well as on the ranking. The tests cover the order of results, the limit to one
 * library or family, and queries that find nothing.
 */
#include "icons/search.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantle::icons {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Joins library and name, so one string shows both what was found and where.
std::vector<std::string> names(const std::vector<Match>& ms) {
  std::vector<std::string> out;
  for (const Match& m : ms) out.push_back(m.Library + "/" + m.Name);
  return out;
}

TEST(Search, RanksExactThenPrefixThenContaining) {
  const std::vector<Match> got = Search("arrow right", "", 0);
  // A limit of 0 stands for 20.
  ASSERT_EQ(got.size(), 20u);
  // Equal to the words: the capital key first, then the others by key.
  EXPECT_EQ(got[0], (Match{"Material Symbols Outlined", "arrow_right", {"outlined", "outlined-fill"}}));
  const std::vector<std::string> all = names(got);
  EXPECT_THAT(std::vector<std::string>(all.begin() + 1, all.begin() + 6),
              ElementsAre("feather/arrow-right", "heroicons/arrow-right", "lucide/arrow-right",
                          "phosphor/arrow-right", "tabler/arrow-right"));
  EXPECT_EQ(got[3].Variants, (std::vector<std::string>{"default"}));
  EXPECT_EQ(got[4].Variants,
            (std::vector<std::string>{"bold", "duotone", "fill", "light", "regular", "thin"}));

  // Then the names that start with the words, shorter first, then those merely holding both.
  auto score = [](const Match& m) {
    std::string plain = m.Name;
    for (char& c : plain) {
      if (c == '-' || c == '_') c = ' ';
    }
    return plain == "arrow right" ? 3 : plain.starts_with("arrow right") ? 2 : 1;
  };
  for (size_t i = 1; i < got.size(); ++i) {
    const int a = score(got[i - 1]), b = score(got[i]);
    ASSERT_GE(a, b) << got[i].Name;
    if (a == b) {
      EXPECT_LE(got[i - 1].Name.size(), got[i].Name.size()) << got[i].Name;
    }
  }
  // Six names equal the words, so index 6 is the first that merely starts with them.
  EXPECT_EQ(score(got[6]), 2);

  const std::vector<Match> more = Search("arrow right", "", 500);
  EXPECT_GT(more.size(), 20u);
  EXPECT_TRUE(std::any_of(more.begin(), more.end(), [&](const Match& m) {
    return m.Library == "lucide" && m.Name == "circle-arrow-right";
  }));
  // A larger limit must only lengthen the list, never reorder its beginning.
  EXPECT_EQ(std::vector<Match>(more.begin(), more.begin() + 20), got);  // the same order
}

TEST(Search, LibrariesAndFamilies) {
  // One library: only its family of variants.
  const std::vector<Match> rounded = Search("home", "Material Symbols Rounded", 1);
  EXPECT_EQ(rounded, (std::vector<Match>{{"Material Symbols Rounded", "home", {"rounded", "rounded-fill"}}}));
  // "house" is equal to the word; the other two start with it, and the shorter comes first.
  EXPECT_THAT(names(Search("House", "Lucide", 3)), ElementsAre("lucide/house", "lucide/houses", "lucide/house-cog"));
  // Old names are for lookups only.
  EXPECT_THAT(Search("home", "lucide", 0), IsEmpty());
  EXPECT_EQ(Search("home", "tabler", 1),
            (std::vector<Match>{{"tabler", "home", {"filled", "outline"}}}));
  // Across all: Material Symbols once, as Outlined.
  for (const Match& m : Search("home", "", 200)) {
    EXPECT_NE(m.Library, "Material Symbols Rounded");
    EXPECT_NE(m.Library, "Material Symbols Sharp");
  }
  // Brand titles count as words.
  EXPECT_THAT(names(Search("next.js", "simple-icons", 1)), ElementsAre("simple-icons/nextdotjs"));
  // The name "dotnet" does not contain ".net", so this match can only come from the title.
  EXPECT_THAT(names(Search(".NET", "brands", 1)), ElementsAre("simple-icons/dotnet"));
}

TEST(Search, FindsNothing) {
  // Dashes and underscores turn into blanks, so queries made only of them have no words.
  for (const char* q : {"", "   ", "-", "_-_ -", "zzqqxx"}) EXPECT_THAT(Search(q, "", 0), IsEmpty()) << q;
  EXPECT_THAT(Search("house", "no-such-library", 0), IsEmpty());
}

}  // namespace
}  // namespace vantle::icons
