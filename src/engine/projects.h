// Removing and renaming projects from the home screen. The document manager does the file
// work; the engine refuses while an agent or an image generation works on the project and
// saves before closing.
//
// Least form: the thumbnail cache, the comment sidecar check and the removal of the daemon's
// own data about a trashed project (run log, thumbnail, uploads, idle agent sessions) come
// with the projects and comments work; Engine::RemoveProject and Engine::RenameProject are
// their entry points and keep their contracts.
#pragma once

#include "base/error.h"

namespace vantle::engine {

// Refusal of RemoveProject and RenameProject while the project is in use.
inline const base::Error ErrProjectBusy{
    "an agent or image generation is still working on this project; stop it first"};

}  // namespace vantle::engine
