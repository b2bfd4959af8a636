/*
 * Turns single JSON lines printed by codex into events, keeping no state between them.
 * parseCodexLine decodes the outer members and chooses by the line's type; item lines go on
 * through decodeCodexItem, which checks the shape, and codexItemEvent, which builds the event.
 * Decoding is all or nothing: a known member of the wrong shape makes the line yield no event. A
 * failed turn becomes an event with an error but no type, which Codex::Run keeps as the run's
 * outcome.
 */
#include "agent/backends/codex/codex_parse.h"

#include "agent/json_decode.h"
#include "agent/records.h"
#include "json/parse.h"

namespace vantle::agent {

namespace {

constexpr std::string_view kTurnFailed = "the agent turn failed";

// The member when it is present and not null.
const json::Value* present(const json::Value& v, std::string_view key) {
  // Null counts as absent, so callers handle both with one test.
  const json::Value* m = v.Find(key);
  return m != nullptr && !m->IsNull() ? m : nullptr;
}

// The "message" of an {"message"} object, or nothing when it has the wrong shape.
std::optional<std::string> decodeError(const json::Value& v) {
  std::string message;
  // The reads are not checked one by one; Done tells at the end whether they all fit.
  detail::Fields f(v, "codexError");
  f.Str("message", message);
  if (!f.Done()) return std::nullopt;
  return message;
}

std::optional<mcpContent> decodeContent(const json::Value& v) {
  mcpContent c;
  detail::Fields f(v, "mcpContent");
  f.Str("type", c.type);
  f.Str("text", c.text);
  f.Str("data", c.data);
  f.Str("mimeType", c.mimeType);
  if (!f.Done()) return std::nullopt;
  return c;
}

// Each element of the list member key through decode; nothing when the member is not a list or
// an element does not decode. An absent member is an empty list.
template <class T, class Decode>
std::optional<std::vector<T>> decodeList(const json::Value& v, std::string_view key,
                                         Decode decode) {
  std::vector<T> out;
  const json::Value* m = present(v, key);
  if (m == nullptr) return out;
  if (!m->IsArray()) return std::nullopt;
  for (const json::Value& item : m->Items()) {
    std::optional<T> one = decode(item);
    // One bad element fails the whole list, and through it the item.
    if (!one) return std::nullopt;
    out.push_back(std::move(*one));
  }
  return out;
}

std::optional<codexItem::Change> decodeChange(const json::Value& v) {
  codexItem::Change c;
  detail::Fields f(v, "codexChange");
  f.Str("path", c.path);
  f.Str("kind", c.kind);
  if (!f.Done()) return std::nullopt;
  return c;
}

std::optional<codexItem::Entry> decodeEntry(const json::Value& v) {
  codexItem::Entry e;
  detail::Fields f(v, "codexTodo");
  f.Str("text", e.text);
  f.Bool("completed", e.completed);
  if (!f.Done()) return std::nullopt;
  return e;
}

// The item's id goes along, so that later events for the same item can be matched to this one.
Event toolEvent(const codexItem& item, ToolCall tc) {
  return Event{.type = std::string(kEventTool), .itemID = item.id, .tool = std::move(tc)};
}

}  // namespace

std::optional<codexItem> decodeCodexItem(const json::Value& v) {
  codexItem it;
  detail::Fields f(v, "codexItem");
  f.Str("id", it.id);
  f.Str("type", it.type);
  f.Str("text", it.text);
  f.Str("status", it.status);
  f.Str("server", it.server);
  f.Str("tool", it.tool);
  f.Raw("arguments", it.arguments);
  f.Str("command", it.command);
  f.Str("aggregated_output", it.aggregatedOutput);
  f.Str("query", it.query);
  f.Str("message", it.message);
  // Zero is a real exit code, so the number alone cannot show whether the member was there. Its
  // presence is asked separately below, and exitCode stays empty without it.
  int64_t exit = 0;
  f.Int("exit_code", exit);
  if (!f.Done()) return std::nullopt;
  if (present(v, "exit_code") != nullptr) it.exitCode = exit;

  if (const json::Value* r = present(v, "result")) {
    // A result of another shape fails the item, while one without content gives an empty list.
    if (!r->IsObject()) return std::nullopt;
    auto content = decodeList<mcpContent>(*r, "content", decodeContent);
    if (!content) return std::nullopt;
    it.result = std::move(*content);
  }
  if (const json::Value* e = present(v, "error")) {
    it.error = decodeError(*e);
    // An error that is present but has the wrong shape fails the item rather than being passed
    // over, which would make a failed call look successful.
    if (!it.error) return std::nullopt;
  }
  auto changes = decodeList<codexItem::Change>(v, "changes", decodeChange);
  auto items = decodeList<codexItem::Entry>(v, "items", decodeEntry);
  if (!changes || !items) return std::nullopt;
  it.changes = std::move(*changes);
  it.items = std::move(*items);
  return it;
}

// A final status word outranks done: "failed" stays failed on a completed item. Any other word, or
// none, leaves the choice to done, so an unknown word gives "running" until the item is completed.
std::string codexStatus(std::string_view status, bool done) {
  if (status == "failed" || status == "declined") return "failed";
  if (status == "completed") return "completed";
  return done ? "completed" : "running";
}

// The second value says whether the event is worth emitting. It is false for reasoning and
// messages still without text and for item types not handled here; the caller then drops the
// event.
std::pair<Event, bool> codexItemEvent(const codexItem& item, bool done) {
  const std::string& type = item.type;
  if (type == "reasoning") {
    return {Event{.type = std::string(kEventThinking), .itemID = item.id, .text = item.text},
            !item.text.empty()};
  }
  if (type == "agent_message") {
    return {Event{.type = std::string(kEventText), .itemID = item.id, .text = item.text},
            !item.text.empty()};
  }
  // Each event carries the full list, not a difference, and an empty list is emitted too.
  if (type == "todo_list") {
    Event e{.type = std::string(kEventTodo), .itemID = item.id};
    for (const codexItem::Entry& entry : item.items) {
      e.todos.push_back(Todo{.text = entry.text, .done = entry.completed});
    }
    return {std::move(e), true};
  }
  if (type == "error") {
    // The run goes on after an error item: it is shown, not treated as the run's failure.
    return {Event{.type = std::string(kEventText), .itemID = item.id, .error = item.message}, true};
  }
  if (type == "command_execution") {
    ToolCall tc{.kind = "command",
                .name = item.command,
                .output = truncate(item.aggregatedOutput, maxCommandOutput),
                .status = codexStatus(item.status, done)};
    // The exit code outranks the status word: "completed" with code 1 is recorded as "failed".
    // Without a code the status stands.
    if (item.exitCode && *item.exitCode != 0) tc.status = "failed";
    return {toolEvent(item, std::move(tc)), true};
  }
  if (type == "file_change") {
    ToolCall tc{
        .kind = "file_change", .name = "Edit files", .status = codexStatus(item.status, done)};
    // One line for each file, the kind before the path, such as "add a.txt", with no line feed
    // after the last.
    for (size_t i = 0; i < item.changes.size(); ++i) {
      if (i > 0) tc.output += '\n';
      tc.output += item.changes[i].kind + " " + item.changes[i].path;
    }
    return {toolEvent(item, std::move(tc)), true};
  }
  if (type == "mcp_tool_call") {
    ToolCall tc{.kind = "mcp",
                .server = item.server,
                .name = item.tool,
                .input = item.arguments,
                .status = codexStatus(item.status, done)};
    // Result before error: when both are present, the error's text replaces the output, but an
    // image from the result stays.
    if (item.result) {
      mcpOutputText out = mcpOutput(*item.result);
      tc.output = std::move(out.output);
      tc.image = std::move(out.image);
    }
    if (item.error) {
      tc.output = *item.error;
      tc.status = "failed";
    }
    return {toolEvent(item, std::move(tc)), true};
  }
  if (type == "web_search") {
    ToolCall tc{.kind = "web_search", .name = item.query, .status = codexStatus(item.status, done)};
    return {toolEvent(item, std::move(tc)), true};
  }
  return {Event{}, false};
}

std::vector<Event> parseCodexLine(std::string_view line) {
  std::vector<Event> events;
  auto parsed = json::Parse(line);
  // A line that is not JSON is passed over, so stray output does not end the run.
  if (!parsed) return events;
  const json::Value& v = *parsed;

  std::string type, thread, message;
  detail::Fields f(v, "codexLine");
  f.Str("type", type);
  f.Str("thread_id", thread);
  f.Str("message", message);
  if (!f.Done()) return events;
  // Decoded before the type is looked at, so a malformed error silences a line of any type.
  std::optional<std::string> error;
  if (const json::Value* e = present(v, "error")) {
    error = decodeError(*e);
    if (!error) return events;
  }
  // Stays empty when the line has no usage; a completed turn then yields no event at all.
  std::optional<agent::Usage> usage;
  if (const json::Value* u = present(v, "usage")) {
    agent::Usage got;
    detail::Fields uf(*u, "codexUsage");
    uf.Int("input_tokens", got.inputTokens);
    uf.Int("cached_input_tokens", got.cachedInputTokens);
    uf.Int("output_tokens", got.outputTokens);
    if (!uf.Done()) return events;
    usage = got;
  }

  if (type == "thread.started") {
    events.push_back(Event{.type = std::string(kEventStarted), .threadID = thread});
  } else if (type == "turn.completed") {
    if (usage) events.push_back(Event{.type = std::string(kEventUsage), .usage = usage});
  } else if (type == "turn.failed" || type == "error") {
    // A failure without words still fails the run: an empty text would read as success.
    std::string text = type == "error" ? message : error.value_or("");
    // The two failures keep their words in different places: "error" has its message at the top
    // level, "turn.failed" inside its error object.
    if (text.empty()) text = kTurnFailed;
    events.push_back(Event{.error = std::move(text)});
  } else if (type == "item.started" || type == "item.updated" || type == "item.completed") {
    const json::Value* raw = present(v, "item");
    // An item line without an item is passed over.
    if (raw == nullptr) return events;
    std::optional<codexItem> item = decodeCodexItem(*raw);
    if (!item) return events;
    // Only "item.completed" counts as done, so a started or updated item without a final status is
    // shown as "running".
    auto [event, emit] = codexItemEvent(*item, type == "item.completed");
    if (emit) events.push_back(std::move(event));
  }
  return events;
}

}  // namespace vantle::agent
