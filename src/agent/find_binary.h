// Finding the coding-agent programs (codex, claude, ...). Desktop launches give the daemon a
// bare search path, so beyond it the login shell's search path and the usual per-user program
// folders are searched too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantle::agent {

inline const base::Error ErrBinaryNotFound{"agent program not found"};

// override when it names an existing file; else name on the daemon's search path, then on the
// login shell's search path, then in the user program folders (userProgramDirs). Fails with
// "%w: %q" (ErrBinaryNotFound, name) when none has it.
base::Result<std::string> FindBinary(std::string_view name, std::string_view override);

// The per-user folders where agent programs are commonly installed, under home.
std::vector<std::string> userProgramDirs(std::string_view home);

}  // namespace vantle::agent
