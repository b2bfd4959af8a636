// Saving a file the user picked in a save dialog, over whatever it held.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vantle::desktop::dialogs {

// Writes bytes to path, creating the file or replacing it whole. The bytes go to a hidden
// temporary file beside the target first, which is flushed and then renamed over it, and the
// folder is flushed: a failed save leaves the old file as it was and no temporary behind. A
// path that is a symbolic link is followed, so the file it names is replaced and the link
// stays. A replaced file keeps its permission bits; a new one gets the default permissions less
// the file-creation mask. A target that is not writable is refused, as opening it would be.
// Where the target's folder takes no new file but the target itself is writable, the target is
// overwritten in place instead.
//
// The error is the system's error text ("permission denied", "file too large").
base::Status ReplaceFile(std::string_view path, std::string_view bytes);

}  // namespace vantle::desktop::dialogs
