/*
 * Registers the page's window and dialog calls as closures that fetch the window afresh at call
 * time, drive GTK directly and pass their result to the call's Answer. Window calls go through
 * onWindow, which fails them when there is no window, while dialogs open without a parent in that
 * case. Window calls answer before they return. A dialog keeps its Answer in a DialogJob until the
 * user responds or the dialog is destroyed, so the main loop runs on meanwhile.
 */
#include "desktop/app/window_facilities.h"

#include <gtk/gtk.h>

#include <memory>

#include "desktop/app/facility_args.h"
#include "desktop/app/window.h"
#include "desktop/dialogs/gtk_dialogs.h"
#include "json/value.h"

namespace vantle::desktop::app {
namespace {

constexpr const char* kNoWindow = "the window is not open";

using WindowFn = std::function<void(GtkWindow*, const commands::Call&, commands::Answer)>;

// A facility that needs the window; without one it fails.
FacilityHandler onWindow(std::function<Window*()> window, WindowFn fn) {
  // The getter runs on each call, not at registration, so handlers can be added before the window
  // exists and hold no pointer that could outlive it.
  return [window = std::move(window), fn = std::move(fn)](const commands::Call& call,
                                                          commands::Answer answer) {
    Window* w = window ? window() : nullptr;
    if (w == nullptr) {
      answer(std::unexpected(std::string(kNoWindow)));
      return;
    }
    fn(w->gtk_window(), call, std::move(answer));
  };
}

bool isFullscreen(GtkWindow* win) {
  // A widget has a GdkWindow only once it is realized; until then the answer is false.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(win));
  return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// Moves the window with the pointer while the main button is held, from where the pointer is
// now: the page calls this on a press in its title bar.
void startDragging(GtkWindow* win) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(win));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  gint x = 0, y = 0;
  // These are root window coordinates, which the move below expects; coordinates relative to the
  // window would make it jump when the drag starts.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(win, 1, x, y, gtk_get_current_event_time());
}

// Owned by the "response" signal's closure, whose destroy notify deletes it. Whoever answers first
// must leave answer empty, since a set answer means the page is still waiting.
struct DialogJob {
  commands::Answer answer;
  bool ask = false;
};

void showDialog(GtkWindow* parent, const DialogArgs& args, bool ask, commands::Answer answer) {
  GtkMessageType type = args.kind == DialogKind::kWarning ? GTK_MESSAGE_WARNING
                        : args.kind == DialogKind::kError ? GTK_MESSAGE_ERROR
                                                          : GTK_MESSAGE_INFO;
  // The message goes in through "%s", so a percent sign in it is shown rather than read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type, GTK_BUTTONS_NONE, "%s", args.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), args.title.c_str());
  dialogs::FitTitle(GTK_WINDOW(dialog), args.title);
  // Labels are shown as written (no mnemonic underscores).
  if (ask) {
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog),
                                 gtk_button_new_with_label(args.cancel_label.c_str()),
                                 GTK_RESPONSE_CANCEL);
  }
  GtkWidget* ok = gtk_button_new_with_label(args.ok_label.c_str());
  // GTK can make OK the default only if the button may hold the default and is already in the
  // dialog, so both steps precede the default response.
  gtk_widget_set_can_default(ok, TRUE);
  gtk_dialog_add_action_widget(GTK_DIALOG(dialog), ok, GTK_RESPONSE_OK);
  // OK is the default: Return answers it. Escape (and closing the dialog) cancels.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  auto* job = new DialogJob{std::move(answer), ask};
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* job = static_cast<DialogJob*>(data);
        // Everything needed is taken out of job before the dialog is destroyed. The explicit null
        // matters because a moved-from std::function has no guaranteed state, and the destroy
        // notify would answer again if it still looked set.
        commands::Answer a = std::move(job->answer);
        job->answer = nullptr;
        const bool ask = job->ask;
        gtk_widget_destroy(GTK_WIDGET(d));  // job may be gone after this
        if (!a) return;
        if (ask) {
          // Cancel, Escape and closing the dialog all arrive as responses other than OK, so each
          // gives false.
          a(json::Value(response == GTK_RESPONSE_OK));
        } else {
          a(json::Value());
        }
      }),
      job,
      +[](gpointer data, GClosure*) {
        // The dialog went without an answer (its parent was destroyed): the page still hears.
        auto* job = static_cast<DialogJob*>(data);
        if (job->answer) {
          if (job->ask) {
            job->answer(json::Value(false));
          } else {
            job->answer(json::Value());
          }
        }
        delete job;
      },
      static_cast<GConnectFlags>(0));
  gtk_widget_show_all(dialog);
  gtk_widget_grab_focus(ok);  // Return answers OK even where focus would start on Cancel
}

