// Finding the coding-agent programs (claude, codex, cursor-agent, agy, pi). Desktop launches
// give the daemon a bare search path, so the login shell's search path is merged in first and
// the usual tool folders are tried after it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::agent {

// With an override: the override itself when anything exists at that path (a folder too: the
// program's start reports what is wrong with it), else "%s not found at %s: %w" (name,
// override, the lookup error). Without one: the first executable of that name on the search
// path (after useLoginPath), else the first entry of that name that is not a folder in
// /opt/homebrew/bin, /usr/local/bin and, when the home folder is known and absolute, the
// "bin" folders of its .local, .npm-global, .bun and .cargo; else "<name> is not installed or
// not on PATH".
base::Result<std::string> FindBinary(std::string_view name, std::string_view override);

}  // namespace vantle::agent
