// The native file dialogs of the desktop window: GtkFileChooserNative (GTK's own dialog, no
// portal), transient for the main window. Each dialog is built and shown on the event loop and
// answered through its "response" signal; the job thread that asked waits for that answer, so
// the loop never waits and runs no nested loop, and several dialogs can be open at once.
#pragma once

#include <functional>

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

// A file-name pattern that matches the extension in any letter case ("vnt" → "*.[vV][nN][tT]").
std::string AnyCasePattern(std::string_view extension);

}  // namespace vantle::desktop::dialogs
