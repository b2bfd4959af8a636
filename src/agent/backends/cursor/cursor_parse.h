// Cursor's stream-JSON output turned into agent events: the conversation id, thinking streamed
// in deltas, assistant text, tool calls (commands, tool-server calls, task lists, anything
// else), usage and the final result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "agent/event.h"
#include "json/value.h"

namespace vantle::agent {

// The state of one run's output.
struct cursorParser {
  // The events of one output line; nothing for a line that does not decode.
  std::vector<Event> parse(std::string_view line);
  // The next item id of thinking and text events: "cursor-1", "cursor-2", ...
  std::string next();

  int items = 0;              // item ids given out so far
  std::string thinking = {};  // thinking streamed since the last completed thinking line
  std::string failure = {};   // why the run failed; empty when it did not
};

// The event of one "tool_call" object (one member per tool kind, such as "shellToolCall");
// done: the line was a completed one. Nothing when no member decodes.
std::vector<Event> cursorToolEvent(std::string_view callID, const json::Value& toolCall, bool done);

// "vantle" for the daemon's own tool server, whatever prefix Cursor put before its name.
std::string cursorServer(std::string_view provider);

// Why a tool call failed: the result's "error", else its "reason", else the outcome, else
// "the tool call failed".
std::string cursorFailure(std::string_view outcome, const json::Value& result);

// The task list of an "updateTodosToolCall"'s arguments, or nothing for an empty or
// undecodable list.
std::vector<Event> cursorTodos(std::string_view callID, const json::Value& args);

}  // namespace vantle::agent
