// A tool call's first record worked out from the tool's name alone, as Claude Code names its
// tools; Pi is started with the same names, so its tool runs read the same way.
#pragma once

#include <string_view>

#include "agent/event.h"
#include "json/value.h"

namespace vantle::agent {

// The record of a new tool call: "mcp__<server>__<name>" is kind "mcp", "Bash" kind "command",
// anything else kind "other"; status "running".
ToolCall claudeTool(std::string_view name, const json::Value& input);

}  // namespace vantle::agent