FacilityHandler dialog(std::function<Window*()> window, bool ask) {
  return [window = std::move(window), ask](const commands::Call& call, commands::Answer answer) {
    // Arguments are checked before the window is looked up, so a bad call gets its error text and
    // no dialog appears.
    auto args = ReadDialogArgs(call, ask);
    if (!args) {
      answer(std::unexpected(args.error()));
      return;
    }
    Window* w = window ? window() : nullptr;
    showDialog(w ? w->gtk_window() : nullptr, *args, ask, std::move(answer));
  };
}

}  // namespace

void AddWindowFacilities(Facilities& f, std::function<Window*()> window) {
  f.Add("window:minimize", onWindow(window, [](GtkWindow* w, const auto&, auto answer) {
          gtk_window_iconify(w);
          answer(json::Value());
        }));
  f.Add("window:toggle_maximize", onWindow(window, [](GtkWindow* w, const auto&, auto answer) {
          // The choice follows the state GTK knows now, so a window the user maximized by other
          // means is restored by the next call.
          if (gtk_window_is_maximized(w)) {
            gtk_window_unmaximize(w);
          } else {
            gtk_window_maximize(w);
          }
          answer(json::Value());
        }));
  f.Add("window:close", onWindow(window, [](GtkWindow* w, const auto&, auto answer) {
          // Answered first; the close (and with it the program's exit) follows on the loop.
          answer(json::Value());
          // The extra reference keeps the window object valid until the idle callback has run,
          // even if it is destroyed in between. The callback drops it and removes itself, so it
          // runs once.
          g_idle_add(
              [](gpointer win) {
                gtk_window_close(GTK_WINDOW(win));
                g_object_unref(win);
                return G_SOURCE_REMOVE;
              },
              g_object_ref(w));
        }));
  f.Add("window:set_fullscreen",
        onWindow(window, [](GtkWindow* w, const commands::Call& call, commands::Answer answer) {
          // Read before anything is changed: a missing or mistyped flag leaves the window as it
          // was.
          auto on = ReadFullscreen(call);
          if (!on) {
            answer(std::unexpected(on.error()));
            return;
          }
          if (*on) {
            gtk_window_fullscreen(w);
          } else {
            gtk_window_unfullscreen(w);
          }
          // The window manager applies the change later, so this answer means "asked for", and
          // "window:is_fullscreen" may report the old state for a moment.
          answer(json::Value());
        }));
  f.Add("window:is_fullscreen", onWindow(window, [](GtkWindow* w, const auto&, auto answer) {
          answer(json::Value(isFullscreen(w)));
        }));
  f.Add("window:start_dragging", onWindow(window, [](GtkWindow* w, const auto&, auto answer) {
          startDragging(w);
          answer(json::Value());
        }));
  f.Add("dialog:message", dialog(window, false));
  f.Add("dialog:ask", dialog(window, true));
  // Needs no window, so it is not wrapped in onWindow and answers even when there is none.
  f.Add("app:version", [](const commands::Call&, commands::Answer answer) {
    answer(json::Value(AppVersion()));
  });
}

}  // namespace vantle::desktop::app
