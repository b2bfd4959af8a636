// Finding programs on the search path, as a shell does.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::proc {

// The program a command names. A name holding "/" is checked as it is; any other is searched
// in the folders of PATH in order (an empty entry is the current folder). A hit must be an
// executable file that is not a folder. A hit reached through a relative PATH entry is refused
// rather than run from wherever the daemon happens to be. Errors read
// `exec: "name": executable file not found in $PATH` (wrapping ErrNotFound) or
// `exec: "name": <system error>`.
base::Result<std::string> LookPath(std::string_view file);

// The program search path of the daemon: the one set by SetSearchPath, else PATH of its own
// environment. LookPath searches it and every child gets it as its PATH (see Env).
std::string SearchPath();

// Replaces the daemon's search path for lookups and children without touching the process
// environment, which other threads may be reading (setenv while another thread calls getenv
// can crash). An empty path goes back to PATH of the environment.
void SetSearchPath(std::string path);

// The lexical clean form of a slash-separated path: repeated slashes, "." elements and
// "name/.." pairs removed; "." for an empty result.
std::string CleanPath(std::string_view path);

// The folder part of path, cleaned ("." when path has no slash).
std::string DirOf(std::string_view path);

// The last element of path ("." for an empty path, "/" for the root).
std::string BaseOf(std::string_view path);

}  // namespace vantle::proc
