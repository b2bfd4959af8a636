// The tool backend of an MCP server that runs beside a daemon: every tool call becomes one or
// more requests to the daemon's HTTP API on the loopback interface, so the document is changed
// by the daemon that owns it. Documents are opened by path before every operation on them;
// runs and state reads skip that step for a document this backend opened before, while the
// file it was opened from is still there (see openID).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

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

  base::Result<execute::RunResult> Execute(const base::Context& ctx, const std::string& path,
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
  // The id an earlier open gave for path, while the daemon's file for it still exists; else
  // nothing. The daemon keeps an open document's id until it closes it, and then refuses the
  // id (404), after which the caller opens the path again (forgetID first).
  std::optional<std::string> knownID(const std::string& path) const;
  void forgetID(const std::string& path);
  // POSTs the JSON text body to route; the answer object, or the daemon's refusal as an error.
  base::Result<json::Value> post(const base::Context& ctx, const std::string& route,
                                 const std::string& body);
  // GETs route; the decoded answer on a success status. status, when given, gets the answer's
  // status (left alone when the daemon was not reached).
  base::Result<json::Value> get(const base::Context& ctx, const std::string& route,
                                int* status = nullptr);

 private:
  base::Result<netguard::Response> send(const base::Context& ctx, const std::string& method,
                                        const std::string& route, const std::string* body);

  // One document operation by id: through the id known for path when there is one (again
  // after opening the path when the daemon no longer has that id open), else after opening.
  // op answers the daemon's HTTP status beside its result.
  template <class T>
  base::Result<T> onDocument(const base::Context& ctx, const std::string& path,
                             const std::function<std::pair<base::Result<T>, int>(
                                 const std::string& id)>& op);

  // What earlier opens gave: the absolute path asked for, the daemon's file and the id.
  struct knownDocument {
    std::string file;
    std::string id;
  };
  struct knownDocuments {
    std::mutex mu;
    std::map<std::string, knownDocument> byPath;
  };

  std::string agent_;
  netguard::Headers headers_;  // added to every request
  netguard::Client http_;
  std::shared_ptr<knownDocuments> known_ = std::make_shared<knownDocuments>();
};

inline RemoteBackend NewRemoteBackend(std::string base, std::string token, std::string agent) {
  return RemoteBackend(std::move(base), std::move(token), std::move(agent));
}

// Go's url.PathEscape and url.QueryEscape.
std::string pathEscape(std::string_view s);
std::string queryEscape(std::string_view s);

// Reads the JSON form of a run's result.
base::Result<execute::RunResult> resultFromJSON(const json::Value& v);

}  // namespace vantle::mcp
