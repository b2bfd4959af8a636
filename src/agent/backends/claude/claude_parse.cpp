/*
 * Turns the JSON lines that Claude Code prints into agent events and control requests. The parser
 * takes one line at a time, in the order printed, because it carries state between them: a tool
 * call is remembered by its id until the result line that names it, and an `execute` call being
 * written is gathered piece by piece. Finished messages come back as returned events, while
 * partial `execute` input goes out through the stream callback. The result line sets done and, on
 * an error, failure.
 */
#include "agent/backends/claude/claude_parse.h"

#include <fmt/format.h>

#include "agent/backends/claude/partial_json.h"
#include "agent/backends/cli/tool_call_from_name.h"
#include "agent/records.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {

namespace {

// A missing key reads as an empty string. The reference points into v or to the static below, so v
// must outlive it; callers therefore keep the value they read from in a named variable.
const std::string& str(const json::Value& v, std::string_view key) {
  const json::Value* m = v.Find(key);
  static const std::string empty;
  return m != nullptr ? m->AsString() : empty;
}

// A missing key counts as 0, and a fraction is cut off toward zero.
int64_t integer(const json::Value& v, std::string_view key) {
  const json::Value* m = v.Find(key);
  return m != nullptr ? static_cast<int64_t>(m->AsNumber()) : 0;
}

// A member that is present and an object.
const json::Value* object(const json::Value& v, std::string_view key) {
  const json::Value* m = v.Find(key);
  return m != nullptr && m->IsObject() ? m : nullptr;
}

}  // namespace

