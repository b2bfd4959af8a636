// New files under names nobody holds: the temporary siblings that replacements and owner-only
// files are written through.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "base/error.h"
#include "fsx/file.h"
#include "fsx/ops.h"

namespace vantle::fsx {

// The mode a new file gets.
struct FileMode {
  mode_t bits = 0644;
  // Set bits exactly, whatever the process's file-creation mask: owner-only files, or a copy
  // of a replaced file's mode. Otherwise the mask applies, as to any file the program creates.
  bool exact = false;
};

// Creates a new file in dir (the system's temporary folder when dir is empty) named after
// pattern with its last "*" replaced by a random decimal number (appended when there is no
// "*"), opened for reading and writing with the given mode. The name never belongs to an
// existing file. The caller owns the open file: it writes, closes and renames or removes it.
// Errors: "open <path>: <cause>", "chmod <path>: <cause>" (the file is then closed and
// removed), "createtemp <pattern>: pattern contains path separator".
base::Result<File> CreateTemp(std::string_view dir, std::string_view pattern, FileMode mode,
                              const Ops& ops = SystemOps());

}  // namespace vantle::fsx
