// The engine's in-process toolbox: the tools of the tool server, run straight against the engine
// for one agent session. The built-in agent calls it instead of starting a tool server, so it
// sees the same tools, texts and results as outside agents; every call acts as the session.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/backend.h"
#include "base/context.h"
#include "base/error.h"
#include "execute/engine.h"
#include "json/value.h"
#include "mcp/backend.h"

namespace vantle::engine {

class Engine;

// How long a question put through the toolbox waits for the user. The built-in agent has no
// tool-call time limit of its own, so it may wait as long as the person needs.
inline constexpr std::chrono::hours toolboxAskLimit{24};

// The tools acting for one agent session. It holds nothing but the engine (borrowed: the engine
// stops every run before it goes) and the session id, so one may be made per run.
class toolbox : public mcp::Backend,
                public mcp::Asker,
                public mcp::Commenter,
                public mcp::Spawner,
                public agent::Toolbox {
 public:
  toolbox(Engine& eng, std::string actor) : eng(&eng), actor(std::move(actor)) {}

  // mcp::Backend. A document is opened by its path on every call; an error opening it comes
  // back unchanged (with an empty result for Execute). Execute and State act as the context's
  // actor, which Call sets.
  base::Result<execute::RunResult> Execute(const base::Context& ctx, const std::string& path,
                                        const execute::Request& req) override;
  base::Result<json::Value> State(const base::Context& ctx, const std::string& path) override;
  base::Result<std::string> Skill(const base::Context& ctx, const std::string& name) override;

  // mcp::Asker: always offered; a question waits up to toolboxAskLimit.
  bool CanAsk() const override { return true; }
  base::Result<mcp::AskResult> AskUser(const base::Context& ctx, const std::string& questionID,
                                       const std::string& questions) override;

  // mcp::Commenter.
  base::Result<json::Value> Comments(const base::Context& ctx, const std::string& path,
                                     const std::string& page, bool resolved) override;
  base::Result<json::Value> ReplyComment(const base::Context& ctx, const std::string& path,
                                         const std::string& threadID,
                                         const std::string& body) override;

  // mcp::Spawner: only a session that is no sub-agent and may start some spawns.
  bool CanSpawn() const override;
  base::Result<json::Value> Spawn(const base::Context& ctx, const std::string& path,
                                  const std::vector<mcp::SubTask>& tasks) override;
  base::Result<json::Value> WaitAgents(
      const base::Context& ctx, const std::optional<std::vector<std::string>>& ids) override;

  // agent::Toolbox: runs one tool as the session; the texts of the result joined by line
  // feeds, its images (base64) in order.
  base::Result<agent::ToolOutput> Call(const base::Context& ctx, std::string_view tool,
                                       std::string_view arguments) override;
  // The tools this session is offered, the sub-agent tools only while it may spawn.
  std::vector<agent::ToolSpec> Specs() override;

 private:
  Engine* eng;
  std::string actor;
};

}  // namespace vantle::engine
