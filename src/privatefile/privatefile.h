// Files that only their owner may read or write (mode 0600): the settings file, the token file
// and the discovery record. Failures are the system's errors, unchanged; callers name the step.
#pragma once

#include <string_view>

#include "base/error.h"
#include "fsx/file.h"
#include "fsx/ops.h"

namespace vantle::privatefile {

// Creates a new file in dir (the system's temporary folder when dir is empty) named after
// pattern with its last "*" replaced by a random decimal number (appended when there is no
// "*"), and gives it mode 0600 whatever the process's file-creation mask. The name never
// belongs to an existing file. The caller owns the open file: it writes, closes and renames or
// removes it. Errors: "open <path>: <cause>", "chmod <path>: <cause>" (the file is then closed
// and removed), "createtemp <pattern>: pattern contains path separator".
base::Result<fsx::File> CreateTemp(std::string_view dir, std::string_view pattern,
                                   const fsx::Ops& ops = fsx::SystemOps());

// Replaces the file at path with data, owner-only and atomically: the data goes to a hidden
// sibling (".<name>-<random>"), is flushed to the disk and renamed over path. The folder itself
// is not flushed: a crash may then undo the rename and leave the previous whole file, which for
// these files (the discovery record, an agent's settings, a thread as of its last turn but one)
// costs no more than the write that was under way. On failure no temporary file is left behind and path is untouched.
base::Status WriteFile(std::string_view path, std::string_view data,
                       const fsx::Ops& ops = fsx::SystemOps());

}  // namespace vantle::privatefile
