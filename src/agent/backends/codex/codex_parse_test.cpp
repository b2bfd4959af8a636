/*
 * Checks how one line of Codex output becomes events, and how one decoded item becomes an event
 * and a flag that says whether to emit it. The first test gives whole lines to parseCodexLine. The
 * other two build an item from JSON text with the helper item and pass it to codexItemEvent
 * together with the done flag. Cases are table rows run under SCOPED_TRACE, so a failure names its
 * row. Later checks pick rows by index, so inserting a row in the middle of the item tables shifts
 * them.
 */
#include "agent/backends/codex/codex_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.h"

namespace vantle::agent {
namespace {

TEST(CodexLineTest, LineTypes) {
  struct Case {
    std::string name;
    std::string line;
    std::vector<std::string> types;  // "" stands for a failure
    std::string detail;              // thread id, failure text or item id of the first event
  };
  // A null error counts as an absent one and falls back to the fixed text. An error that is a
  // string makes the whole line undecodable, so it gives no event at all rather than a failure.
  const Case cases[] = {
      {"thread", R"({"type":"thread.started","thread_id":"th-1"})", {"started"}, "th-1"},
      {"turn without usage", R"({"type":"turn.completed"})", {}, ""},
      {"turn failed with error",
       R"({"type":"turn.failed","error":{"message":"quota"}})",
       {""},
       "quota"},
      {"turn failed without error", R"({"type":"turn.failed"})", {""}, "the agent turn failed"},
      {"turn failed with null error",
       R"({"type":"turn.failed","error":null})",
       {""},
       "the agent turn failed"},
      {"error line", R"({"type":"error","message":"stream lost"})", {""}, "stream lost"},
      {"error line without words", R"({"type":"error"})", {""}, "the agent turn failed"},
      {"item started",
       R"({"type":"item.started","item":{"id":"i1","type":"agent_message","text":"Hi"}})",
       {"text"},
       "i1"},
      {"item not decoding",
       R"({"type":"item.completed","item":{"id":1,"type":"agent_message","text":"Hi"}})",
       {},
       ""},
      {"item missing", R"({"type":"item.completed"})", {}, ""},
      {"unknown item type", R"({"type":"item.completed","item":{"id":"i","type":"plan"}})", {}, ""},
      {"unknown line type", R"({"type":"turn.started"})", {}, ""},
      {"not json", "turn.failed", {}, ""},
      {"not an object", R"(["turn.failed"])", {}, ""},
      {"member of the wrong kind", R"({"type":"turn.failed","error":"quota"})", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Event> events = parseCodexLine(c.line);
    std::vector<std::string> types;
    for (const Event& e : events) types.push_back(e.type);
    EXPECT_EQ(types, c.types);
    // Rows that expect no events end here, because events[0] would read past the end of the
    // vector.
    if (events.empty()) continue;
    const Event& e = events[0];
    // The field compared with detail depends on the type: the thread id for "started", the error
    // text for an empty type, else the item id. The row "item started" therefore compares "i1"
    // with itemID.
    EXPECT_EQ(e.type == "started" ? e.threadID : e.type.empty() ? e.error : e.itemID, c.detail);
  }

  // The three counts differ, so a mix-up of members would show. The cached 40 is reported beside
  // the input tokens and not taken off them: 100 stays 100.
  const std::vector<Event> usage = parseCodexLine(
      R"({"type":"turn.completed","usage":{"input_tokens":100,"cached_input_tokens":40,"output_tokens":7}})");
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0].type, "usage");
  EXPECT_EQ(usage[0].usage->inputTokens, 100);
  EXPECT_EQ(usage[0].usage->cachedInputTokens, 40);
  EXPECT_EQ(usage[0].usage->outputTokens, 7);
}

// Uses EXPECT and not ASSERT, since ASSERT can only be used in functions that return void. After a
// failure it goes on with a default value or an empty item, so the caller's own checks still run.
codexItem item(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v) << text;
  auto it = decodeCodexItem(v.value_or(json::Value()));
  EXPECT_TRUE(it) << text;
  return it.value_or(codexItem{});
}

