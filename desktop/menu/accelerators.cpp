#include "desktop/menu/accelerators.h"

namespace vantle::desktop::menu {
namespace {

struct Entry {
  Chord chord;
  std::string_view action;
};

// The chords of the web client's command table (web/src/commands/menuKeys.json).
constexpr Entry kEntries[] = {
#include "desktop/menu/menu_keys.inc"
};

}  // namespace

std::optional<std::string_view> MenuAction(const Chord& c) {
  for (const auto& e : kEntries) {
    if (e.chord.key == c.key && e.chord.mod == c.mod && e.chord.shift == c.shift &&
        e.chord.alt == c.alt) {
      return e.action;
    }
  }
  return std::nullopt;
}

}  // namespace vantle::desktop::menu
