// Claude Code's stream-JSON output turned into agent events: the conversation id, text and
// thinking blocks, tool calls and their results, usage and the final result, and the partial
// input of `execute` calls while the program is still writing them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/backend.h"
#include "agent/event.h"
#include "json/value.h"

namespace vantle::agent {

// Tool outputs longer than this many bytes are cut.
inline constexpr size_t maxClaudeOutput = 8000;

// The tool of the design tool server whose partial input is streamed.
inline constexpr std::string_view claudeExecuteTool = "mcp__vantle__execute";

// An `execute` call being written: its id, its input text so far, and the byte length of the
// decoded script last handed on.
struct streamedCall {
  std::string id = {};
  std::string json = {};
  size_t sent = 0;
};

// The state of one run's output.
struct claudeParser {
  explicit claudeParser(std::function<void(const Snippet&)> s = {}) : stream(std::move(s)) {}

  // The events of one output line, in order; nothing for a line that does not decode.
  std::vector<Event> parse(std::string_view line);

  std::map<std::string, ToolCall> tools = {};  // live tool calls by tool-use id
  std::string failure = {};                    // the error of a failed result
  bool done = false;                           // a "result" line was seen
  std::function<void(const Snippet&)> stream = {};
  std::optional<std::map<int64_t, streamedCall>> writing = {};  // calls being written, by index

 private:
  void streamEvent(const json::Value& event);
};

// A permission request or question of the program. Read from {"type": "control_request",
// "request_id", "request": {"subtype", "tool_name", "input", "title", "description",
// "tool_use_id", "blocked_path"}}.
struct controlRequest {
  std::string id = {};
  std::string subtype = {};
  std::string tool = {};
  std::string input = {};  // compact JSON; empty when the request has none
  std::string title = {};
  std::string description = {};
  std::string toolUseID = {};
  std::string blockedPath = {};
};

// The control request a line holds, or nothing.
std::optional<controlRequest> parseControlRequest(std::string_view line);

// A tool result's content: a string, or a list of blocks whose texts are joined by line feeds
// and whose first image with data becomes a data URL. The output is cut to maxClaudeOutput
// bytes followed by "…".
struct claudeResultOut {
  std::string output = {};
  std::string image = {};
};
claudeResultOut claudeResult(const json::Value& content);

// n with a comma between groups of three digits from the right: 1234567 → "1,234,567".
std::string thousands(int64_t n);

}  // namespace vantle::agent
