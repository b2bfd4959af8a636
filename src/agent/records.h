// The records that describe sessions and backends to the engine and the web client: the
// session summary, a backend's probe status and its models, a sub-agent's result, the backend
// and model of one sub-agent, and the user's decision on a tool call. Members marked "?" are
// left out of the JSON when they hold their zero value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "json/value.h"

namespace vantle::agent {

// The summary of a session. {"id", "docId", "backend", "title", "model"?, "running",
// "groupId"?, "parentId"?, "variant"?, "slot"?, "createdAt", "updatedAt"}.
struct SessionInfo {
  std::string id = {};  // 16 lower-case hexadecimal digits
  std::string docID = {};
  std::string backend = {};
  std::string title = {};
  std::string model = {};  // empty: the backend chooses
  bool running = false;
  std::string groupID = {};   // sessions started together (variants, a parent and its sub-agents)
  std::string parentID = {};  // the session that started this one as a sub-agent
  int variant = 0;
  int slot = 0;  // number of the sub-agent within its parent's run, from 1
  base::SysTime createdAt = {};
  base::SysTime updatedAt = {};  // the time of the latest event

  json::Value ToJSON() const;
  static base::Result<SessionInfo> FromJSON(const json::Value& v);
};

// One model a backend offers. {"id", "name", "description"?, "textOnly"?, "definedIn"?}.
struct Model {
  std::string id = {};
  std::string name = {};  // display name; may be empty
  std::string description = {};
  bool textOnly = false;       // takes no images
  std::string definedIn = {};  // the user's file that declared it

  json::Value ToJSON() const;
};

// What a probe of a backend found. {"id", "name", "available", "version"?, "detail"?,
// "models"?, "defaultModel"?}.
struct BackendStatus {
  std::string id = {};
  std::string name = {};  // display name
  bool available = false;
  std::string version = {};
  std::string detail = {};  // for the user: why it is unavailable, or a hint
  std::vector<Model> models = {};
  std::string defaultModel = {};

  json::Value ToJSON() const;
};

// The result of one sub-agent. {"id", "name", "status", "reply"?, "error"?}.
struct ChildResult {
  std::string id = {};
  std::string name = {};    // the sub-agent's title
  std::string status = {};  // "running", "completed", "stopped", "failed" or "detached"
  std::string reply = {};
  std::string error = {};

  json::Value ToJSON() const;
};

// The backend and model chosen for one sub-agent; an empty backend means the parent's.
// {"backend"?, "model"?}.
struct Slot {
  std::string backend = {};
  std::string model = {};

  json::Value ToJSON() const;
};

// The user's answer to a tool call waiting for permission.
struct Decision {
  std::string value = {};

  // True exactly for "allow", "auto" and "deny", compared case-sensitively.
  bool Valid() const;
  bool operator==(const Decision&) const = default;
};
inline const Decision DecisionAllow{"allow"};  // allow this call
inline const Decision DecisionAuto{"auto"};    // allow it and let the program decide later calls
inline const Decision DecisionDeny{"deny"};    // refuse this call

// The display place of a backend among probe results: "codex" 0, "claude" 1, "cursor" 2,
// "antigravity" 3, "pi" 4, "builtin" 5; any other id 0.
int backendOrder(std::string_view backendID);

// Orders probe results by backendOrder (equal places keep their order).
void sortByBackendOrder(std::vector<BackendStatus>& list);

// text when it has at most n bytes, else its first n bytes followed by "…". The one cutting
// rule for tool outputs, permission inputs, sub-agent replies and prompt names.
std::string truncate(std::string_view text, size_t n);

}  // namespace vantle::agent
