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
  std::string Kind = {};    // "mcp", "command", "file_change", "web_search" or "other"
  std::string Server = {};  // the tool server's name, for kind "mcp"
  std::string Name = {};
  json::Value Input = {};   // the arguments as the program gave them; null when none
  std::string Output = {};  // text result as the backend shortened it
  std::string Image = {};   // "data:<media type>;base64,<data>" of an image result
  std::string Status = {};  // "running", "completed" or "failed"

  json::Value ToJSON() const;
  static base::Result<ToolCall> FromJSON(const json::Value& v);
};

// One entry of the agent's task list. {"text", "done"}.
struct Todo {
  std::string Text = {};
  bool Done = false;

  json::Value ToJSON() const;
  static base::Result<Todo> FromJSON(const json::Value& v);
};

// Token counts and cost of a turn. {"inputTokens", "cachedInputTokens"?, "cacheWriteTokens"?,
// "outputTokens", "costUsd"?, "turns"?}.
struct Usage {
  int64_t InputTokens = 0;
  int64_t CachedInputTokens = 0;
  int64_t CacheWriteTokens = 0;
  int64_t OutputTokens = 0;
  double CostUSD = 0;
  int64_t Turns = 0;

  json::Value ToJSON() const;
  static base::Result<Usage> FromJSON(const json::Value& v);
};

// A tool call waiting for the user's decision. {"tool", "title"?, "description"?, "input"?,
// "auto"?}.
struct PermissionRequest {
  std::string Tool = {};
  std::string Title = {};
  std::string Description = {};
  json::Value Input = {};  // the arguments, shortened for display; null when none
  bool Auto = false;       // the user answered "auto"

  json::Value ToJSON() const;
  static base::Result<PermissionRequest> FromJSON(const json::Value& v);
};

// One choice of a question. {"label", "description", "preview"?}.
struct Option {
  std::string Label = {};
  std::string Description = {};
  std::string Preview = {};

  json::Value ToJSON() const;
  static base::Result<Option> FromJSON(const json::Value& v);
};

// One multiple-choice question; its text is also the key of its answer.
// {"question", "header", "options", "multiSelect"}.
struct Question {
  std::string Text = {};
  std::string Header = {};
  std::vector<Option> Options = {};
  bool MultiSelect = false;

  json::Value ToJSON() const;
  static base::Result<Question> FromJSON(const json::Value& v);
};

// A set of questions and, once the user answered, the answers by question text.
// {"questions", "answers"?}.
struct Questions {
  std::vector<Question> List = {};
  std::map<std::string, std::string> Answers = {};

  json::Value ToJSON() const;
  static base::Result<Questions> FromJSON(const json::Value& v);
};

// Where a question set stands. {"questionId", "status", "answers"?}.
struct QuestionResult {
  std::string QuestionID = {};
  std::string Status = {};  // "pending", "answered" or "skipped"
  std::map<std::string, std::string> Answers = {};

  json::Value ToJSON() const;
};

// The layer the user had selected. {"id", "name"?, "type"?}.
struct Selection {
  std::string ID = {};
  std::string Name = {};
  std::string Type = {};

  json::Value ToJSON() const;
  static base::Result<Selection> FromJSON(const json::Value& v);
};

// One entry of a session's event stream. {"seq", "type", "at", "itemId"?, "text"?, "tool"?,
// "todos"?, "usage"?, "status"?, "error"?, "threadId"?, "selection"?, "images"?, "files"?,
// "permission"?, "question"?}. The session sets Seq and At when it records the event.
struct Event {
  int64_t Seq = 0;
  std::string Type = {};
  base::SysTime At = {};
  std::string ItemID = {};
  std::string Text = {};
  std::optional<ToolCall> Tool = {};
  std::vector<Todo> Todos = {};
  std::optional<agent::Usage> Usage = {};
  std::string Status = {};
  std::string Error = {};
  std::string ThreadID = {};
  std::optional<agent::Selection> Selection = {};
  std::vector<std::string> Images = {};
  std::vector<std::string> Files = {};
  std::optional<PermissionRequest> Permission = {};
  std::optional<Questions> Question = {};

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
