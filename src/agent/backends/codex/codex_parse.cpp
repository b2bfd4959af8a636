#include "agent/backends/codex/codex_parse.h"

#include "agent/json_decode.h"
#include "agent/records.h"
#include "json/parse.h"

namespace vantle::agent {

namespace {

constexpr std::string_view kTurnFailed = "the agent turn failed";

// The member when it is present and not null.
const json::Value* present(const json::Value& v, std::string_view key) {
  const json::Value* m = v.Find(key);
  return m != nullptr && !m->IsNull() ? m : nullptr;
}

// The "message" of an {"message"} object, or nothing when it has the wrong shape.
std::optional<std::string> decodeError(const json::Value& v) {
  std::string message;
  detail::Fields f(v, "codexError");
  f.Str("message", message);
  if (!f.Done()) return std::nullopt;
  return message;
}

std::optional<mcpContent> decodeContent(const json::Value& v) {
  mcpContent c;
  detail::Fields f(v, "mcpContent");
  f.Str("type", c.Type);
  f.Str("text", c.Text);
  f.Str("data", c.Data);
  f.Str("mimeType", c.MimeType);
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
    if (!one) return std::nullopt;
    out.push_back(std::move(*one));
  }
  return out;
}

std::optional<codexItem::Change> decodeChange(const json::Value& v) {
  codexItem::Change c;
  detail::Fields f(v, "codexChange");
  f.Str("path", c.Path);
  f.Str("kind", c.Kind);
  if (!f.Done()) return std::nullopt;
  return c;
}

std::optional<codexItem::Entry> decodeEntry(const json::Value& v) {
  codexItem::Entry e;
  detail::Fields f(v, "codexTodo");
  f.Str("text", e.Text);
  f.Bool("completed", e.Completed);
  if (!f.Done()) return std::nullopt;
  return e;
}

Event toolEvent(const codexItem& item, ToolCall tc) {
  return Event{.Type = std::string(kEventTool), .ItemID = item.ID, .Tool = std::move(tc)};
}

}  // namespace

std::optional<codexItem> decodeCodexItem(const json::Value& v) {
  codexItem it;
  detail::Fields f(v, "codexItem");
  f.Str("id", it.ID);
  f.Str("type", it.Type);
  f.Str("text", it.Text);
  f.Str("status", it.Status);
  f.Str("server", it.Server);
  f.Str("tool", it.Tool);
  f.Raw("arguments", it.Arguments);
  f.Str("command", it.Command);
  f.Str("aggregated_output", it.AggregatedOutput);
  f.Str("query", it.Query);
  f.Str("message", it.Message);
  int64_t exit = 0;
  f.Int("exit_code", exit);
  if (!f.Done()) return std::nullopt;
  if (present(v, "exit_code") != nullptr) it.ExitCode = exit;

  if (const json::Value* r = present(v, "result")) {
    if (!r->IsObject()) return std::nullopt;
    auto content = decodeList<mcpContent>(*r, "content", decodeContent);
    if (!content) return std::nullopt;
    it.Result = std::move(*content);
  }
  if (const json::Value* e = present(v, "error")) {
    it.Error = decodeError(*e);
    if (!it.Error) return std::nullopt;
  }
  auto changes = decodeList<codexItem::Change>(v, "changes", decodeChange);
  auto items = decodeList<codexItem::Entry>(v, "items", decodeEntry);
  if (!changes || !items) return std::nullopt;
  it.Changes = std::move(*changes);
  it.Items = std::move(*items);
  return it;
}

std::string codexStatus(std::string_view status, bool done) {
  if (status == "failed" || status == "declined") return "failed";
  if (status == "completed") return "completed";
  return done ? "completed" : "running";
}

mcpOutputText mcpOutput(const std::vector<mcpContent>& parts) {
  mcpOutputText out;
  bool first = true;
  for (const mcpContent& p : parts) {
    if (p.Type == "text") {
      if (!first) out.Output += '\n';
      out.Output += p.Text;
      first = false;
    } else if (p.Type == "image" && !p.Data.empty() && out.Image.empty()) {
      out.Image = "data:" + p.MimeType + ";base64," + p.Data;
    }
  }
  out.Output = truncate(out.Output, maxMCPOutput);
  return out;
}

