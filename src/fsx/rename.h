// The one call through which every atomic replacement of a file ends.
#pragma once

#include <string_view>

#include "base/error.h"
#include "fsx/ops.h"

namespace vantle::fsx {

// Moves from over to with the system's atomic rename: readers see the old file or the new one,
// never a mix. The system's error comes back unchanged as "rename <from> <to>: <cause>", with
// one guard: when to is an existing folder the call fails with "file exists" instead of letting
// a folder silently replace an empty one.
base::Status Rename(std::string_view from, std::string_view to, const Ops& ops = SystemOps());

}  // namespace vantle::fsx
