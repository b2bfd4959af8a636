// The facilities of the page's own window: "window:minimize", "window:toggle_maximize",
// "window:close", "window:set_fullscreen" {fullscreen}, "window:is_fullscreen",
// "window:start_dragging"; the native dialogs "dialog:message" and "dialog:ask"; and
// "app:version".
#pragma once

#include <functional>

#include "desktop/app/facilities.h"

namespace vantle::desktop::app {

class Window;

// window gives the window "main", or null when there is none.
void AddWindowFacilities(Facilities& facilities, std::function<Window*()> window);

}  // namespace vantle::desktop::app
