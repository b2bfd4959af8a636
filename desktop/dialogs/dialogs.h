// The native file dialogs as the commands see them: one request in, the user's answer out. The
// program shows them with the toolkit (gtk_dialogs.h); tests answer them with fakes.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantle::desktop::dialogs {

enum class DialogAction { kOpenFile, kOpenFolder, kSaveFile };

// One named filter: the files whose names end with "." and one of the extensions (any case).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// A dialog with the toolkit's defaults (no title of its own, no starting folder) and only these
// settings.
struct DialogRequest {
  DialogAction action = DialogAction::kOpenFile;
  std::optional<FileFilter> filter;
  // The file name a save dialog proposes; unused by the other two.
  std::string suggested_name;
  // Asked, while the dialog is still open, about the local path the user accepts: a sentence
  // that names the file and says why it cannot be taken, or nothing. A refused choice is told
  // in a box over the dialog, which stays open for another choice; a save is refused before
  // the dialog asks whether to replace an existing file. Unset: every choice is taken.
  std::function<std::optional<std::string>(const std::string& path)> refuse;
};

// The user's answer: the chosen location as a URI, or nothing when the dialog was cancelled.
using DialogAnswer = std::optional<std::string>;

// What a dialog's wait gives when the program closes before the user answered.
inline constexpr std::string_view kClosing = "The program is closing.";

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows the dialog and waits, on the calling job thread, for the user's answer. Fails when the
  // dialog could not be shown, or with kClosing when stop is requested first. Several calls may
  // wait at once, each for its own dialog.
  virtual base::Result<DialogAnswer> Show(const DialogRequest& request, std::stop_token stop) = 0;
};

}  // namespace vantle::desktop::dialogs
