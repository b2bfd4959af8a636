// Antigravity's stream-JSON output turned into agent events: the conversation id, agent
// responses streamed in deltas per step, tool steps, and the final result with its usage, its
// failure and the tool calls that were denied for want of approval.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/event.h"
#include "json/value.h"

namespace vantle::agent {

// Tool outputs longer than this many bytes are cut.
inline constexpr size_t maxAgyOutput = 4000;

// One "step_update" of the output.
struct agyStep {
  int64_t index = 0;
  std::string state = {};
  std::string type = {};
  std::string textDelta = {};
  std::string toolName = {};
  bool hasInfo = false;         // "tool_info" was present
  json::Value parameters = {};  // "tool_info"."parameters" as it came
  std::string output = {};      // "tool_info"."output"
  bool hasError = false;        // "tool_info"."error" was present
  std::string errorMessage = {};
};

// The state of one attempt's output.
struct agyParser {
  explicit agyParser(int attempt = 0) : prefix("agy-" + std::to_string(attempt)) {}

  // The events of one output line; nothing for a line that does not decode.
  std::vector<Event> parse(std::string_view line);
  // The item id of a step: the prefix, "-" and the step index ("agy-0-3").
  std::string item(int64_t step) const;

  std::string prefix;
  std::map<int64_t, std::string> texts = {};  // response text so far, by step index
  std::optional<Usage> usage = {};            // of the last result that had one
  std::vector<std::string> denied = {};       // display names of denied actions
  std::string failure = {};                   // why the program's turn failed; empty when not
};

// The record of a tool step: tool-server calls, commands, web searches and file changes
// recognised by the tool's name, anything else kind "other".
ToolCall agyTool(const agyStep& step);

}  // namespace vantle::agent
