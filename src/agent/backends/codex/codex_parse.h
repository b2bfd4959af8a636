// Codex's JSON-lines output turned into agent events: the thread id, items (reasoning, messages,
// task lists, commands, file changes, tool-server calls, web searches), usage and failures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/backends/cli/tool_output.h"
#include "agent/event.h"
#include "json/value.h"

namespace vantle::agent {

// One item of Codex's output. An absent "result" or "error" is nothing; an absent "exit_code"
// differs from 0.
struct codexItem {
  struct Change {
    std::string path = {};
    std::string kind = {};
  };
  struct Entry {
    std::string text = {};
    bool completed = false;
  };
  std::string id = {};
  std::string type = {};
  std::string text = {};
  std::string status = {};
  std::string server = {};
  std::string tool = {};
  json::Value arguments = {};
  std::optional<std::vector<mcpContent>> result = {};  // the result's "content"
  std::optional<std::string> error = {};               // the error's "message"
  std::string command = {};
  std::string aggregatedOutput = {};
  std::optional<int64_t> exitCode = {};
  std::string query = {};
  std::string message = {};
  std::vector<Change> changes = {};
  std::vector<Entry> items = {};
};

// The item in v, or nothing when a member has the wrong kind.
std::optional<codexItem> decodeCodexItem(const json::Value& v);

// The events of one output line. An event with an empty type carries a failure of the run in
// its Error. A line that does not decode gives nothing.
std::vector<Event> parseCodexLine(std::string_view line);

// The event of one item and whether to emit it; done: the line was "item.completed".
std::pair<Event, bool> codexItemEvent(const codexItem& item, bool done);

// A tool status from an item's status: "failed" or "declined" → "failed", "completed" →
// "completed", anything else "completed" when done, else "running".
std::string codexStatus(std::string_view status, bool done);

}  // namespace vantle::agent
