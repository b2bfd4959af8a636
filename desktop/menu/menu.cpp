/*
 * Switches a list of menu items on or off through each item's own callback.
 */
#include "desktop/menu/menu.h"

namespace vantle::desktop::menu {

base::Status set_editor_menus(const EditorItems& items, bool enabled) {
  for (const auto& item : items.items) {
    // Calling an empty std::function would throw, so such an item is passed over.
    if (!item.set_enabled) continue;
    if (auto st = item.set_enabled(enabled); !st) return st;
  }
  return {};
}

}  // namespace vantle::desktop::menu
