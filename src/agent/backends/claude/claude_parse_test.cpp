/*
 * Feeds hand-written output lines to claudeParser and compares the events, the parser's fields and
 * the streamed snippets that come back. One parser often takes several lines in turn, since tool
 * results and partial input depend on what earlier lines stored. Small builders make the stream
 * lines, and the JSON escaping they add is undone by the parser before it looks at the fragment.
 * The last test calls partialStrings and skipValue directly with text cut at awkward places.
 */
#include "agent/backends/claude/claude_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/backends/claude/partial_json.h"
#include "json/parse.h"

namespace vantle::agent {
namespace {

TEST(ClaudeParseTest, SessionTextAndTools) {
  claudeParser p;
  auto started = p.parse(R"({"type":"system","subtype":"init","session_id":"s-9"})");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].type, "started");
  EXPECT_EQ(started[0].threadID, "s-9");
  EXPECT_TRUE(p.parse("not json").empty());
  // An init line without a session id gives no started event.
  EXPECT_TRUE(p.parse(R"({"type":"system","subtype":"init"})").empty());

  // The empty text block gives nothing but keeps its index.
  auto msg = p.parse(
      R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":""},)"
      R"({"type":"thinking","thinking":"hmm"},{"type":"text","text":"Hi"},)"
      R"({"type":"tool_use","id":"t1","name":"mcp__vantle__get_style","input":{"a":1}},)"
      R"({"type":"tool_use","id":"t2","name":"Bash","input":{"command":"ls"}}]}})");
  // Text and thinking events are named by message id and block position, tool events by their own
  // tool-use id, which is what the later result line refers to.
  ASSERT_EQ(msg.size(), 4u);
  EXPECT_EQ(msg[0].type, "thinking");
  EXPECT_EQ(msg[0].itemID, "m1:1");
  EXPECT_EQ(msg[1].type, "text");
  EXPECT_EQ(msg[1].itemID, "m1:2");
  EXPECT_EQ(msg[1].text, "Hi");
  EXPECT_EQ(msg[2].itemID, "t1");
  // The full name mcp__vantle__get_style is split into server and tool; Bash has no such prefix
  // and becomes a command.
  EXPECT_EQ(msg[2].tool->kind, "mcp");
  EXPECT_EQ(msg[2].tool->server, "vantle");
  EXPECT_EQ(msg[2].tool->name, "get_style");
  EXPECT_EQ(msg[2].tool->status, "running");
  EXPECT_EQ(msg[2].tool->input, json::Parse(R"({"a":1})").value());
  EXPECT_EQ(msg[3].tool->kind, "command");

  std::string big(9000, 'x');
  auto results = p.parse(
      R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":")" +
      big + R"("},{"type":"tool_result","tool_use_id":"zz","is_error":true,"content":[)"
            R"({"type":"text","text":"a"},{"type":"image","source":{"media_type":"image/png","data":""}},)"
            R"({"type":"image","source":{"media_type":"image/png","data":"QQ=="}},{"type":"text","text":"b"}]}]}})");
  ASSERT_EQ(results.size(), 2u);
  // A result line carries no tool name; it comes from the call t1 that the same parser stored
  // earlier. No call zz was seen, so that result falls back to kind other and name tool.
  EXPECT_EQ(results[0].tool->name, "get_style");
  EXPECT_EQ(results[0].tool->status, "completed");
  EXPECT_EQ(results[0].tool->output, std::string(8000, 'x') + "…");
  EXPECT_EQ(results[1].itemID, "zz");
  EXPECT_EQ(results[1].tool->kind, "other");
  EXPECT_EQ(results[1].tool->name, "tool");
  EXPECT_EQ(results[1].tool->status, "failed");
  EXPECT_EQ(results[1].tool->output, "a\nb");
  // The first image has empty data and is passed over in favour of the second.
  EXPECT_EQ(results[1].tool->image, "data:image/png;base64,QQ==");

  auto compact = p.parse(
      R"({"type":"system","subtype":"compact_boundary","session_id":"s-9","compact_metadata":{"pre_tokens":1234567,"post_tokens":999}})");
  ASSERT_EQ(compact.size(), 1u);
  EXPECT_EQ(compact[0].itemID, "compact:s-9");
  EXPECT_EQ(compact[0].text, "Conversation compacted: 1,234,567 → 999 tokens of context.");
}

