// The native file dialogs of the desktop window: GTK's own file chooser dialog, transient for
// the main window. (Not GtkFileChooserNative, which shows the same dialog without a portal but
// gives no say before its question about replacing a file.) Each dialog is built and shown on the event loop and
// answered through its "response" signal; the job thread that asked waits for that answer, so
// the loop never waits and runs no nested loop, and several dialogs can be open at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "desktop/commands/dispatcher.h"
#include "desktop/dialogs/dialogs.h"

namespace vantle::desktop::dialogs {

class GtkDialogs final : public Dialogs {
 public:
  // parent gives, on the event loop, the window the dialogs belong to (null: none yet); post
  // runs a function on the event loop.
  GtkDialogs(std::function<GtkWindow*()> parent, commands::PostToLoop post);

  base::Result<DialogAnswer> Show(const DialogRequest& request, std::stop_token stop) override;

 private:
  std::function<GtkWindow*()> parent_;
  commands::PostToLoop post_;
};

// Makes a message box wide enough for its whole title: a box as narrow as its message would cut
// its own title short in the window manager's frame, which also holds the frame's buttons.
void FitTitle(GtkWindow* box, const std::string& title);

// A file-name pattern that matches the extension in any letter case ("vnt" → "*.[vV][nN][tT]").
std::string AnyCasePattern(std::string_view extension);

}  // namespace vantle::desktop::dialogs
