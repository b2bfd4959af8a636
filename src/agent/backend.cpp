/*
 * Makes changed copies of a tool-server entry, replacing a variable that is already set.
 */
#include "agent/backend.h"

namespace vantle::agent {

MCPServer MCPServer::WithEnv(std::string_view name, std::string_view value) const {
  MCPServer out = *this;
  if (command.empty()) return out;
  out.env.insert_or_assign(std::string(name), std::string(value));
  return out;
}

}  // namespace vantle::agent
