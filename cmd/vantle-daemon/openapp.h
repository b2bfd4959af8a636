// Starting the Vantle desktop program for the mcp command's --open-app.
#pragma once

#include <string>

#include "base/error.h"

namespace vantle::cmd {

// Starts the desktop program, on the document at the absolute path file when one is given.
// The desktop program does not exist for Linux, so there this always fails.
base::Status launchApp(const std::string& file);

}  // namespace vantle::cmd
