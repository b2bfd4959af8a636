// The application-menu items that make sense only while a document is open in the editor, and
// the command that enables or disables them. The Linux build makes no application menu, so its
// list is empty for the whole run and the command changes nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vantle::desktop::menu {

struct EditorItem {
  std::string id;
  // Sets the item's enabled state; an error when the item cannot be changed.
  std::function<base::Status(bool enabled)> set_enabled;
};

// Filled once at start-up and never changed afterwards.
struct EditorItems {
  std::vector<EditorItem> items;
};

// Sets every item, in order, to enabled; stops at the first item that cannot be changed and
// gives its error (the items after it keep their state). An empty list succeeds at once.
base::Status set_editor_menus(const EditorItems& items, bool enabled);

}  // namespace vantle::desktop::menu
