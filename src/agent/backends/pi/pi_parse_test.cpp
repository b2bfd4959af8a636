/*
 * Feeds literal JSON lines to the parser and checks both the events that come back and the state
 * left for the next line. The first test uses a new parser for each line, so it checks only how a
 * single line decodes. The other two keep one parser over several lines, because usage totals, the
 * failure text and open tool calls carry over. In those the order of the lines is part of the
 * test.
 */
#include "agent/backends/pi/pi_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {
namespace {

// Reduces events to their type names, so that one comparison checks count and order before a test
// indexes into the list.
std::vector<std::string> types(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const Event& e : events) out.push_back(e.type);
  return out;
}

TEST(PiParseTest, Lines) {
  struct Case {
    std::string name;
    std::string line;
    std::vector<std::string> types;
  };
  // The assistant message has four parts but gives two events: the empty text and the image yield
  // nothing. It has no usage member, so no usage event follows either.
  const Case cases[] = {
      {"session", R"({"type":"session","id":"s-1"})", {"started"}},
      {"session without an id", R"({"type":"session","id":""})", {}},
      {"user message",
       R"({"type":"message_end","message":{"role":"user","content":[{"type":"text","text":"x"}]}})",
       {}},
      {"assistant message",
       R"({"type":"message_end","message":{"role":"assistant","content":[{"type":"text","text":"a"},{"type":"thinking","thinking":"b"},{"type":"text","text":""},{"type":"image","data":"x"}]}})",
       {"text", "thinking"}},
      {"message start",
       R"({"type":"message_start","message":{"role":"assistant","content":[{"type":"text","text":"a"}]}})",
       {}},
      {"tool start",
       R"({"type":"tool_execution_start","toolCallId":"c","toolName":"read","args":{}})",
       {"tool"}},
      {"wrong member kind", R"({"type":"session","id":3})", {}},
      {"wrong content kind",
       R"({"type":"message_end","message":{"role":"assistant","content":[{"type":"text","text":1}]}})",
       {}},
      {"not json", "session", {}},
      {"unknown type", R"({"type":"agent_end"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parser for each case, so no usage or failure leaks from one line into the next.
    piParser p;
    EXPECT_EQ(types(p.parse(c.line)), c.types);
  }
}

TEST(PiParseTest, AssistantIdsUsageAndFailures) {
  piParser p;
  auto events = p.parse(
      R"({"type":"message_end","message":{"role":"assistant","responseId":"r1","content":[)"
      R"({"type":"thinking","thinking":"hm"},{"type":"toolCall","id":"t"},{"type":"text","text":"yes"}],)"
      R"("usage":{"input":10,"output":5,"cacheRead":3,"cacheWrite":2,"cost":{"total":0.5}},"stopReason":"toolUse"}})");
  ASSERT_EQ(types(events), (std::vector<std::string>{"thinking", "text", "usage"}));
  // An item id is the response id, a colon and the part's index in the content. Parts without an
  // event still count: the toolCall at index 1 gives nothing, yet the text after it is "r1:2".
  EXPECT_EQ(events[0].itemID, "r1:0");
  EXPECT_EQ(events[1].itemID, "r1:2");
  EXPECT_EQ(events[1].text, "yes");
  const Usage& u = *events[2].usage;
  // Input tokens include both cache counts: 10 + 3 + 2 = 15. The two cache fields below repeat
  // their share of that sum.
  EXPECT_EQ(u.inputTokens, 15);
  EXPECT_EQ(u.cachedInputTokens, 3);
  EXPECT_EQ(u.cacheWriteTokens, 2);
  EXPECT_EQ(u.outputTokens, 5);
  EXPECT_DOUBLE_EQ(u.costUSD, 0.5);
  EXPECT_EQ(u.turns, 1);

  // Without a response id the timestamp names the items; usage adds up.
  events = p.parse(
      R"({"type":"message_end","message":{"role":"assistant","timestamp":1700000000123,)"
      R"("content":[{"type":"text","text":"t"}],"usage":{"input":1,"output":2,"cost":{"total":0.25}},)"
      R"("stopReason":"error"}})");
  ASSERT_EQ(types(events), (std::vector<std::string>{"text", "usage"}));
  EXPECT_EQ(events[0].itemID, "pi-1700000000123:0");
  // The event carries the running totals, not the message's own numbers: 15 + 1 = 16. The cache
  // counts absent from this message add nothing.
  EXPECT_EQ(events[1].usage->inputTokens, 16);
  EXPECT_EQ(events[1].usage->outputTokens, 7);
  EXPECT_DOUBLE_EQ(events[1].usage->costUSD, 0.75);
  EXPECT_EQ(events[1].usage->turns, 2);
  // Without an errorMessage the text is made from the stop reason. The failing message still
  // delivers its text and usage events.
  EXPECT_EQ(p.failure, "Pi stopped: error");

  struct Case {
    std::string line;
    std::string failure;
  };
  const Case cases[] = {
      {R"({"type":"message_end","message":{"role":"assistant","stopReason":"aborted","errorMessage":"gone"}})",
       "gone"},
      {R"({"type":"message_end","message":{"role":"assistant","stopReason":"stop"}})", ""},
      {R"({"type":"auto_retry_end","success":false,"finalError":"429"})", "429"},
      {R"({"type":"auto_retry_end","success":true,"finalError":"ignored"})", "429"},
      {R"({"type":"auto_retry_end","finalError":"no success member"})", "429"},
      {R"({"type":"auto_retry_end","success":false,"finalError":""})", "429"},
      {R"({"type":"message_end","message":{"role":"assistant","stopReason":"length"}})", ""},
  };
  // One parser takes all cases in order, so each expected failure is the state after every line so
  // far. The normal "stop" clears "gone". The next three retry lines must leave "429" alone, since
  // success is true or missing or the error is empty, and "length" then clears it.
  piParser q;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    q.parse(c.line);
    EXPECT_EQ(q.failure, c.failure);
  }
}

