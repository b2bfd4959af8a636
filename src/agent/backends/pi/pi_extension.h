// The extension module handed to Pi for one run ("vantle.js"): it registers the daemon's tool
// server with Pi and keeps Pi's own file-changing tools ("edit", "write") inside the document's
// folder, after resolving the path as Pi would and following symbolic links.
#pragma once

#include <string>
#include <string_view>

#include "agent/backend.h"

namespace vantle::agent {

// Why a blocked "edit" or "write" call was refused.
inline constexpr std::string_view piOutsideReason =
    "Vantle lets Pi change files only inside the document's folder.";

// The ECMAScript module for the tool-server entry (registered only when it has a command) and
// the work folder (empty: every "edit" and "write" is blocked). Every value from outside enters
// the module as a JSON literal, so no path or variable can leave its string.
std::string piExtension(const MCPServer& entry, std::string_view workDir);

}  // namespace vantle::agent
