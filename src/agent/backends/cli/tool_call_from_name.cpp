/*
 * Splits a tool's name at the double underscores to choose the kind of its record, and attaches
 * the input unchanged.
 */
#include "agent/backends/cli/tool_call_from_name.h"

#include <string>
#include <vector>

#include "base/strings.h"

namespace vantle::agent {

ToolCall claudeTool(std::string_view name, const json::Value& input) {
  ToolCall tc;
  const std::vector<std::string_view> parts = base::Split(name, "__");
  // Exactly three parts are needed: "mcp__a__b__c" has four and becomes "other" under its full
  // name.
  if (parts.size() == 3 && parts[0] == "mcp") {
    tc.kind = "mcp";
    tc.server = std::string(parts[1]);
    tc.name = std::string(parts[2]);
  } else if (name == "Bash") {
    tc.kind = "command";
    tc.name = std::string(name);
  } else {
    tc.kind = "other";
    tc.name = std::string(name);
  }
  tc.input = input;
  tc.status = "running";
  return tc;
}

}  // namespace vantle::agent
