// Closing, trashing and renaming projects from the home screen. The document manager does the
// file work; the engine refuses while an agent or an image generation works on the project,
// saves before closing, forgets its own data about a trashed project (run log, cached
// thumbnail, prompt uploads, idle agent sessions) and keeps the comment store pointed at a
// renamed file.
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"

namespace vantle::engine {

// Refusal of RemoveProject and RenameProject while the project is in use.
inline const base::Error ErrProjectBusy{
    "an agent or image generation is still working on this project; stop it first"};

// ProjectService::Thumbnail has no picture to give: the project is unknown, shows nothing, or
// cannot be rendered here.
inline const base::Error ErrNoThumbnail{"no thumbnail"};

// Writes a thumbnail cache file whole: the bytes go to path + ".tmp" (mode 0644, the folder
// made with mode 0755), whose access and modification times are set to stamp, and which is
// then renamed over path. Errors: "create thumbnail dir: ...", "write thumbnail: ...",
// "stamp thumbnail: ...", "replace thumbnail: ..."; no temporary file stays behind.
base::Status writeThumbnail(std::string_view path, std::string_view png, base::SysTime stamp);

}  // namespace vantle::engine
