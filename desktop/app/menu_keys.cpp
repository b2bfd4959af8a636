#include "desktop/app/menu_keys.h"

#include <gtk/gtk.h>

#include "desktop/app/window.h"
#include "desktop/menu/accelerators.h"
#include "json/value.h"
#include "json/write.h"

namespace vantle::desktop::app {
namespace {

// The key's character without any modifier, read from the key's place, so Shift+2 is '2'
// whatever the layout puts above the digit.
char baseKey(GdkEventKey* event) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  guint keyval = 0;
  if (keymap == nullptr ||
      !gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                           static_cast<GdkModifierType>(0), event->group, &keyval,
                                           nullptr, nullptr, nullptr)) {
    keyval = event->keyval;
  }
  gunichar c = gdk_keyval_to_unicode(gdk_keyval_to_lower(keyval));
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
  return 0;
}

gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* window = static_cast<Window*>(data);
  menu::Chord chord;
  chord.key = baseKey(event);
  if (chord.key == 0) return FALSE;
  chord.mod = (event->state & (GDK_CONTROL_MASK | GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0;
  chord.shift = (event->state & GDK_SHIFT_MASK) != 0;
  chord.alt = (event->state & GDK_MOD1_MASK) != 0;
  auto action = menu::MenuAction(chord);
  if (!action) return FALSE;
  window->Emit("menu", json::Write(json::Value(*action)).value_or("null"));
  return TRUE;  // the page never sees it, as under a real menu
}

}  // namespace

void InstallMenuKeys(Window& window) {
  // Connected to the window itself: it sees the key before the web view does.
  g_signal_connect(window.gtk_window(), "key-press-event", G_CALLBACK(onKeyPress), &window);
}

}  // namespace vantle::desktop::app
