// Package-manager command shims for Windows. npm installs a command-line program as a ".cmd"
// batch file that runs node on the program's script; starting the batch file would let cmd.exe
// interpret the arguments, so a command for such a shim runs node on the script directly.
// Internal to Command; exposed for tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace re2 {
class RE2;
}

namespace vantle::proc {

// Finds the script line of an npm shim, e.g. `"%dp0%\node_modules\pkg\cli.js" %*`; its one
// group is the script's path relative to the shim's folder, with backslashes.
const re2::RE2& shimTarget();

// Finds the program "node" on the search path. Replaceable (tests); set it before any task
// starts and only read it afterwards.
extern std::function<base::Result<std::string>()> lookNode;

// Whether path names a batch file: the extension of its last element is ".cmd" or ".bat" in
// any letter case.
bool isBatch(std::string_view path);

struct Unshimmed {
  std::string program;              // what to run
  std::vector<std::string> prefix;  // arguments to put ahead of the caller's (the script)
};

// The program behind a shim: node (the "node.exe" beside the shim, else lookNode) with the
// shim's script as first argument. Anything that does not work out (not a batch file,
// unreadable, no shim line, script or node missing) gives path itself and no prefix.
Unshimmed unshim(std::string_view path);

}  // namespace vantle::proc
