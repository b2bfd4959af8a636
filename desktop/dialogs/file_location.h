// Turning a dialog's answer (a URI) into a path of this computer, and naming a chosen folder.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::desktop::dialogs {

// The local path of a "file:" URI, as bytes (not necessarily UTF-8). Fails, with a reason for
// the user, for another scheme, a host other than this computer, or a malformed URI.
base::Result<std::string> PathFromUri(std::string_view uri);

// How a chosen folder is shown: its last path component, or the whole path when there is none
// (the root, or a path ending in ".."), with invalid UTF-8 replaced by U+FFFD.
std::string DisplayName(std::string_view path);

}  // namespace vantle::desktop::dialogs