TEST(ClaudeParseTest, Results) {
  claudeParser plain;
  EXPECT_TRUE(plain.parse(R"({"type":"result","subtype":"success","result":"ok"})").empty());
  EXPECT_TRUE(plain.done);
  EXPECT_EQ(plain.failure, "");

  claudeParser stopped;
  auto events = stopped.parse(
      R"({"type":"result","subtype":"error_max_turns","is_error":true,"result":"","total_cost_usd":0.25,"num_turns":3,)"
      R"("usage":{"input_tokens":10,"cache_creation_input_tokens":2,"cache_read_input_tokens":3,"output_tokens":7}})");
  ASSERT_EQ(events.size(), 1u);
  // Input tokens include both cache counts: 10 + 2 + 3 = 15.
  EXPECT_EQ(events[0].usage->inputTokens, 15);
  EXPECT_EQ(events[0].usage->cachedInputTokens, 3);
  EXPECT_EQ(events[0].usage->cacheWriteTokens, 2);
  EXPECT_EQ(events[0].usage->outputTokens, 7);
  EXPECT_EQ(events[0].usage->costUSD, 0.25);
  EXPECT_EQ(events[0].usage->turns, 3);
  // With an empty result text the subtype names the failure; a text that is present is used as it
  // stands, like quota below.
  EXPECT_EQ(stopped.failure, "Claude Code stopped: error_max_turns");

  claudeParser failed;
  failed.parse(R"({"type":"result","subtype":"error","is_error":true,"result":"quota"})");
  EXPECT_EQ(failed.failure, "quota");
}

TEST(ClaudeParseTest, Thousands) {
  EXPECT_EQ(thousands(0), "0");
  EXPECT_EQ(thousands(999), "999");
  EXPECT_EQ(thousands(1000), "1,000");
  EXPECT_EQ(thousands(12345), "12,345");
  EXPECT_EQ(thousands(1234567), "1,234,567");
  EXPECT_EQ(thousands(-1234), "-1,234");
}

std::string delta(int index, std::string_view partial) {
  std::string quoted;
  for (char c : partial) {
    // The fragment travels as a JSON string inside the line, so its quotes and backslashes need a
    // second layer of escaping: {"a becomes {\"a. Control characters are not escaped here and must
    // not occur in partial.
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return R"({"type":"stream_event","event":{"type":"content_block_delta","index":)" +
         std::to_string(index) + R"(,"delta":{"type":"input_json_delta","partial_json":")" +
         quoted + R"("}}})";
}

std::string start(int index, std::string_view name) {
  return R"({"type":"stream_event","event":{"type":"content_block_start","index":)" +
         std::to_string(index) + R"(,"content_block":{"type":"tool_use","id":"c)" +
         std::to_string(index) + R"(","name":")" + std::string(name) + R"("}}})";
}

// The line holds no call id, so the parser has to find the call by its block index.
std::string stop(int index) {
  return R"({"type":"stream_event","event":{"type":"content_block_stop","index":)" +
         std::to_string(index) + "}}";
}