// Groups digits in threes from the right. For 1234567, lead is 7 % 3 = 1, so commas go before
// digits 1 and 4: "1,234,567".
std::string thousands(int64_t n) {
  // Negating the lowest int64_t would overflow, so 1 is added before the negation and again after
  // it, in unsigned arithmetic.
  const uint64_t magnitude =
      n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  const size_t lead = digits.size() % 3;
  for (size_t i = 0; i < digits.size(); ++i) {
    // The i > 0 test matters when lead is 0: "123456" would otherwise start with a comma.
    if (i > 0 && i >= lead && (i - lead) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// Accepts a plain string or an array of blocks; other content gives an empty result. Texts are
// joined with line feeds, and the first image that has data becomes a data URL.
claudeResultOut claudeResult(const json::Value& content) {
  claudeResultOut out;
  if (content.IsString()) {
    out.output = content.AsString();
  } else if (content.IsArray()) {
    bool blocks = true;
    // One item that is neither an object nor null discards the whole array, texts and images
    // included.
    for (const json::Value& b : content.Items()) blocks = blocks && (b.IsObject() || b.IsNull());
    if (blocks) {
      std::vector<std::string> texts;
      for (const json::Value& b : content.Items()) {
        const std::string& type = str(b, "type");
        if (type == "text") {
          texts.push_back(str(b, "text"));
        } else if (type == "image" && out.image.empty()) {
          const json::Value source = b.Get("source");
          const std::string& data = str(source, "data");
          if (!data.empty()) out.image = "data:" + str(source, "media_type") + ";base64," + data;
        }
      }
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out.output += '\n';
        out.output += texts[i];
      }
    }
  }
  if (out.output.size() > maxClaudeOutput) out.output = truncate(out.output, maxClaudeOutput);
  return out;
}

std::optional<controlRequest> parseControlRequest(std::string_view line) {
  auto v = json::Parse(line);
  if (!v || !v->IsObject() || str(*v, "type") != "control_request") return std::nullopt;
  controlRequest r;
  r.id = str(*v, "request_id");
  const json::Value req = v->Get("request");
  // A null request goes on with empty fields; a string, number or array is refused.
  if (!req.IsObject() && !req.IsNull()) return std::nullopt;
  r.subtype = str(req, "subtype");
  r.tool = str(req, "tool_name");
  // The input is kept as JSON text. An absent or null one leaves the field at its default.
  if (const json::Value* in = req.Find("input"); in != nullptr && !in->IsNull()) {
    auto text = json::Write(*in);
    if (text) r.input = *text;
  }
  r.title = str(req, "title");
  r.description = str(req, "description");
  r.toolUseID = str(req, "tool_use_id");
  r.blockedPath = str(req, "blocked_path");
  return r;
}

// A line that is not a JSON object yields no events and changes no state.
std::vector<Event> claudeParser::parse(std::string_view line) {
  std::vector<Event> events;
  auto parsed = json::Parse(line);
  if (!parsed || !parsed->IsObject()) return events;
  const json::Value& v = *parsed;
  const std::string& type = str(v, "type");

  if (type == "system") {
    const std::string& subtype = str(v, "subtype");
    const std::string& session = str(v, "session_id");
    if (subtype == "init" && !session.empty()) {
      events.push_back(Event{.type = std::string(kEventStarted), .threadID = session});
    } else if (subtype == "compact_boundary") {
      if (const json::Value* meta = object(v, "compact_metadata")) {
        events.push_back(Event{
            .type = std::string(kEventText),
            .itemID = "compact:" + session,
            .text = fmt::format("Conversation compacted: {} → {} tokens of context.",
                                thousands(integer(*meta, "pre_tokens")),
                                thousands(integer(*meta, "post_tokens")))});
      }
    }
  } else if (type == "assistant") {
    if (const json::Value* msg = object(v, "message")) {
      const std::string& id = str(*msg, "id");
      const json::Value content = msg->Get("content");
      for (size_t i = 0; i < content.Size(); ++i) {
        const json::Value block = content.At(i);
        const std::string& kind = str(block, "type");
        // The position counts skipped blocks too, so the second block of message "m1" is "m1:1"
        // whatever the first one was.
        const std::string item = fmt::format("{}:{}", id, i);
        if (kind == "text" && !str(block, "text").empty()) {
          events.push_back(Event{
              .type = std::string(kEventText), .itemID = item, .text = str(block, "text")});
        } else if (kind == "thinking" && !str(block, "thinking").empty()) {
          events.push_back(Event{.type = std::string(kEventThinking),
                                 .itemID = item,
                                 .text = str(block, "thinking")});
        } else if (kind == "tool_use") {
          const std::string& useID = str(block, "id");
          ToolCall tc = claudeTool(str(block, "name"), block.Get("input"));
          // Kept because the result line carries only the call's id; the name and input for the
          // later event come from here.
          tools[useID] = tc;
          events.push_back(Event{.type = std::string(kEventTool), .itemID = useID, .tool = tc});
        }
      }
    }
  } else if (type == "user") {
    if (const json::Value* msg = object(v, "message")) {
      const json::Value content = msg->Get("content");
      for (const json::Value& block : content.Items()) {
        if (str(block, "type") != "tool_result") continue;
        const std::string& useID = str(block, "tool_use_id");
        auto it = tools.find(useID);
        if (it == tools.end()) {
          // A result for an unknown call still gets an event, under a placeholder tool.
          it = tools.emplace(useID, ToolCall{.kind = "other", .name = "tool"}).first;
        }
        // A reference, so the output and status are stored in the map as well as sent. The event
        // repeats the whole call under the same item id.
        ToolCall& tc = it->second;
        claudeResultOut res = claudeResult(block.Get("content"));
        tc.output = std::move(res.output);
        tc.image = std::move(res.image);
        tc.status = block.Get("is_error").AsBool() ? "failed" : "completed";
        events.push_back(Event{.type = std::string(kEventTool), .itemID = useID, .tool = tc});
      }
    }
  } else if (type == "result") {
    done = true;
    if (const json::Value* u = object(v, "usage")) {
      // The input total includes both cache counts: 10 input, 200 written and 3000 read give 3210
      // input tokens, of which 3000 are cached.
      const int64_t cacheWrite = integer(*u, "cache_creation_input_tokens");
      const int64_t cacheRead = integer(*u, "cache_read_input_tokens");
      events.push_back(Event{
          .type = std::string(kEventUsage),
          .usage = agent::Usage{.inputTokens = integer(*u, "input_tokens") + cacheWrite + cacheRead,
                                .cachedInputTokens = cacheRead,
                                .cacheWriteTokens = cacheWrite,
                                .outputTokens = integer(*u, "output_tokens"),
                                .costUSD = v.Get("total_cost_usd").AsNumber(),
                                .turns = integer(v, "num_turns")}});
    }
    if (v.Get("is_error").AsBool()) {
      failure = str(v, "result");
      // Keeps failure non-empty for every error result, even one without text.
      if (failure.empty()) failure = "Claude Code stopped: " + str(v, "subtype");
    }
  } else if (type == "stream_event") {
    // Events with a parent tool call are skipped: writing is keyed by block index alone, so blocks
    // of a nested message could be mixed up with the main one's.
    if (stream && str(v, "parent_tool_use_id").empty()) {
      if (const json::Value* event = object(v, "event")) streamEvent(*event);
    }
  }
  return events;
}

// Follows `execute` blocks from start through deltas to stop, keyed by block index. Other blocks
// are never entered in writing, so their deltas and stops fall out at the lookup.
void claudeParser::streamEvent(const json::Value& event) {
  const std::string& type = str(event, "type");
  if (type == "message_start") {
    // Block indexes are reused by the next message, so calls left unfinished must not stay under
    // them.
    writing.reset();
    return;
  }
  const int64_t index = integer(event, "index");
  if (type == "content_block_start") {
    const json::Value block = event.Get("content_block");
    if (str(block, "type") == "tool_use" && str(block, "name") == claudeExecuteTool) {
      if (!writing) writing.emplace();
      (*writing)[index] = streamedCall{.id = str(block, "id")};
    }
    return;
  }
  if (!writing) return;
  auto it = writing->find(index);
  if (it == writing->end()) return;
  if (type == "content_block_delta") {
    const json::Value delta = event.Get("delta");
    if (str(delta, "type") != "input_json_delta") return;
    streamedCall& call = it->second;
    call.json += str(delta, "partial_json");
    // A delta is a fragment that need not parse alone, so all the text gathered so far is read
    // again each time.
    std::map<std::string, partialString> fields = partialStrings(call.json);
    partialString& input = fields["input"];
    // Sends only when the input has grown. With 5 bytes already sent, a delta that only extends
    // filePath leaves the size at 5 and sends nothing.
    if (input.value.size() <= call.sent) return;
    call.sent = input.value.size();
    // An unfinished path is sent as empty rather than cut short. Adding this key leaves the input
    // reference valid, since std::map does not move its elements.
    const partialString& file = fields["filePath"];
    stream(Snippet{.callID = call.id,
                   .filePath = file.complete ? file.value : std::string(),
                   .input = std::move(input.value),
                   .written = false});
  } else if (type == "content_block_stop") {
    // Moved out first, because erase destroys the entry.
    streamedCall call = std::move(it->second);
    writing->erase(it);
    std::map<std::string, partialString> fields = partialStrings(call.json);
    const partialString& file = fields["filePath"];
    partialString& input = fields["input"];
    // The closing snippet needs both strings complete; a block that stops without a filePath sends
    // none with written set.
    if (file.complete && input.complete) {
      stream(Snippet{.callID = call.id,
                     .filePath = file.value,
                     .input = std::move(input.value),
                     .written = true});
    }
  }
}

}  // namespace vantle::agent
