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

// The lexical clean form of a slash-separated path: repeated slashes, "." elements and
// "name/.." pairs removed; "." for an empty result.
std::string CleanPath(std::string_view path);

// The folder part of path, cleaned ("." when path has no slash).
std::string DirOf(std::string_view path);

// The last element of path ("." for an empty path, "/" for the root).
std::string BaseOf(std::string_view path);

}  // namespace vantle::proc
