/*
 * Checks both name forms against tables of inputs and expected outputs, empty strings and letters
 * beyond ASCII among them.
 */
#include "icons/names.h"

#include <gtest/gtest.h>

namespace vantle::icons {
namespace {

TEST(Names, Kebab) {
  const std::pair<const char*, const char*> cases[] = {
      {"ArrowRight", "arrow-right"},
      {"arrow_forward", "arrow-forward"},
      {" Home ", "home"},
      {"HTML5", "html5"},
      {"iPhone", "i-phone"},
      {"Material Symbols Rounded", "material-symbols-rounded"},
      {"material_symbols_rounded", "material-symbols-rounded"},
      {"MaterialSymbolsRounded", "material-symbols-rounded"},
      {"arrow--right__up", "arrow-right-up"},
      {"-_ -", ""},
      {"Arrow2Up", "arrow2-up"},
      {"home_Filled", "home-filled"},  // no second "-" after a separator
      {"ÉcoleÀ", "école-à"},            // letters beyond ASCII
      {"", ""},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the printed input
  // tells which row failed.
  for (const auto& [in, want] : cases) EXPECT_EQ(kebab(in), want) << in;
}

TEST(Names, Compact) {
  // "next-js" and "Next.js" give different results, because only a dot turns into a word; a hyphen
  // is just dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"Next.js", "nextdotjs"},
      {".NET", "dotnet"},
      {"Node.js", "nodedotjs"},
      {"C++", "c"},
      {"next-js", "nextjs"},
      {"Škoda Auto", "škodaauto"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(compact(in), want) << in;
}

}  // namespace
}  // namespace vantle::icons
