// The mcp command: the MCP server on standard input and output for a coding agent.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/log.h"

namespace vantle::cmd {

// Runs mcp with args (the words after "mcp"): 0 when standard input ends, 1 when the settings
// do not load, --require-daemon finds no daemon or the server fails, 2 for a bad flag. It moves
// the protocol onto private descriptors first: from then on descriptor 0 reads /dev/null and
// descriptor 1 writes to standard error, so nothing else can take requests or write into the
// stream.
int runMCP(const std::vector<std::string>& args, std::ostream& err, const base::Logger& log);

}  // namespace vantle::cmd
