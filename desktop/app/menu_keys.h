// The window's keys that stand in for the application menu (see desktop/menu/accelerators.h):
// a press of one of them is kept from the page and sent to it as the "menu" event with the
// action's name.
#pragma once

namespace vantle::desktop::app {

class Window;

// Lives as long as the window.
void InstallMenuKeys(Window& window);

}  // namespace vantle::desktop::app
