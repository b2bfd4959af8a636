// Pi's JSON-mode output turned into agent events: the session id, finished assistant messages
// (text, thinking, usage), tool runs from start to end, and the failures that end a run.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "agent/event.h"
#include "json/value.h"

namespace vantle::agent {

// Tool outputs longer than this many bytes are cut.
inline constexpr size_t maxPiOutput = 8000;

// The state of one run's output.
struct piParser {
  // The events of one output line; nothing for a line that does not decode.
  std::vector<Event> parse(std::string_view line);

  Usage usage = {};                            // running totals of the run
  std::map<std::string, ToolCall> tools = {};  // running tool calls by tool-call id
  std::string failure = {};                    // why the run fails; empty while nothing does

 private:
  std::vector<Event> assistant(const json::Value& message);
};

// The text and image of a tool result's content: the texts of its "text" parts joined by line
// feeds (cut at maxPiOutput bytes) and the first "image" part with data as a data URL.
struct piToolOutput {
  std::string output = {};
  std::string image = {};
};
piToolOutput piOutput(const json::Value& content);

}  // namespace vantle::agent
