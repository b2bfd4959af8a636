/*
 * Turns Pi's JSON output, one line at a time, into the daemon's events. Each line is decoded and
 * checked first, then handled by its type; finished assistant messages go on to a second step that
 * yields text, thinking and usage. The parser keeps state between lines: tool calls that have
 * started, the usage so far and the latest failure. Lines must therefore arrive in order and go to
 * the same parser for a whole run, and the caller reads the failure after the last one.
 */
#include "agent/backends/pi/pi_parse.h"

#include <optional>

#include "agent/backends/cli/tool_call_from_name.h"
#include "agent/json_decode.h"
#include "agent/records.h"
#include "json/parse.h"

namespace vantle::agent {

namespace {

// The member when it is present and not null.
const json::Value* present(const json::Value& v, std::string_view key) {
  const json::Value* m = v.IsObject() ? v.Find(key) : nullptr;
  return m != nullptr && !m->IsNull() ? m : nullptr;
}

// Whether every part of a content list has the members of a content part with the right
// kinds.
bool contentDecodes(const json::Value* content) {
  // Missing content is accepted, but content that is not a list is refused, and one bad part
  // refuses the whole list.
  if (content == nullptr) return true;
  if (!content->IsArray()) return false;
  for (const json::Value& part : content->Items()) {
    // Scratch space: just the kinds are checked here, and the values are read later with str.
    std::string s;
    detail::Fields f(part, "piContent");
    for (std::string_view k : {"type", "text", "thinking", "id", "name", "data", "mimeType"}) {
      f.Str(k, s);
    }
    if (!f.Done()) return false;
  }
  return true;
}

std::string str(const json::Value& v, std::string_view key) {
  const json::Value* m = present(v, key);
  return m != nullptr ? m->AsString() : std::string();
}

struct piUsage {
  int64_t input = 0, output = 0, cacheRead = 0, cacheWrite = 0;
  double cost = 0;
};

// Gives nothing when a number has the wrong kind, so a half-read record never enters the totals. A
// missing cost leaves 0.
std::optional<piUsage> decodeUsage(const json::Value& v) {
  piUsage u;
  detail::Fields f(v, "piUsage");
  f.Int("input", u.input);
  f.Int("output", u.output);
  f.Int("cacheRead", u.cacheRead);
  f.Int("cacheWrite", u.cacheWrite);
  if (!f.Done()) return std::nullopt;
  if (const json::Value* c = present(v, "cost")) {
    detail::Fields cf(*c, "piCost");
    cf.Num("total", u.cost);
    if (!cf.Done()) return std::nullopt;
  }
  return u;
}

// A message that decodes: its members, checked.
struct piMessage {
  // usage is optional so that a message without usage differs from one that reports zeros; the
  // first adds no turn.
  std::string role, stopReason, errorMessage, responseId;
  int64_t timestamp = 0;
  std::optional<piUsage> usage;
  json::Value content;
};

// All or nothing: a bad member, content part or usage record discards the message, so assistant
// changes no state for it.
std::optional<piMessage> decodeMessage(const json::Value& v) {
  piMessage m;
  detail::Fields f(v, "piMessage");
  f.Str("role", m.role);
  f.Str("stopReason", m.stopReason);
  f.Str("errorMessage", m.errorMessage);
  f.Str("responseId", m.responseId);
  f.Int("timestamp", m.timestamp);
  if (!f.Done()) return std::nullopt;
  if (const json::Value* c = present(v, "content")) {
    if (!contentDecodes(c)) return std::nullopt;
    m.content = *c;
  }
  if (const json::Value* u = present(v, "usage")) {
    m.usage = decodeUsage(*u);
    if (!m.usage) return std::nullopt;
  }
  return m;
}

}  // namespace

piToolOutput piOutput(const json::Value& content) {
  piToolOutput out;
  std::string text;
  // A flag rather than a test for empty text, so an empty first part still counts: "" and "b" give
  // "\nb", while "a" and "b" give "a\nb".
  bool first = true;
  for (const json::Value& part : content.Items()) {
    const std::string type = str(part, "type");
    if (type == "text") {
      if (!first) text += '\n';
      text += str(part, "text");
      first = false;
    } else if (type == "image" && out.image.empty() && !str(part, "data").empty()) {
      // The first image with data wins, as a data URL that needs no file; later images are
      // dropped.
      out.image = "data:" + str(part, "mimeType") + ";base64," + str(part, "data");
    }
  }
  out.output = truncate(text, maxPiOutput);
  return out;
}

std::vector<Event> piParser::assistant(const json::Value& raw) {
  std::vector<Event> events;
  const std::optional<piMessage> m = decodeMessage(raw);
  if (!m) return events;
  // Without a response id the timestamp stands in, so a message at 1700 has parts "pi-1700:0",
  // "pi-1700:1" and so on.
  const std::string base =
      !m->responseId.empty() ? m->responseId : "pi-" + std::to_string(m->timestamp);
  int n = 0;
  for (const json::Value& part : m->content.Items()) {
    // The number advances for parts that yield no event too, so an id gives the part's place in
    // the message: text, tool call, text gives ":0" and ":2".
    const std::string id = base + ":" + std::to_string(n++);
    const std::string type = str(part, "type");
    if (type == "text" && !str(part, "text").empty()) {
      events.push_back(
          Event{.type = std::string(kEventText), .itemID = id, .text = str(part, "text")});
    } else if (type == "thinking" && !str(part, "thinking").empty()) {
      events.push_back(
          Event{.type = std::string(kEventThinking), .itemID = id, .text = str(part, "thinking")});
    }
  }
  if (m->usage) {
    // The input total includes cached tokens: input 100, cache read 40 and cache write 10 add 150
    // here, and the 40 and 10 are also counted separately below.
    usage.inputTokens += m->usage->input + m->usage->cacheRead + m->usage->cacheWrite;
    usage.cachedInputTokens += m->usage->cacheRead;
    usage.cacheWriteTokens += m->usage->cacheWrite;
    usage.outputTokens += m->usage->output;
    usage.costUSD += m->usage->cost;
    usage.turns += 1;
    // Carries the running total for all messages so far, so a receiver should replace its figures,
    // not add to them.
    events.push_back(Event{.type = std::string(kEventUsage), .usage = usage});
  }
  if (m->stopReason == "error" || m->stopReason == "aborted") {
    failure = !m->errorMessage.empty() ? m->errorMessage : "Pi stopped: " + m->stopReason;
  } else {
    // A message after a retry that worked undoes the earlier failure.
    failure.clear();
  }
  return events;
}

std::vector<Event> piParser::parse(std::string_view line) {
  std::vector<Event> events;
  auto parsed = json::Parse(line);
  // A line that is not JSON yields no event and does not end the run.
  if (!parsed) return events;
  const json::Value& v = *parsed;

  std::string type, id, callID, toolName, finalError;
  bool isError = false, success = false;
  json::Value args;
  detail::Fields f(v, "piLine");
  f.Str("type", type);
  f.Str("id", id);
  f.Str("toolCallId", callID);
  f.Str("toolName", toolName);
  f.Str("finalError", finalError);
  f.Bool("isError", isError);
  f.Bool("success", success);
  f.Raw("args", args);
  // One member of the wrong kind drops the line before any state changes.
  if (!f.Done()) return events;
  const json::Value* message = present(v, "message");
  if (message != nullptr && !message->IsObject()) return events;
  const json::Value* result = present(v, "result");
  const json::Value* content = nullptr;
  if (result != nullptr) {
    if (!result->IsObject()) return events;
    content = present(*result, "content");
    if (!contentDecodes(content)) return events;
  }

  if (type == "session") {
    if (!id.empty()) events.push_back(Event{.type = std::string(kEventStarted), .threadID = id});
  } else if (type == "message_end") {
    if (message != nullptr && str(*message, "role") == "assistant") return assistant(*message);
  } else if (type == "auto_retry_end") {
    // A missing "success" also leaves the flag false, so its presence is tested before the retry
    // is taken as failed. The final error then replaces the message's own.
    if (present(v, "success") != nullptr && !success && !finalError.empty()) failure = finalError;
  } else if (type == "tool_execution_start") {
    ToolCall tc = claudeTool(toolName, args);
    // Kept until the matching end line, so that the finished event can show the same call with its
    // result added.
    tools[callID] = tc;
    events.push_back(Event{.type = std::string(kEventTool), .itemID = callID, .tool = tc});
  } else if (type == "tool_execution_end") {
    ToolCall tc;
    // The entry is taken out, so the map holds just the running calls. An end without a known
    // start is rebuilt from its own name and arguments.
    if (auto it = tools.find(callID); it != tools.end()) {
      tc = std::move(it->second);
      tools.erase(it);
    } else {
      tc = claudeTool(toolName, args);
    }
    if (result != nullptr) {
      // A result without content clears the output, whereas a line without a result leaves the
      // call's output as it was.
      piToolOutput out = piOutput(content != nullptr ? *content : json::Value());
      tc.output = std::move(out.output);
      tc.image = std::move(out.image);
    }
    tc.status = isError ? "failed" : "completed";
    // The same item id as the start event lets a receiver update that entry instead of adding
    // another.
    events.push_back(Event{.type = std::string(kEventTool), .itemID = callID, .tool = tc});
  }
  return events;
}

}  // namespace vantle::agent
