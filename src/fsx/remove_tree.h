// Removing a folder tree without ever following a symbolic link inside it.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vantle::fsx {

// Removes path with everything in it. Folders are entered by descriptor with O_NOFOLLOW, so a
// link inside (or one swapped in for a folder meanwhile) is removed as a link, never followed
// out of the tree. A missing path is success. Errors: "remove <path>: <cause>", "open <path>:
// <cause>"; the first failure is answered after the rest has been tried.
base::Status RemoveTree(std::string_view path);

}  // namespace vantle::fsx
