// Codex's JSON-lines output turned into agent events: the thread id, items (reasoning, messages,
// task lists, commands, file changes, tool-server calls, web searches), usage and failures. Also
// the text and image of a tool-server result, which the Cursor backend reads the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/event.h"
#include "json/value.h"

namespace vantle::agent {

// Command output longer than this many bytes is cut.
inline constexpr size_t maxCommandOutput = 4000;
// Tool-server output longer than this many bytes is cut.
inline constexpr size_t maxMCPOutput = 8000;

// One part of a tool-server result.
struct mcpContent {
  std::string Type = {};
  std::string Text = {};
  std::string Data = {};
  std::string MimeType = {};
};

// One item of Codex's output. An absent "result" or "error" is nothing; an absent "exit_code"
// differs from 0.
struct codexItem {
  struct Change {
    std::string Path = {};
    std::string Kind = {};
  };
  struct Entry {
    std::string Text = {};
    bool Completed = false;
  };
  std::string ID = {};
  std::string Type = {};
  std::string Text = {};
  std::string Status = {};
  std::string Server = {};
  std::string Tool = {};
  json::Value Arguments = {};
  std::optional<std::vector<mcpContent>> Result = {};  // the result's "content"
  std::optional<std::string> Error = {};               // the error's "message"
  std::string Command = {};
  std::string AggregatedOutput = {};
  std::optional<int64_t> ExitCode = {};
  std::string Query = {};
  std::string Message = {};
  std::vector<Change> Changes = {};
  std::vector<Entry> Items = {};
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

// The text parts joined by line feeds (cut at maxMCPOutput bytes) and the first image with data
// as a data URL.
struct mcpOutputText {
  std::string Output = {};
  std::string Image = {};
};
mcpOutputText mcpOutput(const std::vector<mcpContent>& parts);

}  // namespace vantle::agent
