// The window's keys that stand in for the application menu. The page leaves these keys to the
// menu inside the program, and the Linux build has no menu, so the window sends the menu's
// action itself (as the "menu" event) when one of them is pressed.
#pragma once

#include <optional>
#include <string_view>

namespace vantle::desktop::menu {

// A key press: the key's unshifted character as the key's place gives it on the keyboard
// (lower-case letter or digit; Shift+2 is still '2'), and the modifiers held.
struct Chord {
  char key = 0;
  bool mod = false;  // Control, or the Super/Meta key
  bool shift = false;
  bool alt = false;
};

// The menu action of the chord, as web/src/commands/menuKeys.json lists them: "new_project"
// (Mod+N), "open" (Mod+O), "close_tab" (Mod+W), "export" (Mod+Shift+E), "toggle_left" (Mod+Alt+1),
// "toggle_right" (Mod+Alt+2), "present" (Mod+Alt+P), "zoom_selection" (Mod+Shift+2). Modifiers
// must match exactly.
std::optional<std::string_view> MenuAction(const Chord& chord);

}  // namespace vantle::desktop::menu
