/*
 * Decodes one line of JSON at a time into agent events and into the state kept by the parser. The
 * line and its optional "step_update" and "result" members are decoded in full before the event
 * name is acted on, so a line with a member of the wrong kind changes nothing. Response text is
 * buffered by step index until its step is "DONE", while tool steps become events at once. A
 * result yields no event: it only updates usage, failure and denied, which the caller reads from
 * the parser.
 */
#include "agent/backends/antigravity/antigravity_parse.h"

#include "agent/json_decode.h"
#include "agent/records.h"
#include "base/strings.h"
#include "json/parse.h"

namespace vantle::agent {

namespace {

// The member when it is present and not null.
const json::Value* present(const json::Value& v, std::string_view key) {
  // A value that is not an object has no members here, so callers can pass whatever kind the JSON
  // held. Null counts as absent, which lets {"step_update":null} decode like a line without that
  // member.
  const json::Value* m = v.IsObject() ? v.Find(key) : nullptr;
  return m != nullptr && !m->IsNull() ? m : nullptr;
}

// Reads a "step_update"; false when a member has the wrong kind.
bool decodeStep(const json::Value& v, agyStep& step) {
  detail::Fields f(v, "agyStep");
  f.Int("step_index", step.index);
  f.Str("state", step.state);
  f.Str("step_type", step.type);
  f.Str("text_delta", step.textDelta);
  f.Str("tool_name", step.toolName);
  if (!f.Done()) return false;
  // A step without "tool_info" is complete at this point; hasInfo stays false and agyTool then
  // leaves input and output unset.
  const json::Value* info = present(v, "tool_info");
  if (info == nullptr) return true;
  step.hasInfo = true;
  detail::Fields inf(*info, "agyToolInfo");
  inf.Raw("parameters", step.parameters);
  inf.Str("output", step.output);
  if (!inf.Done()) return false;
  if (const json::Value* err = present(*info, "error")) {
    detail::Fields ef(*err, "agyError");
    ef.Str("message", step.errorMessage);
    if (!ef.Done()) return false;
    step.hasError = true;
  }
  return true;
}

// The final result of a turn.
struct agyResult {
  // An absent status stays empty, which parse treats like any other status that is not "SUCCESS":
  // as a failure.
  std::string status, response, error;
  int64_t turns = 0;
  std::optional<Usage> usage;
  std::vector<std::string> denied;
};

bool decodeResult(const json::Value& v, agyResult& r) {
  detail::Fields f(v, "agyResult");
  f.Str("status", r.status);
  f.Str("response", r.response);
  f.Str("error", r.error);
  f.Int("num_turns", r.turns);
  if (!f.Done()) return false;
  if (const json::Value* u = present(v, "usage")) {
    int64_t input = 0, output = 0, cacheRead = 0;
    detail::Fields uf(*u, "agyUsage");
    uf.Int("input_tokens", input);
    uf.Int("output_tokens", output);
    uf.Int("cache_read_tokens", cacheRead);
    if (!uf.Done()) return false;
    // The input count takes in the cached tokens: 100 input and 20 cache-read tokens give
    // inputTokens 120 with cachedInputTokens 20. r.turns was filled by the first group of fields
    // above, so that group has to be decoded before this.
    r.usage = Usage{.inputTokens = input + cacheRead,
                    .cachedInputTokens = cacheRead,
                    .outputTokens = output,
                    .turns = r.turns};
  }
  if (const json::Value* list = present(v, "denied_actions")) {
    // A list of the wrong kind, or one bad entry in it, rejects the whole result; parse then drops
    // the line with its status and usage.
    if (!list->IsArray()) return false;
    for (const json::Value& a : list->Items()) {
      std::string name;
      detail::Fields af(a, "agyDenied");
      af.Str("display_name", name);
      if (!af.Done()) return false;
      r.denied.push_back(std::move(name));
    }
  }
  return true;
}

// The tool parameters that name what a tool step works on.
struct agyParams {
  std::string server, tool, commandLine, targetFile;
  json::Value arguments;
};

agyParams decodeParams(const json::Value& v) {
  agyParams p;
  detail::Fields f(v, "agyParams");
  f.Str("ServerName", p.server);
  f.Str("ToolName", p.tool);
  f.Raw("Arguments", p.arguments);
  f.Str("CommandLine", p.commandLine);
  f.Str("TargetFile", p.targetFile);
  // One member of the wrong kind discards them all, so a half-read set of names is not used. The
  // step itself survives: agyTool still has the raw parameters as its input.
  if (!f.Done()) return {};
  return p;
}

}  // namespace

ToolCall agyTool(const agyStep& step) {
  // "running" stands for every state other than "DONE" and "ERROR", such as "PENDING" or an empty
  // one.
  ToolCall tc{.kind = "other", .name = step.toolName, .status = "running"};
  agyParams params;
  if (step.hasInfo) {
    tc.input = step.parameters;
    // Trimming comes before the cut, so surrounding white space does not use up the 4000 bytes,
    // and a blank output becomes empty, which lets the error message take its place below.
    tc.output = truncate(base::TrimSpace(step.output), maxAgyOutput);
    if (step.hasError && tc.output.empty()) tc.output = truncate(step.errorMessage, maxAgyOutput);
    params = decodeParams(step.parameters);
  }
  const std::string& name = step.toolName;
  if (name == "call_mcp_tool") {
    tc.kind = "mcp";
    // The call is shown as the inner tool: its server, its name and just its "Arguments", not the
    // wrapper's parameters. Without decoded parameters all three are empty.
    tc.server = params.server;
    tc.name = params.tool;
    tc.input = params.arguments;
  } else if (name == "run_command") {
    tc.kind = "command";
    // The command line replaces the tool name even when it is empty, unlike a file change, which
    // keeps the tool name when there is no target.
    tc.name = params.commandLine;
  } else if (name == "search_web") {
    tc.kind = "web_search";
  } else if (name == "sed_file" || name == "write_to_file" || name == "replace_file_content" ||
             name == "multi_replace_file_content") {
    tc.kind = "file_change";
    if (!params.targetFile.empty()) tc.name = params.targetFile;
  }
  if (step.state == "DONE") {
    tc.status = "completed";
  } else if (step.state == "ERROR") {
    tc.status = "failed";
  }
  return tc;
}

std::string agyParser::item(int64_t step) const { return prefix + "-" + std::to_string(step); }

std::vector<Event> agyParser::parse(std::string_view line) {
  std::vector<Event> events;
  auto parsed = json::Parse(line);
  if (!parsed) return events;
  const json::Value& v = *parsed;

  std::string event, conversation;
  detail::Fields f(v, "agyLine");
  f.Str("event", event);
  f.Str("conversation_id", conversation);
  if (!f.Done()) return events;
  std::optional<agyStep> step;
  if (const json::Value* s = present(v, "step_update")) {
    step.emplace();
    if (!decodeStep(*s, *step)) return events;
  }
  std::optional<agyResult> result;
  if (const json::Value* r = present(v, "result")) {
    result.emplace();
    if (!decodeResult(*r, *result)) return events;
  }

  if (event == "init") {
    if (!conversation.empty()) {
      events.push_back(Event{.type = std::string(kEventStarted), .threadID = conversation});
    }
  } else if (event == "step_update") {
    // The event name and the member are independent in the JSON, so a "step_update" event may come
    // without its step.
    if (!step) return events;
    if (step->type == "tool") {
      // Each update of a tool step gives an event of its own under the same item id, so "running"
      // and "completed" of step 3 can be matched.
      events.push_back(Event{
          .type = std::string(kEventTool), .itemID = item(step->index), .tool = agyTool(*step)});
    } else if (step->type == "agent_response" &&
               (!step->textDelta.empty() || step->state == "DONE")) {
      // Steps may interleave, hence one buffer for each index. An empty delta gets here only with
      // "DONE", where it still has to flush what was gathered.
      std::string& text = texts[step->index];
      text += step->textDelta;
      if (step->state == "DONE") {
        // The step is over: its text goes out once, and a repeated "DONE" adds nothing.
        std::string whole = std::move(text);
        // text refers into the map, so its content is moved out before the entry is destroyed.
        texts.erase(step->index);
        // The trim only decides whether there is anything to send; the event carries the text with
        // its own white space.
        if (!base::TrimSpace(whole).empty()) {
          events.push_back(
              Event{.type = std::string(kEventText), .itemID = item(step->index), .text = whole});
        }
      }
    }
  } else if (event == "result") {
    if (!result) return events;
    // A result without usage leaves the earlier one in place.
    if (result->usage) usage = result->usage;
    if (result->status != "SUCCESS") {
      failure = !result->error.empty() ? result->error
                                       : "Antigravity stopped: " + base::ToLower(result->status);
    }
    // Denied actions count only when the turn ended without an answer; with a response the denials
    // did not stop it.
    if (base::TrimSpace(result->response).empty()) {
      denied.insert(denied.end(), result->denied.begin(), result->denied.end());
    }
  }
  return events;
}

}  // namespace vantle::agent
