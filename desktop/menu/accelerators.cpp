#include "desktop/menu/accelerators.h"

namespace vantle::desktop::menu {
namespace {

struct Entry {
  Chord chord;
  std::string_view action;
};

constexpr Entry kEntries[] = {
    {{'n', true, false, false}, "new_project"},
    {{'o', true, false, false}, "open"},
    {{'w', true, false, false}, "close_tab"},
    {{'e', true, true, false}, "export"},
    {{'1', true, false, true}, "toggle_left"},
    {{'2', true, false, true}, "toggle_right"},
    {{'p', true, false, true}, "present"},
    {{'2', true, true, false}, "zoom_selection"},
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