std::pair<Event, bool> codexItemEvent(const codexItem& item, bool done) {
  const std::string& type = item.Type;
  if (type == "reasoning") {
    return {Event{.Type = std::string(kEventThinking), .ItemID = item.ID, .Text = item.Text},
            !item.Text.empty()};
  }
  if (type == "agent_message") {
    return {Event{.Type = std::string(kEventText), .ItemID = item.ID, .Text = item.Text},
            !item.Text.empty()};
  }
  if (type == "todo_list") {
    Event e{.Type = std::string(kEventTodo), .ItemID = item.ID};
    for (const codexItem::Entry& entry : item.Items) {
      e.Todos.push_back(Todo{.Text = entry.Text, .Done = entry.Completed});
    }
    return {std::move(e), true};
  }
  if (type == "error") {
    // The run goes on after an error item: it is shown, not treated as the run's failure.
    return {Event{.Type = std::string(kEventText), .ItemID = item.ID, .Error = item.Message}, true};
  }
  if (type == "command_execution") {
    ToolCall tc{.Kind = "command",
                .Name = item.Command,
                .Output = truncate(item.AggregatedOutput, maxCommandOutput),
                .Status = codexStatus(item.Status, done)};
    if (item.ExitCode && *item.ExitCode != 0) tc.Status = "failed";
    return {toolEvent(item, std::move(tc)), true};
  }
  if (type == "file_change") {
    ToolCall tc{
        .Kind = "file_change", .Name = "Edit files", .Status = codexStatus(item.Status, done)};
    for (size_t i = 0; i < item.Changes.size(); ++i) {
      if (i > 0) tc.Output += '\n';
      tc.Output += item.Changes[i].Kind + " " + item.Changes[i].Path;
    }
    return {toolEvent(item, std::move(tc)), true};
  }
  if (type == "mcp_tool_call") {
    ToolCall tc{.Kind = "mcp",
                .Server = item.Server,
                .Name = item.Tool,
                .Input = item.Arguments,
                .Status = codexStatus(item.Status, done)};
    if (item.Result) {
      mcpOutputText out = mcpOutput(*item.Result);
      tc.Output = std::move(out.Output);
      tc.Image = std::move(out.Image);
    }
    if (item.Error) {
      tc.Output = *item.Error;
      tc.Status = "failed";
    }
    return {toolEvent(item, std::move(tc)), true};
  }
  if (type == "web_search") {
    ToolCall tc{.Kind = "web_search", .Name = item.Query, .Status = codexStatus(item.Status, done)};
    return {toolEvent(item, std::move(tc)), true};
  }
  return {Event{}, false};
}

std::vector<Event> parseCodexLine(std::string_view line) {
  std::vector<Event> events;
  auto parsed = json::Parse(line);
  if (!parsed) return events;
  const json::Value& v = *parsed;

  std::string type, thread, message;
  detail::Fields f(v, "codexLine");
  f.Str("type", type);
  f.Str("thread_id", thread);
  f.Str("message", message);
  if (!f.Done()) return events;
  std::optional<std::string> error;
  if (const json::Value* e = present(v, "error")) {
    error = decodeError(*e);
    if (!error) return events;
  }
  std::optional<agent::Usage> usage;
  if (const json::Value* u = present(v, "usage")) {
    agent::Usage got;
    detail::Fields uf(*u, "codexUsage");
    uf.Int("input_tokens", got.InputTokens);
    uf.Int("cached_input_tokens", got.CachedInputTokens);
    uf.Int("output_tokens", got.OutputTokens);
    if (!uf.Done()) return events;
    usage = got;
  }

  if (type == "thread.started") {
    events.push_back(Event{.Type = std::string(kEventStarted), .ThreadID = thread});
  } else if (type == "turn.completed") {
    if (usage) events.push_back(Event{.Type = std::string(kEventUsage), .Usage = usage});
  } else if (type == "turn.failed" || type == "error") {
    // A failure without words still fails the run: an empty text would read as success.
    std::string text = type == "error" ? message : error.value_or("");
    if (text.empty()) text = kTurnFailed;
    events.push_back(Event{.Error = std::move(text)});
  } else if (type == "item.started" || type == "item.updated" || type == "item.completed") {
    const json::Value* raw = present(v, "item");
    if (raw == nullptr) return events;
    std::optional<codexItem> item = decodeCodexItem(*raw);
    if (!item) return events;
    auto [event, emit] = codexItemEvent(*item, type == "item.completed");
    if (emit) events.push_back(std::move(event));
  }
  return events;
}

}  // namespace vantle::agent
