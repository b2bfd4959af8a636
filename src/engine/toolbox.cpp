/*
 * Carries an agent session's tool calls into the engine. Call puts the session's id into the
 * context and hands the toolbox itself to mcp::Call, which comes back through the overrides here;
 * these open the document by path where they need one and pass the work to the engine's services.
 * Execute, State and the comment methods rely on the actor in that context, while asking, spawning
 * and waiting pass the stored id themselves. Specs lists the tools through the same interface, so
 * the offer follows what the session may do at that moment.
 */
#include "engine/toolbox.h"

#include <memory>

#include "agent/manager.h"
#include "doc/actor.h"
#include "engine/agent_service.h"
#include "engine/comment_service.h"
#include "engine/engine.h"
#include "mcp/server.h"

namespace vantle::engine {

base::Result<execute::RunResult> toolbox::Execute(const base::Context& ctx, const std::string& path,
                                               const execute::Request& req) {
  auto d = eng->Open(ctx, path);
  if (!d) return base::Fail(d.error());
  // The engine's own Execute, so pre-runs, the text-only hint and the run log apply exactly as
  // for a script posted over HTTP.
  return eng->Execute(ctx, **d, req);
}

base::Result<json::Value> toolbox::State(const base::Context& ctx, const std::string& path) {
  auto d = TRY(eng->Open(ctx, path));
  return eng->AppState(ctx, *d);
}

base::Result<std::string> toolbox::Skill(const base::Context&, const std::string& name) {
  return eng->Skills().Get(name);
}

base::Result<mcp::AskResult> toolbox::AskUser(const base::Context& ctx,
                                              const std::string& questionID,
                                              const std::string& questions) {
  return eng->AgentRuns().askUser(ctx, actor, questionID, toolboxAskLimit, questions);
}

base::Result<json::Value> toolbox::Comments(const base::Context& ctx, const std::string& path,
                                            const std::string& page, bool resolved) {
  auto d = TRY(eng->Open(ctx, path));
  return eng->Comments().AgentComments(ctx, *d, page, resolved);
}

base::Result<json::Value> toolbox::ReplyComment(const base::Context& ctx, const std::string& path,
                                                const std::string& threadID,
                                                const std::string& body) {
  auto d = TRY(eng->Open(ctx, path));
  return eng->Comments().AgentReply(ctx, *d, threadID, body);
}

bool toolbox::CanSpawn() const { return eng->AgentRuns().Agents().CanSpawn(actor); }

base::Result<json::Value> toolbox::Spawn(const base::Context& ctx, const std::string& path,
                                         const std::vector<mcp::SubTask>& tasks) {
  auto d = TRY(eng->Open(ctx, path));
  return eng->AgentRuns().SpawnAgents(ctx, *d, actor, tasks);
}

// A missing list and an empty one reach the manager as the same value, so an explicit empty list
// also waits for all of them.
base::Result<json::Value> toolbox::WaitAgents(
    const base::Context& ctx, const std::optional<std::vector<std::string>>& ids) {
  // No list waits for every sub-agent of the session.
  return eng->AgentRuns().WaitAgents(ctx, actor, ids.value_or(std::vector<std::string>{}));
}

// An error here means the call itself failed, such as an unknown tool or malformed arguments. A
// tool's own complaint comes back as output with isError set, for the model to read.
base::Result<agent::ToolOutput> toolbox::Call(const base::Context& ctx, std::string_view tool,
                                              std::string_view arguments) {
  const base::Context as = doc::WithActor(ctx, actor);
  mcp::ToolResult r = TRY(mcp::Call(as, *this, tool, arguments));
  agent::ToolOutput out{.isError = r.IsError};
  // A flag rather than a test for empty text, so an empty first part still gets its line feed: ""
  // and "a" join to "\na". Content that is neither text nor image is dropped.
  bool first = true;
  for (mcp::Content& c : r.Contents) {
    if (c.Type == "text") {
      if (!first) out.text += '\n';
      out.text += c.Text;
      first = false;
    } else if (c.Type == "image") {
      out.images.push_back(std::move(c.Data));
    }
  }
  return out;
}

std::vector<agent::ToolSpec> toolbox::Specs() {
  std::vector<agent::ToolSpec> specs;
  // The list is built anew for this call, so its fields can be moved out.
  for (mcp::Tool& t : mcp::Tools(*this)) {
    specs.push_back(agent::ToolSpec{.name = std::move(t.Name),
                                    .description = std::move(t.Description),
                                    .parameters = std::move(t.InputSchema)});
  }
  return specs;
}

// The id is copied, so the view need not outlive this call. It is not checked: an unknown session
// gets a toolbox too, without the spawn tools.
std::shared_ptr<agent::Toolbox> AgentService::agentToolbox(std::string_view sessionID) {
  return std::make_shared<toolbox>(eng_, std::string(sessionID));
}

}  // namespace vantle::engine
