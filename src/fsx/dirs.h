// Folder creation.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "fsx/ops.h"

namespace vantle::fsx {

// Creates path and every missing parent with mode (less the process's file-creation mask).
// A path that is already a folder is success; one that exists as something else fails with
// "mkdir <path>: not a directory". Other failures: "mkdir <the folder that failed>: <cause>".
base::Status MkdirAll(std::string_view path, mode_t mode, const Ops& ops = SystemOps());

// The names of the entries of a folder ("." and ".." left out), sorted by bytes.
// Failure: "open <path>: <cause>".
base::Result<std::vector<std::string>> ReadDirNames(std::string_view path);

}  // namespace vantle::fsx
