// The tool backend of an MCP server that runs beside a daemon: every tool call becomes one or
// more requests to the daemon's HTTP API on the loopback interface, so the document is changed
// by the daemon that owns it. Documents are opened by path before every operation on them.
#pragma once

#include <chrono>
#include <string>

#include "mcp/backend.h"
#include "netguard/client.h"

namespace vantle::mcp {

// The limit of one request to the daemon, from connecting to the end of the answer.
inline constexpr std::chrono::seconds kRemoteTimeout{60};

class RemoteBackend : public Backend, public Commenter, public Spawner, public Asker {
 public:
  RemoteBackend(std::string base, std::string token, std::string agent);

  std::string Base;  // "http://host:port", no trailing slash
  std::string Dir;   // folder for relative document paths; may be empty
  bool Spawning = false;

  base::Result<execute::Result> Execute(const base::Context& ctx, const std::string& path,
                                        const execute::Request& req) override;
  base::Result<json::Value> State(const base::Context& ctx, const std::string& path) override;
  base::Result<std::string> Skill(const base::Context& ctx, const std::string& name) override;

  base::Result<json::Value> Comments(const base::Context& ctx, const std::string& path,
                                     const std::string& page, bool resolved) override;
  base::Result<json::Value> ReplyComment(const base::Context& ctx, const std::string& path,
                                         const std::string& threadID,
                                         const std::string& body) override;

  // Only with spawning allowed and an agent session id: the daemon starts sub-agents for known
  // agents only.
  bool CanSpawn() const override;
  base::Result<json::Value> Spawn(const base::Context& ctx, const std::string& path,
                                  const std::vector<SubTask>& tasks) override;
  base::Result<json::Value> WaitAgents(
      const base::Context& ctx, const std::optional<std::vector<std::string>>& ids) override;

  // True with an agent session id: the daemon takes questions from known agents only.
  bool CanAsk() const override;
  base::Result<AskResult> AskUser(const base::Context& ctx, const std::string& questionID,
                                  const std::string& questions) override;

  // The document id of the document at path, opened (or found open) by the daemon.
  base::Result<std::string> openID(const base::Context& ctx, const std::string& path);
  // POSTs the JSON text body to route; the answer object, or the daemon's refusal as an error.
  base::Result<json::Value> post(const base::Context& ctx, const std::string& route,
                                 const std::string& body);
  // GETs route; the decoded answer on a success status.
  base::Result<json::Value> get(const base::Context& ctx, const std::string& route);

 private:
  base::Result<netguard::Response> send(const base::Context& ctx, const std::string& method,
                                        const std::string& route, const std::string* body);

  std::string agent_;
  netguard::Headers headers_;  // added to every request
  netguard::Client http_;
};

inline RemoteBackend NewRemoteBackend(std::string base, std::string token, std::string agent) {
  return RemoteBackend(std::move(base), std::move(token), std::move(agent));
}

// Go's url.PathEscape and url.QueryEscape.
std::string pathEscape(std::string_view s);
std::string queryEscape(std::string_view s);

// Reads the JSON form of a run's result.
base::Result<execute::Result> resultFromJSON(const json::Value& v);

}  // namespace vantle::mcp
