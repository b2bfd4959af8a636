/*
 * Prepares the tool server's settings for the command-line programs, as tool names and as a JSON
 * text built from the innermost object outwards.
 */
#include "agent/backends/cli/tool_server.h"

#include "json/value.h"
#include "json/write.h"
#include "mcp/server.h"

namespace vantle::agent {

std::vector<std::string> mcpTools(const Spec& spec) {
  auto spawn = spec.mcp.env.find("VANTLE_SPAWN");
  return mcp::ToolNames(spawn != spec.mcp.env.end() && !spawn->second.empty());
}

std::string mcpServersJSON(const MCPServer& entry) {
  // With only the command "v" set, the result is
  // {"mcpServers":{"vantle":{"args":null,"command":"v","env":null}}}.
  json::Value args;
  if (!entry.args.empty()) {
    args = json::Value::Array();
    for (const std::string& a : entry.args) args.Push(a);
  }
  json::Value env;
  if (!entry.env.empty()) {
    env = json::Value::Object();
    for (const auto& [k, v] : entry.env) env.Set(k, v);
  }
  json::Value server = json::Value::Object();
  server.Set("args", args);
  server.Set("command", entry.command);
  server.Set("env", env);
  json::Value servers = json::Value::Object();
  servers.Set("vantle", server);
  json::Value config = json::Value::Object();
  config.Set("mcpServers", servers);
  // If writing fails, the caller gets an object that names no server.
  return json::Write(config).value_or("{}");
}

}  // namespace vantle::agent
