// The agent event: one entry of a session's event stream, and the records it carries (tool
// calls, task lists, token usage, permission requests, questions, the selected layer). Events
// are written to the web client and to the session's event log in the JSON forms below; members
// marked "?" are left out when they hold their zero value (empty text, 0, false, no list, no
// object). Times are RFC 3339 in UTC with up to nine fraction digits, trailing zeros dropped.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "json/value.h"

namespace vantle::agent {

// Event types.
inline constexpr std::string_view kEventPrompt = "prompt";
inline constexpr std::string_view kEventStarted = "started";
inline constexpr std::string_view kEventText = "text";
inline constexpr std::string_view kEventThinking = "thinking";
inline constexpr std::string_view kEventTool = "tool";
inline constexpr std::string_view kEventTodo = "todo";
inline constexpr std::string_view kEventUsage = "usage";
inline constexpr std::string_view kEventPermission = "permission";
inline constexpr std::string_view kEventQuestion = "question";
inline constexpr std::string_view kEventEnded = "ended";

// Outcomes of an "ended" event.
inline constexpr std::string_view kEndCompleted = "completed";
inline constexpr std::string_view kEndStopped = "stopped";
inline constexpr std::string_view kEndFailed = "failed";

// One tool call of the agent. {"kind", "server"?, "name", "input"?, "output"?, "image"?,
// "status"}.
struct ToolCall {
  std::string kind = {};    // "mcp", "command", "file_change", "web_search" or "other"
  std::string server = {};  // the tool server's name, for kind "mcp"
  std::string name = {};
  json::Value input = {};   // the arguments as the program gave them; null when none
  std::string output = {};  // text result as the backend shortened it
  std::string image = {};   // "data:<media type>;base64,<data>" of an image result
  std::string status = {};  // "running", "completed" or "failed"

  json::Value ToJSON() const;
  static base::Result<ToolCall> FromJSON(const json::Value& v);
};

// One entry of the agent's task list. {"text", "done"}.
struct Todo {
  std::string text = {};
  bool done = false;

  json::Value ToJSON() const;
  static base::Result<Todo> FromJSON(const json::Value& v);
};

// Token counts and cost of a turn. {"inputTokens", "cachedInputTokens"?, "cacheWriteTokens"?,
// "outputTokens", "costUsd"?, "turns"?}.
struct Usage {
  int64_t inputTokens = 0;
  int64_t cachedInputTokens = 0;
  int64_t cacheWriteTokens = 0;
  int64_t outputTokens = 0;
  double costUSD = 0;
  int64_t turns = 0;

  json::Value ToJSON() const;
  static base::Result<Usage> FromJSON(const json::Value& v);
};

// A tool call waiting for the user's decision. {"tool", "title"?, "description"?, "input"?,
// "auto"?}.
struct PermissionRequest {
  std::string tool = {};
  std::string title = {};
  std::string description = {};
  json::Value input = {};  // the arguments, shortened for display; null when none
  bool answeredAuto = false;       // the user answered "auto"

  json::Value ToJSON() const;
  static base::Result<PermissionRequest> FromJSON(const json::Value& v);
};

// One choice of a question. {"label", "description", "preview"?}.
struct Option {
  std::string label = {};
  std::string description = {};
  std::string preview = {};

  json::Value ToJSON() const;
  static base::Result<Option> FromJSON(const json::Value& v);
};

// One multiple-choice question; its text is also the key of its answer.
// {"question", "header", "options", "multiSelect"}.
struct Question {
  std::string text = {};
  std::string header = {};
  std::vector<Option> options = {};
  bool multiSelect = false;

  json::Value ToJSON() const;
  static base::Result<Question> FromJSON(const json::Value& v);
};

// A set of questions and, once the user answered, the answers by question text.
// {"questions", "answers"?}.
struct Questions {
  std::vector<Question> list = {};
  std::map<std::string, std::string> answers = {};

  json::Value ToJSON() const;
  static base::Result<Questions> FromJSON(const json::Value& v);
};

// Where a question set stands. {"questionId", "status", "answers"?}.
struct QuestionResult {
  std::string questionID = {};
  std::string status = {};  // "pending", "answered" or "skipped"
  std::map<std::string, std::string> answers = {};

  json::Value ToJSON() const;
};

// The layer the user had selected. {"id", "name"?, "type"?}.
struct Selection {
  std::string id = {};
  std::string name = {};
  std::string type = {};

  json::Value ToJSON() const;
  static base::Result<Selection> FromJSON(const json::Value& v);
};

// One entry of a session's event stream. {"seq", "type", "at", "itemId"?, "text"?, "tool"?,
// "todos"?, "usage"?, "status"?, "error"?, "threadId"?, "selection"?, "images"?, "files"?,
// "permission"?, "question"?}. The session sets Seq and At when it records the event.
struct Event {
  int64_t seq = 0;
  std::string type = {};
  base::SysTime at = {};
  std::string itemID = {};
  std::string text = {};
  std::optional<ToolCall> tool = {};
  std::vector<Todo> todos = {};
  std::optional<agent::Usage> usage = {};
  std::string status = {};
  std::string error = {};
  std::string threadID = {};
  std::optional<agent::Selection> selection = {};
  std::vector<std::string> images = {};
  std::vector<std::string> files = {};
  std::optional<PermissionRequest> permission = {};
  std::optional<Questions> question = {};

  json::Value ToJSON() const;
  static base::Result<Event> FromJSON(const json::Value& v);
};

// The compact JSON text of the event (one line of an event log, without its line feed).
base::Result<std::string> EncodeEvent(const Event& e);
// Parses one line of an event log.
base::Result<Event> DecodeEvent(std::string_view line);

// The time form of agent records: RFC 3339 in UTC ("2026-01-01T10:00:00.5Z").
std::string FormatTime(base::SysTime t);

}  // namespace vantle::agent
