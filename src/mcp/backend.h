// What the MCP tools work against: a Backend (run a snippet, read the app state, read a skill
// document) and the optional capabilities a backend may also provide: comments, questions to the
// user and sub-agents. The tools test for a capability with dynamic_cast at every call, so a
// backend whose abilities change between calls is always asked as it is now.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "execute/engine.h"
#include "json/value.h"

namespace vantle::mcp {

// One sub-agent to start: the node it works inside and its task.
struct SubTask {
  std::string NodeID;  // "nodeId"
  std::string Task;    // "task"

  json::Value ToJSON() const;  // {"nodeId", "task"}
};

// The outcome of one question to the user.
struct AskResult {
  std::string QuestionID;                     // "questionId"
  std::string Status;                         // "answered", "skipped" or still open ("pending")
  std::map<std::string, std::string> Answers;  // "answers": question → answer; left out when empty
  bool NoUser = false;                         // "noUser": left out when false

  json::Value ToJSON() const;
  // Reads the JSON form; a member of the wrong type is an error.
  static base::Result<AskResult> FromJSON(const json::Value& v);

  // The text the agent reads.
  std::string Text() const;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Runs a snippet on the document at path. A run that fails is a Result with success false;
  // an error means the run could not be asked for at all.
  virtual base::Result<execute::RunResult> Execute(const base::Context& ctx, const std::string& path,
                                                const execute::Request& req) = 0;
  // The application state of the document at path.
  virtual base::Result<json::Value> State(const base::Context& ctx, const std::string& path) = 0;
  // A skill document: "vantle", "vantle/execute", "<skill>/<document>".
  virtual base::Result<std::string> Skill(const base::Context& ctx, const std::string& name) = 0;
};

class Commenter {
 public:
  virtual ~Commenter() = default;
  virtual base::Result<json::Value> Comments(const base::Context& ctx, const std::string& path,
                                             const std::string& page, bool resolved) = 0;
  virtual base::Result<json::Value> ReplyComment(const base::Context& ctx, const std::string& path,
                                                 const std::string& threadID,
                                                 const std::string& body) = 0;
};

class Spawner {
 public:
  virtual ~Spawner() = default;
  virtual bool CanSpawn() const = 0;
  virtual base::Result<json::Value> Spawn(const base::Context& ctx, const std::string& path,
                                          const std::vector<SubTask>& tasks) = 0;
  // ids: none means every sub-agent of the caller.
  virtual base::Result<json::Value> WaitAgents(
      const base::Context& ctx, const std::optional<std::vector<std::string>>& ids) = 0;
};

class Asker {
 public:
  virtual ~Asker() = default;
  virtual bool CanAsk() const = 0;
  // questions is the raw JSON text of the tool's whole arguments object when asking anew, and
  // empty when questionID resumes an earlier ask.
  virtual base::Result<AskResult> AskUser(const base::Context& ctx, const std::string& questionID,
                                          const std::string& questions) = 0;
};

}  // namespace vantle::mcp