TEST(ClaudeStreamTest, ExecuteCallsStreamWhileWritten) {
  std::vector<Snippet> got;
  claudeParser p([&](const Snippet& s) { got.push_back(s); });
  for (const std::string& line :
       {start(1, "mcp__vantle__execute"), delta(1, R"({"filePath":"/d.v)"),
        delta(1, R"(nt","input":"Ins)"), delta(1, R"(\)"), delta(1, R"(nert())"),
        delta(1, R"(", "more": 1})"), stop(1)}) {
    // Stream lines return no events; what they bring goes to the callback.
    EXPECT_TRUE(p.parse(line).empty());
  }
  // Nothing for the delta that ends in half an escape, nor for the one closing the string.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].callID, "c1");
  EXPECT_EQ(got[0].filePath, "/d.vnt");
  EXPECT_EQ(got[0].input, "Ins");
  EXPECT_FALSE(got[0].written);
  // The backslash ending the third delta and the n opening the fourth form one escape, so "Ins"
  // grows by a line feed and "ert()" from 3 to 9 bytes.
  EXPECT_EQ(got[1].input, "Ins\nert()");
  EXPECT_FALSE(got[1].written);
  // The stop line repeats the whole script with written set, though its text did not change.
  EXPECT_EQ(got[2].input, "Ins\nert()");
  EXPECT_TRUE(got[2].written);

  // The path is empty while its string is open; a call that ends inside the input gives no
  // final callback; other tools and sub-calls are not streamed.
  got.clear();
  for (const std::string& line :
       {start(0, "mcp__vantle__get_style"), delta(0, R"({"input":"no)"),
        start(2, "mcp__vantle__execute"), delta(2, R"({"input":"ab","filePath":"/x)"),
        delta(2, R"(y","input":"abc)"), stop(2)}) {
    p.parse(line);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].input, "ab");
  EXPECT_EQ(got[0].filePath, "");
  // The second "input" key replaces the first, which leaves the input open again when the stop
  // arrives.
  EXPECT_EQ(got[1].input, "abc");
  EXPECT_EQ(got[1].filePath, "/xy");
  EXPECT_FALSE(got[1].written);

  // A new message start drops a call that never ended.
  got.clear();
  p.parse(start(3, "mcp__vantle__execute"));
  p.parse(R"({"type":"stream_event","event":{"type":"message_start"}})");
  p.parse(delta(3, R"({"filePath":"/d","input":"x"})"));
  p.parse(stop(3));
  // Block indexes count within one message, so a call kept past message_start could take in
  // fragments of another block with the same index.
  EXPECT_TRUE(got.empty());

  p.parse(R"({"type":"stream_event","parent_tool_use_id":"t","event":{"type":"content_block_start","index":4,)"
          R"("content_block":{"type":"tool_use","id":"c4","name":"mcp__vantle__execute"}}})");
  p.parse(delta(4, R"({"filePath":"/d","input":"x"})"));
  // This delta has no parent id itself; it is ignored because the sub-call's start stored nothing
  // under index 4.
  EXPECT_TRUE(got.empty());
}

TEST(PartialJSONTest, Strings) {
  struct Case {
    std::string text;
    std::string value;
    bool complete;
  };
  const Case cases[] = {
      {R"({"input":"a\"b\\c\/d\n")", "a\"b\\c/d\n", true},
      {R"({"input":"x\)", "x", false},
      {R"({"input":"\u00e9)", "\u00e9", false},
      {R"({"input":"\u00)", "", false},
      {R"({"input":"a\ud83d)", "a", false},
      {R"({"input":"a\ud83d\ude00")", "a\U0001F600", true},
      {R"({"input":"a\ud83d\u0041")", "a\uFFFD", true},
      {R"({"input":"a\ude00\ud83d")", "a\uFFFD", true},
      {R"({"n": [1, {"a": "}"}], "input": "v", "input": "w")", "w", true},
      {R"(  { "input" : "sp" })", "sp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto fields = partialStrings(c.text);
    ASSERT_TRUE(fields.contains("input"));
    EXPECT_EQ(fields["input"].value, c.value);
    EXPECT_EQ(fields["input"].complete, c.complete);
  }
  EXPECT_TRUE(partialStrings("[1]").empty());
  EXPECT_TRUE(partialStrings(R"({"n": [1, "x)").empty());
  // A missing comma ends the scan, but the field read before it is kept.
  EXPECT_TRUE(partialStrings(R"({"a": "b" "input": "c"})").size() == 1);
  // The result is the offset just after the value: the outer bracket closes at 12, since the one
  // inside the string does not count. A value that never ends gives -1.
  EXPECT_EQ(skipValue(R"([1,{"a":"]"}],)", 0), 13);
  EXPECT_EQ(skipValue("[1", 0), -1);
}

}  // namespace
}  // namespace vantle::agent
