/*
 * Checks the parser on literal JSON, both through whole output lines and by calling the tool,
 * task-list, server-name and failure functions directly. The line tests feed a parser and look at
 * the events it returns and the failure it keeps. The tool tests mostly skip the line layer and
 * pass in the decoded "tool_call" object, with one full line at the end to show that the call id
 * and completed state get through. Tables hold the variants, and a trace names the row that
 * failed.
 */
#include "agent/backends/cursor/cursor_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.h"

namespace vantle::agent {
namespace {

// A function that returns a value cannot use ASSERT, so bad JSON marks the test as failed and goes
// on with null.
json::Value parse(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v) << text;
  return v.value_or(json::Value());
}

TEST(CursorLineTest, ThinkingTextAndIds) {
  // One parser takes all the lines, because the thinking buffer and the id counter have to carry
  // over from line to line.
  cursorParser p;
  std::vector<Event> events;
  for (
      const char* line : {
          R"({"type":"system","subtype":"init","session_id":"cs-1"})",
          R"({"type":"system","subtype":"init","session_id":""})",
          R"({"type":"thinking","subtype":"completed"})",  // nothing streamed: no event, no id
          R"({"type":"thinking","subtype":"delta","text":" Look"})",
          R"({"type":"thinking","subtype":"delta","text":"ing \n"})",
          R"({"type":"thinking","subtype":"completed"})",
          R"({"type":"thinking","subtype":"completed"})",  // the buffer was taken
          R"({"type":"assistant","message":{"content":[{"type":"text","text":"A"},{"type":"image"},{"type":"text","text":"B"}]}})",
          R"({"type":"assistant","message":{"content":[]}})",
          R"({"type":"assistant"})",
          "not json",
          R"({"type":"assistant","message":"text"})",
          R"({"type":"user","message":{"content":[{"type":"text","text":"echo"}]}})",
      }) {
    for (Event& e : p.parse(line)) events.push_back(std::move(e));
  }
  // Three events from thirteen lines: the empty session, the empty thinking blocks, the messages
  // without text, the undecodable lines and the "user" echo give none.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, "started");
  EXPECT_EQ(events[0].threadID, "cs-1");
  EXPECT_EQ(events[1].type, "thinking");
  // " Look" and "ing \n" are joined first and trimmed afterwards; trimming each delta would lose
  // spaces between words.
  EXPECT_EQ(events[1].text, "Looking");
  EXPECT_EQ(events[1].itemID, "cursor-1");
  EXPECT_EQ(events[2].type, "text");
  EXPECT_EQ(events[2].text, "AB");
  // The second id shows that the lines without an event used up no number.
  EXPECT_EQ(events[2].itemID, "cursor-2");
  EXPECT_EQ(p.failure, "");
}

TEST(CursorLineTest, Results) {
  struct Case {
    std::string name;
    std::string line;
    bool usage;
    std::string failure;
  };
  // In the last row is_error is true, yet no failure is expected: usage of the wrong kind discards
  // the line before the failure is set.
  const Case cases[] = {
      {"success with usage",
       R"({"type":"result","subtype":"success","is_error":false,"result":"done","usage":{"inputTokens":10,"outputTokens":5,"cacheReadTokens":3,"cacheWriteTokens":2}})",
       true, ""},
      {"error with text",
       R"({"type":"result","subtype":"error","is_error":true,"result":"rate limited"})", false,
       "rate limited"},
      {"error without text",
       R"({"type":"result","subtype":"error_max_turns","is_error":true,"result":""})", false,
       "Cursor stopped: error_max_turns"},
      {"usage of the wrong kind", R"({"type":"result","is_error":true,"usage":"many"})", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parser for each row keeps one row's failure from showing up in the next.
    cursorParser p;
    const std::vector<Event> events = p.parse(c.line);
    EXPECT_EQ(p.failure, c.failure);
    // The count must hold before the first event is read below. A failed ASSERT leaves the whole
    // test, so later rows do not run.
    ASSERT_EQ(events.size(), c.usage ? 1u : 0u);
    if (!c.usage) continue;
    EXPECT_EQ(events[0].type, "usage");
    // 10 input tokens plus 3 read from and 2 written to the cache.
    EXPECT_EQ(events[0].usage->inputTokens, 15);
    EXPECT_EQ(events[0].usage->cachedInputTokens, 3);
    EXPECT_EQ(events[0].usage->cacheWriteTokens, 2);
    EXPECT_EQ(events[0].usage->outputTokens, 5);
  }
}

TEST(CursorToolTest, Calls) {
  struct Case {
    std::string name;
    std::string toolCall;
    bool done;
    std::string kind;
    std::string server;
    std::string toolName;
    std::string status;
    std::string output;
  };
  // The rows cover each way to a status: running while not done, completed on "success", failed on
  // another outcome, on isError or on no result. Rows 4 and 8, counted from zero, are used again
  // after the loop, so a new row belongs at the end.
  const Case cases[] = {
      {"shell started", R"({"shellToolCall":{"args":{"command":"ls -la"}}})", false, "command", "",
       "ls -la", "running", ""},
      {"shell completed",
       R"({"shellToolCall":{"args":{"command":"ls"},"result":{"success":{"stdout":"a","stderr":"w\n"}}}})",
       true, "command", "", "ls", "completed", "a\nw"},
      {"shell with undecodable args", R"({"shellToolCall":{"args":{"command":7}}})", false,
       "command", "", "", "running", ""},
      {"shell rejected",
       R"({"shellToolCall":{"args":{"command":"rm"},"result":{"rejected":{"reason":"not allowed"}}}})",
       true, "command", "", "rm", "failed", "not allowed"},
      {"mcp of vantle",
       R"({"mcpToolCall":{"args":{"providerIdentifier":"proj-vantle","toolName":"execute","args":{"input":"x"}},"result":{"success":{"content":[{"text":{"text":"ran"}},{"image":{"data":"QQ==","mimeType":"image/png"}},{"other":{}}],"isError":false}}}})",
       true, "mcp", "vantle", "execute", "completed", "ran"},
      {"mcp success with isError",
       R"({"mcpToolCall":{"args":{"providerIdentifier":"vantle","toolName":"execute"},"result":{"success":{"content":[],"isError":true}}}})",
       true, "mcp", "vantle", "execute", "failed", "error"},
      {"mcp failure with reason only",
       R"({"mcpToolCall":{"args":{"providerIdentifier":"github","toolName":"search"},"result":{"failure":{"reason":"timed out"}}}})",
       true, "mcp", "github", "search", "failed", "timed out"},
      {"mcp failure with error",
       R"({"mcpToolCall":{"args":{"providerIdentifier":"vantlex","toolName":"t"},"result":{"failure":{"error":"boom","reason":"r"}}}})",
       true, "mcp", "vantlex", "t", "failed", "boom"},
      {"other tool done without result", R"({"readToolCall":{"args":{"path":"/a"}}})", true,
       "other", "", "read", "failed", "the tool call failed"},
      {"undecodable member passed over", R"({"aToolCall":"oops","editToolCall":{"args":{}}})",
       false, "other", "", "edit", "running", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Event> events = cursorToolEvent("call-1", parse(c.toolCall), c.done);
    ASSERT_EQ(events.size(), 1u);
    const Event& e = events[0];
    EXPECT_EQ(e.type, "tool");
    EXPECT_EQ(e.itemID, "call-1");
    // The tool is optional; reading it below without a value would be undefined.
    ASSERT_TRUE(e.tool);
    EXPECT_EQ(e.tool->kind, c.kind);
    EXPECT_EQ(e.tool->server, c.server);
    EXPECT_EQ(e.tool->name, c.toolName);
    EXPECT_EQ(e.tool->status, c.status);
    EXPECT_EQ(e.tool->output, c.output);
  }

  const std::vector<Event> mcp = cursorToolEvent("c", parse(cases[4].toolCall), true);
  // The image comes out as a data URL built from the part's MIME type and its base64 data.
  EXPECT_EQ(mcp[0].tool->image, "data:image/png;base64,QQ==");
  // Only the inner "args" is the input here, whereas the plain tool below keeps its whole argument
  // object.
  EXPECT_EQ(mcp[0].tool->input, parse(R"({"input":"x"})"));
  const std::vector<Event> read = cursorToolEvent("c", parse(cases[8].toolCall), false);
  EXPECT_EQ(read[0].tool->input, parse(R"({"path":"/a"})"));

  EXPECT_TRUE(cursorToolEvent("c", parse("{}"), true).empty());
  // A member that is an array does not decode, and with no other member to try there is no event.
  EXPECT_TRUE(cursorToolEvent("c", parse(R"({"xToolCall":[1]})"), true).empty());

  // Through a line: the call id and the completed subtype.
  cursorParser p;
  const std::vector<Event> line = p.parse(
      R"({"type":"tool_call","subtype":"completed","call_id":"c9","tool_call":{"shellToolCall":{"args":{"command":"pwd"},"result":{"success":{"stdout":"/w","stderr":""}}}}})");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].itemID, "c9");
  EXPECT_EQ(line[0].tool->status, "completed");
  EXPECT_EQ(line[0].tool->output, "/w");
}

TEST(CursorToolTest, Todos) {
  const std::string call =
      R"({"updateTodosToolCall":{"args":{"todos":[{"content":"Plan","status":"TODO_STATUS_COMPLETED"},)"
      R"({"content":"Build","status":"TODO_STATUS_IN_PROGRESS"}]},"result":{"success":{}}}})";
  // Both states must give the same list, since a task list has no running or completed status of
  // its own.
  for (bool done : {false, true}) {
    SCOPED_TRACE(done);
    const std::vector<Event> events = cursorToolEvent("t1", parse(call), done);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, "todo");
    EXPECT_EQ(events[0].itemID, "t1");
    ASSERT_EQ(events[0].todos.size(), 2u);
    EXPECT_EQ(events[0].todos[0].text, "Plan");
    EXPECT_TRUE(events[0].todos[0].done);
    EXPECT_FALSE(events[0].todos[1].done);
  }
  EXPECT_TRUE(cursorTodos("t", parse(R"({"todos":[]})")).empty());
  EXPECT_TRUE(cursorTodos("t", parse(R"({"todos":"none"})")).empty());
  // Null arguments are accepted as having no members, so the result is empty for want of a list.
  EXPECT_TRUE(cursorTodos("t", json::Value()).empty());
}

TEST(CursorToolTest, NamesAndFailures) {
  EXPECT_EQ(cursorServer("vantle"), "vantle");
  EXPECT_EQ(cursorServer("user-vantle"), "vantle");
  // The name has to end in "-vantle"; starting with it is not enough.
  EXPECT_EQ(cursorServer("vantle-x"), "vantle-x");
  EXPECT_EQ(cursorServer(""), "");

  EXPECT_EQ(cursorFailure("failure", parse(R"({"error":"e","reason":"r"})")), "e");
  EXPECT_EQ(cursorFailure("failure", parse(R"({"reason":"r"})")), "r");
  // An "error" that is an object is not read as text, so the outcome is the next choice.
  EXPECT_EQ(cursorFailure("failure", parse(R"({"error":{"message":"m"}})")), "failure");
  EXPECT_EQ(cursorFailure("", json::Value()), "the tool call failed");
}

}  // namespace
}  // namespace vantle::agent
