// The agent routes: the backends, the agent sessions of a document, starting and continuing
// runs, a session's record, event stream and prompt images, stopping a run, the user's answers
// to permission requests and questions, and what an agent's own tool server asks for
// (sub-agents, waiting for them, questions to the user).
#pragma once

#include <optional>
#include <string>

#include "api/server.h"
#include "base/error.h"

namespace vantle::engine {
class AgentService;
}

namespace vantle::api {

// The status of an agent manager or engine error: 404 for an unknown session, permission
// request or question; 409 for a busy session, too many runs, a session not running or no
// sub-agents left; 403 for a session that may not start sub-agents; 400 for anything else.
int agentStatus(const base::Error& err);

// The calling agent of spawn, wait and ask: the X-Vantle-Agent header when well-formed.
std::optional<std::string> agentCaller(const Call& call);

// Registers the agent routes in the order of the route table, with their body limits.
base::Status RegisterAgentRoutes(Server& server, engine::AgentService& runs);

}  // namespace vantle::api