TEST(CodexItemTest, ToolItems) {
  struct Case {
    std::string name;
    std::string item;
    bool done;
    std::string kind;
    std::string toolName;
    std::string status;
    std::string output;
  };
  // A non-zero exit code or an error member overrides a "completed" status and gives "failed"; an
  // absent exit code does not. Without a status, done alone decides. Rows 7 and 8 are used again
  // below the loop.
  const Case cases[] = {
      {"command exit 0",
       R"({"type":"command_execution","command":"ls","aggregated_output":"a","exit_code":0,"status":"completed"})",
       true, "command", "ls", "completed", "a"},
      {"command exit 2",
       R"({"type":"command_execution","command":"ls","exit_code":2,"status":"completed"})", true,
       "command", "ls", "failed", ""},
      {"command without exit code, started",
       R"({"type":"command_execution","command":"ls","status":"in_progress"})", false, "command",
       "ls", "running", ""},
      {"command without status, completed line", R"({"type":"command_execution","command":"ls"})",
       true, "command", "ls", "completed", ""},
      {"command declined", R"({"type":"command_execution","command":"rm","status":"declined"})",
       true, "command", "rm", "failed", ""},
      {"file change",
       R"({"type":"file_change","changes":[{"path":"/a","kind":"add"},{"path":"/b","kind":"update"}],"status":"completed"})",
       true, "file_change", "Edit files", "completed", "add /a\nupdate /b"},
      {"web search", R"({"type":"web_search","query":"cats","status":"failed"})", true,
       "web_search", "cats", "failed", ""},
      {"mcp result",
       R"({"type":"mcp_tool_call","server":"vantle","tool":"execute","arguments":{"a":1},"result":{"content":[{"type":"text","text":"ok"}]},"status":"completed"})",
       true, "mcp", "execute", "completed", "ok"},
      {"mcp result and error",
       R"({"type":"mcp_tool_call","server":"vantle","tool":"execute","result":{"content":[{"type":"image","data":"QQ==","mimeType":"image/png"}]},"error":{"message":"bad script"},"status":"completed"})",
       true, "mcp", "execute", "failed", "bad script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [e, emit] = codexItemEvent(item(c.item), c.done);
    ASSERT_TRUE(emit);
    EXPECT_EQ(e.type, "tool");
    // The checks below dereference e.tool, so the test has to stop here when it is not set.
    ASSERT_TRUE(e.tool);
    EXPECT_EQ(e.tool->kind, c.kind);
    EXPECT_EQ(e.tool->name, c.toolName);
    EXPECT_EQ(e.tool->status, c.status);
    EXPECT_EQ(e.tool->output, c.output);
  }

  // The error of a tool-server call replaces its output but keeps its image.
  auto [both, emit] = codexItemEvent(item(cases[8].item), true);
  EXPECT_EQ(both.tool->server, "vantle");
  // The image becomes a data URL made of the item's mimeType and data: "image/png" and "QQ==" are
  // joined around ";base64,".
  EXPECT_EQ(both.tool->image, "data:image/png;base64,QQ==");

  auto [mcp, ok] = codexItemEvent(item(cases[7].item), true);
  // Compared as parsed JSON, so the check does not depend on how the arguments would be printed.
  EXPECT_EQ(mcp.tool->input, json::Parse(R"({"a":1})").value());

  // Long command output is cut.
  codexItem long_{
      .id = "c", .type = "command_execution", .aggregatedOutput = std::string(5000, 'x')};
  auto [cut, shown] = codexItemEvent(long_, true);
  // The first 4000 of the 5000 characters stay and the ellipsis is added on top of them, so the
  // result is longer than 4000 bytes.
  EXPECT_EQ(cut.tool->output, std::string(4000, 'x') + "\u2026");
}

TEST(CodexItemTest, MessageItems) {
  struct Case {
    std::string name;
    std::string item;
    bool emit;
    std::string type;
  };
  // Empty reasoning and empty messages are held back, but an empty task list is still emitted. Row
  // 4 is used again below the loop.
  const Case cases[] = {
      {"reasoning", R"({"id":"r","type":"reasoning","text":"Hmm"})", true, "thinking"},
      {"empty reasoning", R"({"id":"r","type":"reasoning","text":""})", false, "thinking"},
      {"message", R"({"id":"m","type":"agent_message","text":"Hi"})", true, "text"},
      {"empty message", R"({"id":"m","type":"agent_message"})", false, "text"},
      {"error item", R"({"id":"e","type":"error","message":"slow"})", true, "text"},
      {"empty todo list", R"({"id":"t","type":"todo_list","items":[]})", true, "todo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [e, emit] = codexItemEvent(item(c.item), true);
    EXPECT_EQ(emit, c.emit);
    // The type column counts only for emitted rows; for the others nothing is checked about the
    // event itself.
    if (emit) EXPECT_EQ(e.type, c.type);
  }

  // An error item travels as a "text" event with its words in error and an empty text. It is not
  // the empty type that marks a failure of the run.
  auto [err, e1] = codexItemEvent(item(cases[4].item), false);
  EXPECT_EQ(err.error, "slow");
  EXPECT_EQ(err.text, "");
  EXPECT_EQ(err.itemID, "e");

  auto [todo, e2] = codexItemEvent(
      item(R"({"id":"t","type":"todo_list","items":[{"text":"a","completed":true},{"text":"b"}]})"),
      false);
  ASSERT_EQ(todo.todos.size(), 2u);
  EXPECT_EQ(todo.itemID, "t");
  EXPECT_TRUE(todo.todos[0].done);
  EXPECT_EQ(todo.todos[1].text, "b");
  // The second entry has no "completed" member, which counts as not done.
  EXPECT_FALSE(todo.todos[1].done);
}

}  // namespace
}  // namespace vantle::agent
