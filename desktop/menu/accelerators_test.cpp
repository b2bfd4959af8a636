/*
 * Checks MenuAction against a table of chords: each row gives a key with its modifiers and the
 * action expected, or nullopt for a chord that must find nothing. One loop runs all the rows, so
 * covering another chord takes only another row.
 */
#include "desktop/menu/accelerators.h"

#include <gtest/gtest.h>

namespace vantle::desktop::menu {
namespace {

TEST(AcceleratorsTest, EightChordsSendTheirActionAndNothingElseDoes) {
  struct Case {
    Chord chord;
    std::optional<std::string_view> action;
  };
  // Chords are written in the order of Chord's fields: key, mod, shift, alt. So {'2', true, true,
  // false} is Mod+Shift+2, and it differs from Mod+Alt+2 only in its last two flags.
  const Case cases[] = {
      {{'n', true, false, false}, "new_project"},
      {{'o', true, false, false}, "open"},
      {{'w', true, false, false}, "close_tab"},
      {{'e', true, true, false}, "export"},
      {{'1', true, false, true}, "toggle_left"},
      {{'2', true, false, true}, "toggle_right"},
      {{'p', true, false, true}, "present"},
      {{'2', true, true, false}, "zoom_selection"},
      // The same keys with a modifier more or less are left to the page.
      {{'n', false, false, false}, std::nullopt},
      {{'n', true, true, false}, std::nullopt},
      {{'e', true, false, false}, std::nullopt},
      {{'2', true, false, false}, std::nullopt},
      {{'2', true, true, true}, std::nullopt},
      {{'1', true, true, false}, std::nullopt},
      {{'p', true, false, false}, std::nullopt},
      {{'w', true, false, true}, std::nullopt},
      {{'s', true, false, false}, std::nullopt},
      {{'z', true, true, false}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MenuAction(c.chord), c.action)
        << c.chord.key << " mod=" << c.chord.mod << " shift=" << c.chord.shift
        << " alt=" << c.chord.alt;
  }
}

}  // namespace
}  // namespace vantle::desktop::menu
