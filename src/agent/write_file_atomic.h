// Replacing a file that an agent program reads (its tool-server configuration, a long prompt)
// in one step, so the program never reads half of it.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vantle::agent {

// Replaces the file at path with data through an owner-only (0600) sibling ".<name>-<random>"
// moved over it by rename; the result keeps that mode. On failure the temporary file is removed
// and path is untouched. Errors are the system's, unchanged.
base::Status writeFileAtomic(std::string_view path, std::string_view data);

}  // namespace vantle::agent