TEST(PiParseTest, ToolRuns) {
  piParser p;
  auto start = p.parse(
      R"({"type":"tool_execution_start","toolCallId":"c1","toolName":"mcp__vantle__execute","args":{"code":"1"}})");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].itemID, "c1");
  // The tool name is split at its double underscores: "mcp__vantle__execute" gives kind, server
  // and name.
  EXPECT_EQ(start[0].tool->kind, "mcp");
  EXPECT_EQ(start[0].tool->server, "vantle");
  EXPECT_EQ(start[0].tool->name, "execute");
  EXPECT_EQ(start[0].tool->status, "running");

  auto end = p.parse(
      R"({"type":"tool_execution_end","toolCallId":"c1","toolName":"ignored","result":{"content":[)"
      R"({"type":"text","text":"a"},{"type":"image","data":""},{"type":"image","data":"QQ==","mimeType":"image/png"},)"
      R"({"type":"text","text":"b"},{"type":"image","data":"Qg==","mimeType":"image/gif"}]}})");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].tool->name, "execute");  // the record of the start
  EXPECT_EQ(json::Write(end[0].tool->input).value(), R"({"code":"1"})");
  // The images between the two texts leave no trace in the output, not even an extra line feed.
  EXPECT_EQ(end[0].tool->output, "a\nb");
  // The first image has empty data and is passed over; the third has data but comes too late.
  EXPECT_EQ(end[0].tool->image, "data:image/png;base64,QQ==");
  EXPECT_EQ(end[0].tool->status, "completed");
  // The end takes the call out of the map, so only running calls stay there.
  EXPECT_TRUE(p.tools.empty());

  // An end without a start is made from its own name and arguments.
  const std::string longText(8001, 'y');
  end = p.parse(
      R"({"type":"tool_execution_end","toolCallId":"c9","toolName":"Bash","args":{"command":"ls"},)"
      R"("result":{"content":[{"type":"text","text":")" +
      longText + R"("}]},"isError":true})");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].itemID, "c9");
  EXPECT_EQ(end[0].tool->kind, "command");
  EXPECT_EQ(end[0].tool->status, "failed");
  // 8001 bytes is one over the limit. The ellipsis is added after the cut at 8000 and does not
  // count towards it.
  EXPECT_EQ(end[0].tool->output, std::string(8000, 'y') + "\u2026");

  // Without a result the output stays empty.
  end = p.parse(R"({"type":"tool_execution_end","toolCallId":"c3","toolName":"read"})");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].tool->kind, "other");
  EXPECT_EQ(end[0].tool->name, "read");
  EXPECT_EQ(end[0].tool->output, "");
  EXPECT_EQ(end[0].tool->status, "completed");

  // Exactly 8000 bytes is still allowed: nothing is cut and no ellipsis is added.
  const std::string exact(8000, 'z');
  EXPECT_EQ(piOutput(json::Parse(R"([{"type":"text","text":")" + exact + R"("}])").value()).output,
            exact);
}

}  // namespace
}  // namespace vantle::agent
