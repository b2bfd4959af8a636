// The daemon's tool server as the command-line backends hand it to their programs: which of its
// tools to approve in advance, and the entry in the "mcpServers" file form that Cursor and
// Antigravity read.
#pragma once

#include <string>
#include <vector>

#include "agent/backend.h"

namespace vantle::agent {

// The tool-server tools to approve in advance: the sub-agent tools only when the entry's
// VANTLE_SPAWN is set and not empty.
std::vector<std::string> mcpTools(const Spec& spec);

// The tool-server entry in the "mcpServers" file form: compact, members sorted, an empty list
// or map as null.
std::string mcpServersJSON(const MCPServer& entry);

}  // namespace vantle::agent
