/*
 * Decodes Cursor's output one line at a time and turns what it finds into agent events. A line's
 * members are read into locals first and its type is looked at afterwards, so a member of the
 * wrong kind discards the line before any state changes. Tool calls pass on to a function without
 * state of its own, which picks the tool, shapes its output and settles its status. What must last
 * between lines lives in the parser: the thinking buffer, the id counter and the failure text. One
 * parser therefore serves one run, with lines fed in order.
 */
#include "agent/backends/cursor/cursor_parse.h"

#include <optional>

#include "agent/backends/cli/tool_output.h"
#include "agent/json_decode.h"
#include "agent/records.h"
#include "base/strings.h"
#include "json/parse.h"

namespace vantle::agent {

namespace {

// The member when it is present and not null.
const json::Value* present(const json::Value& v, std::string_view key) {
  // A missing member and an explicit null come out the same, so callers need only one check.
  const json::Value* m = v.Find(key);
  return m != nullptr && !m->IsNull() ? m : nullptr;
}

// One member of "tool_call": its arguments and its result's single member (the outcome).
struct cursorTool {
  json::Value args = {};
  std::string outcome = {};
  json::Value result = {};  // null when there is no result
};

// A null member still decodes, as a tool without arguments or result; a text, number or array does
// not.
std::optional<cursorTool> decodeTool(const json::Value& v) {
  if (!v.IsObject() && !v.IsNull()) return std::nullopt;
  cursorTool t;
  if (const json::Value* a = present(v, "args")) t.args = *a;
  if (const json::Value* r = present(v, "result")) {
    if (!r->IsObject()) return std::nullopt;
    // Only the first member of the result counts. An empty result object leaves the outcome empty,
    // which a completed call later reports as failed.
    if (!r->Members().empty()) {
      t.outcome = r->Members().front().first;
      t.result = r->Members().front().second;
    }
  }
  return t;
}

// A tool-server result {"content": [{"text": {"text"}} or {"image": {"data", "mimeType"}}],
// "isError"}; nothing when it has another shape.
struct mcpResultParts {
  std::vector<mcpContent> parts = {};
  bool isError = false;
};

std::optional<mcpResultParts> decodeMCPResult(const json::Value& v) {
  mcpResultParts out;
  detail::Fields f(v, "cursorMCPResult");
  f.Bool("isError", out.isError);
  if (!f.Done()) return std::nullopt;
  const json::Value* content = present(v, "content");
  if (content == nullptr) return out;
  if (!content->IsArray()) return std::nullopt;
  for (const json::Value& part : content->Items()) {
    if (!part.IsObject() && !part.IsNull()) return std::nullopt;
    const json::Value* text = present(part, "text");
    const json::Value* image = present(part, "image");
    // Text and image are both decoded before one is chosen, so a malformed image rejects the whole
    // result even when a good text stands beside it.
    mcpContent c;
    // Fields keeps a reference to what it reads: a named null outlives it, a temporary would not.
    const json::Value none;
    detail::Fields tf(text != nullptr ? *text : none, "cursorText");
    tf.Str("text", c.text);
    detail::Fields imf(image != nullptr ? *image : none, "cursorImage");
    imf.Str("data", c.data);
    imf.Str("mimeType", c.mimeType);
    if (!tf.Done() || !imf.Done()) return std::nullopt;
    if (text != nullptr) {
      c.type = "text";
      // Text wins when a part carries both; clearing the image fields keeps a text part from
      // carrying image data along.
      c.data.clear();
      c.mimeType.clear();
    } else if (image != nullptr) {
      c.type = "image";
    } else {
      // A part of an unknown kind, such as {"other":{}}, is passed over without losing the parts
      // around it.
      continue;
    }
    out.parts.push_back(std::move(c));
  }
  return out;
}

// Gives an empty text both for a missing member and for one of another kind; callers that must
// tell these apart ask textMembers first.
std::string str(const json::Value& v, std::string_view key) {
  const json::Value* m = v.Find(key);
  return m != nullptr && m->IsString() ? m->AsString() : std::string();
}

// Whether v reads as an object (or null) whose listed members are all texts.
bool textMembers(const json::Value& v, std::initializer_list<std::string_view> keys) {
  if (!v.IsObject() && !v.IsNull()) return false;
  for (std::string_view k : keys) {
    const json::Value* m = present(v, k);
    if (m != nullptr && !m->IsString()) return false;
  }
  return true;
}

}  // namespace

std::string cursorServer(std::string_view provider) {
  // The dash is part of the match: "proj-vantle" becomes "vantle", while "vantlex" and "vantle-x"
  // stay as they are.
  if (provider == "vantle" || provider.ends_with("-vantle")) return "vantle";
  return std::string(provider);
}

std::string cursorFailure(std::string_view outcome, const json::Value& result) {
  std::string error, reason;
  // The two members are accepted or dropped together: with {"error":{},"reason":"r"} the reason is
  // ignored too, and the outcome is the answer.
  if (textMembers(result, {"error", "reason"})) {
    error = str(result, "error");
    reason = str(result, "reason");
  }
  if (!error.empty()) return error;
  if (!reason.empty()) return reason;
  if (!outcome.empty()) return std::string(outcome);
  return "the tool call failed";
}

std::vector<Event> cursorTodos(std::string_view callID, const json::Value& args) {
  if (!args.IsObject() && !args.IsNull()) return {};
  const json::Value* todos = present(args, "todos");
  if (todos == nullptr || !todos->IsArray() || todos->Items().empty()) return {};
  Event e{.type = std::string(kEventTodo), .itemID = std::string(callID)};
  for (const json::Value& t : todos->Items()) {
    // One undecodable task drops the whole list, so a shortened list is never shown as the full
    // one.
    if (!textMembers(t, {"content", "status"})) return {};
    e.todos.push_back(
        Todo{.text = str(t, "content"), .done = str(t, "status").ends_with("COMPLETED")});
  }
  return {std::move(e)};
}

std::vector<Event> cursorToolEvent(std::string_view callID, const json::Value& toolCall,
                                   bool done) {
  std::string kind;
  std::optional<cursorTool> tool;
  for (const json::Member& m : toolCall.Members()) {
    // Each pass overwrites the tool, so after the loop it is set only when some member decoded,
    // and that member is the first that did.
    tool = decodeTool(m.second);
    if (tool) {
      kind = m.first;
      break;
    }
  }
  if (!tool) return {};
  // Started and completed lines both give the list under the same call id; whether the call is
  // done plays no part.
  if (kind == "updateTodosToolCall") return cursorTodos(callID, tool->args);

  std::string name = kind;
  // 8 is the length of "ToolCall": "readToolCall" becomes "read", and a name without that ending
  // is kept whole.
  if (name.ends_with("ToolCall")) name.resize(name.size() - 8);
  ToolCall tc{.kind = "other", .name = std::move(name), .input = tool->args, .status = "running"};
  std::string outcome = tool->outcome;

  if (kind == "shellToolCall") {
    tc.kind = "command";
    tc.name = textMembers(tool->args, {"command"}) ? str(tool->args, "command") : "";
    // Any outcome will do here, so a failed command keeps what it printed. Without either stream
    // the joined text is just a newline, which trims to nothing and leaves room for the failure
    // text below.
    if (!outcome.empty() && textMembers(tool->result, {"stdout", "stderr"})) {
      const std::string both = str(tool->result, "stdout") + "\n" + str(tool->result, "stderr");
      tc.output = truncate(base::TrimSpace(both), maxCommandOutput);
    }
  } else if (kind == "mcpToolCall") {
    tc.kind = "mcp";
    const json::Value& a = tool->args;
    const bool ok = textMembers(a, {"providerIdentifier", "toolName"});
    tc.server = cursorServer(ok ? str(a, "providerIdentifier") : "");
    tc.name = ok ? str(a, "toolName") : "";
    // The tool's own arguments sit one level down; the wrapper with the provider and tool names is
    // not passed on as input.
    tc.input = ok ? a.Get("args") : json::Value();
    if (outcome == "success") {
      if (auto res = decodeMCPResult(tool->result)) {
        mcpOutputText out = mcpOutput(res->parts);
        tc.output = std::move(out.output);
        tc.image = std::move(out.image);
        // A server can deliver a result that itself reports an error. Changing the outcome here is
        // what makes the status below "failed".
        if (res->isError) outcome = "error";
      }
    }
  }

  if (done) {
    tc.status = "completed";
    // A completed call without a result has an empty outcome and so counts as failed. Output
    // already gathered is kept; the reason is filled in only when there is none.
    if (outcome != "success") {
      tc.status = "failed";
      if (tc.output.empty()) tc.output = cursorFailure(outcome, tool->result);
    }
  }
  return {Event{.type = std::string(kEventTool), .itemID = std::string(callID), .tool = tc}};
}

std::string cursorParser::next() { return "cursor-" + std::to_string(++items); }

std::vector<Event> cursorParser::parse(std::string_view line) {
  std::vector<Event> events;
  auto parsed = json::Parse(line);
  if (!parsed) return events;
  const json::Value& v = *parsed;

  std::string type, subtype, session, text, callID, result;
  bool isError = false;
  detail::Fields f(v, "cursorLine");
  f.Str("type", type);
  f.Str("subtype", subtype);
  f.Str("session_id", session);
  f.Str("text", text);
  f.Str("call_id", callID);
  f.Str("result", result);
  f.Bool("is_error", isError);
  // This check comes before any use of the values: a result line with is_error true but a text_id
  // of the wrong kind, say "call_id":7, sets no failure.
  if (!f.Done()) return events;

  const json::Value* toolCall = present(v, "tool_call");
  if (toolCall != nullptr && !toolCall->IsObject()) return events;
  const json::Value* message = present(v, "message");
  std::string said;
  if (message != nullptr) {
    if (!message->IsObject()) return events;
    const json::Value* content = present(*message, "content");
    if (content != nullptr) {
      if (!content->IsArray()) return events;
      for (const json::Value& part : content->Items()) {
        // Parts of another type, such as {"type":"image"}, only have to be well formed; their text
        // is not added to what was said.
        if (!textMembers(part, {"type", "text"})) return events;
        if (str(part, "type") == "text") said += str(part, "text");
      }
    }
  }
  std::optional<agent::Usage> usage;
  if (const json::Value* u = present(v, "usage")) {
    int64_t input = 0, output = 0, cacheRead = 0, cacheWrite = 0;
    detail::Fields uf(*u, "cursorUsage");
    uf.Int("inputTokens", input);
    uf.Int("outputTokens", output);
    uf.Int("cacheReadTokens", cacheRead);
    uf.Int("cacheWriteTokens", cacheWrite);
    if (!uf.Done()) return events;
    // The input total takes in both cache counts: 10 input, 3 read and 2 written give 15. The
    // cache counts are also reported apart, so adding them to the total again would count them
    // twice.
    usage = agent::Usage{.inputTokens = input + cacheRead + cacheWrite,
                         .cachedInputTokens = cacheRead,
                         .cacheWriteTokens = cacheWrite,
                         .outputTokens = output};
  }

  if (type == "system") {
    if (subtype == "init" && !session.empty()) {
      events.push_back(Event{.type = std::string(kEventStarted), .threadID = session});
    }
  } else if (type == "thinking") {
    if (subtype == "delta") {
      thinking += text;
    } else if (subtype == "completed") {
      std::string done(base::TrimSpace(thinking));
      // The buffer is emptied even when it held only white space, so nothing leaks into the next
      // block. An id is taken only for a block that produces an event.
      thinking.clear();
      if (!done.empty()) {
        events.push_back(
            Event{.type = std::string(kEventThinking), .itemID = next(), .text = std::move(done)});
      }
    }
  } else if (type == "assistant") {
    if (message != nullptr && !said.empty()) {
      events.push_back(
          Event{.type = std::string(kEventText), .itemID = next(), .text = std::move(said)});
    }
  } else if (type == "tool_call") {
    if (toolCall != nullptr) return cursorToolEvent(callID, *toolCall, subtype == "completed");
  } else if (type == "result") {
    // Usage is reported for failed runs too. The failure itself is no event; it stays in the
    // parser for the caller to read after the output ends.
    if (usage) events.push_back(Event{.type = std::string(kEventUsage), .usage = usage});
    if (isError) failure = !result.empty() ? result : "Cursor stopped: " + subtype;
  }
  return events;
}

}  // namespace vantle::agent
