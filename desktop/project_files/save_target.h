// Where a file saved through a save dialog goes: the dialog answers whatever name the user typed
// or picked, and the file must still be of the kind being saved.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "desktop/project_files/save_kind.h"

namespace vantle::desktop::project_files {

struct SaveTarget {
  std::string path;
  // True when the kind's extension was added to the name the dialog answered: the dialog then
  // never asked about replacing the file at path.
  bool extended = false;
};

// The path itself when its name ends with an extension of the kind ("vnt" or "vantle" for a
// document, "jpg" or "jpeg" for JPEG, "html" or "htm" for HTML; any letter case); the path with
// "." and the kind's extension added when its name has no extension or one that names no kind.
// A name whose extension belongs to another kind ("rect.png" for a document) is refused with a
// sentence for the user, so a file of one kind is never written under another kind's name.
base::Result<SaveTarget> save_target(std::string_view path, SaveKind kind);

}  // namespace vantle::desktop::project_files
