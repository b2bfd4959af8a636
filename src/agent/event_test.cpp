/*
 * Pins the exact JSON text of events and their records, because both the web client and stored
 * logs depend on it, and checks which lines can be read back. Events are built in memory with
 * times counted from one fixed instant, encoded and compared as strings, so member order, omitted
 * members and escaping are all covered. One full event also makes the round trip through
 * DecodeEvent.
 */
#include "agent/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {
namespace {

using namespace std::chrono_literals;

// The constant is 20454 days of 86400 seconds after the start of 1970. The cast converts the
// offset to whatever unit SysTime counts in, as a change to a coarser unit is not implicit.
base::SysTime at(std::chrono::nanoseconds sinceStart) {
  // 2026-01-01T00:00:00Z
  return base::SysTime(std::chrono::seconds(1767225600)) +
         std::chrono::duration_cast<base::SysTime::duration>(sinceStart);
}

std::string text(const json::Value& v) { return json::Write(v).value(); }

TEST(EventJSON, BareEventHasSeqTypeAndTimeOnly) {
  Event e;
  e.seq = 7;
  e.type = kEventStarted;
  e.at = at(0s);
  EXPECT_EQ(EncodeEvent(e).value(), R"({"seq":7,"type":"started","at":"2026-01-01T00:00:00Z"})");
}

TEST(EventJSON, TimesAreUTCWithoutTrailingFractionZeros) {
  struct Case {
    std::chrono::nanoseconds after;
    std::string want;
  };
  // 1500ms carries a whole second and leaves ".5"; 10us keeps its leading zeros as ".00001", since
  // only trailing zeros are dropped.
  const Case cases[] = {
      {0s, "2026-01-01T00:00:00Z"},
      {1500ms, "2026-01-01T00:00:01.5Z"},
      {123456789ns, "2026-01-01T00:00:00.123456789Z"},
      {10us, "2026-01-01T00:00:00.00001Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTime(at(c.after)), c.want);
}

// Fills each member of Event, so a member that is added, moved or renamed shows up in the expected
// text.
TEST(EventJSON, EveryMemberInOrder) {
  Event e;
  e.seq = 3;
  e.type = kEventPrompt;
  e.at = at(250ms);
  e.itemID = "i1";
  e.text = "make it <blue> & bold";
  e.tool = ToolCall{.kind = "mcp",
                    .server = "vantle",
                    .name = "execute",
                    .input = json::Parse(R"({"b":1,"a":"x"})").value(),
                    .output = "ok",
                    .image = "data:image/png;base64,AAAA",
                    .status = "completed"};
  e.todos = {{.text = "plan", .done = true}, {.text = "draw", .done = false}};
  // The zeros here are left out of the expected text, which keeps only the two counts that are
  // required.
  e.usage = agent::Usage{.inputTokens = 10,
                         .cachedInputTokens = 0,
                         .cacheWriteTokens = 0,
                         .outputTokens = 5,
                         .costUSD = 0,
                         .turns = 0};
  e.status = "completed";
  e.error = "boom";
  e.threadID = "t1";
  e.selection = agent::Selection{.id = "n1", .name = "", .type = ""};
  e.images = {"/a.png"};
  e.files = {"notes.txt"};
  e.permission =
      PermissionRequest{.tool = "Bash", .title = "", .description = "", .input = {}, .answeredAuto = false};
  e.question = Questions{.list = {{.text = "Color?",
                                   .header = "Color",
                                   .options = {{.label = "Red", .description = "", .preview = ""}},
                                   .multiSelect = false}},
                         .answers = {{"Color?", "Red"}}};
  EXPECT_EQ(EncodeEvent(e).value(),
            R"({"seq":3,"type":"prompt","at":"2026-01-01T00:00:00.25Z","itemId":"i1",)"
            R"("text":"make it \u003cblue\u003e \u0026 bold",)"
            R"("tool":{"kind":"mcp","server":"vantle","name":"execute","input":{"a":"x","b":1},)"
            R"("output":"ok","image":"data:image/png;base64,AAAA","status":"completed"},)"
            R"("todos":[{"text":"plan","done":true},{"text":"draw","done":false}],)"
            R"("usage":{"inputTokens":10,"outputTokens":5},"status":"completed","error":"boom",)"
            R"("threadId":"t1","selection":{"id":"n1"},"images":["/a.png"],"files":["notes.txt"],)"
            R"("permission":{"tool":"Bash"},)"
            R"("question":{"questions":[{"question":"Color?","header":"Color",)"
            R"("options":[{"label":"Red","description":""}],"multiSelect":false}],)"
            R"("answers":{"Color?":"Red"}}})");

  // What is written reads back as the same event.
  auto back = DecodeEvent(EncodeEvent(e).value());
  ASSERT_TRUE(back) << back.error().Text();
  // Event has no equality operator, so the two events are compared through their encoded text.
  EXPECT_EQ(EncodeEvent(*back).value(), EncodeEvent(e).value());
  EXPECT_EQ(back->at, e.at);
}

// ToJSON does not look at kind: "server" is missing from the command only because it is empty.
// Whoever builds a call of another kind must leave it empty.
TEST(EventJSON, ToolServerOnlyForMCPCalls) {
  ToolCall mcp{.kind = "mcp",
               .server = "vantle",
               .name = "execute",
               .input = {},
               .output = "",
               .image = "",
               .status = "running"};
  EXPECT_EQ(text(mcp.ToJSON()),
            R"({"kind":"mcp","server":"vantle","name":"execute","status":"running"})");
  ToolCall cmd{.kind = "command",
               .server = "",
               .name = "ls",
               .input = {},
               .output = "",
               .image = "",
               .status = "running"};
  EXPECT_EQ(text(cmd.ToJSON()), R"({"kind":"command","name":"ls","status":"running"})");
}

TEST(EventJSON, UsageAndPermissionOptionalMembers) {
  // Each count differs from the others, except turns, so a value written under the wrong key would
  // mostly show. The cost 0.25 has an exact binary form and therefore a short, certain text.
  Usage u{.inputTokens = 1,
          .cachedInputTokens = 2,
          .cacheWriteTokens = 3,
          .outputTokens = 4,
          .costUSD = 0.25,
          .turns = 2};
  EXPECT_EQ(text(u.ToJSON()),
            R"({"inputTokens":1,"cachedInputTokens":2,"cacheWriteTokens":3,"outputTokens":4,)"
            R"("costUsd":0.25,"turns":2})");
  PermissionRequest p{.tool = "Write",
                      .title = "Write a file",
                      .description = "d",
                      .input = json::Parse(R"({"path":"/x"})").value(),
                      .answeredAuto = true};
  EXPECT_EQ(
      text(p.ToJSON()),
      R"({"tool":"Write","title":"Write a file","description":"d","input":{"path":"/x"},"auto":true})");
  // A pending set has no answers yet, so the member is absent rather than an empty object.
  QuestionResult pending{.questionID = "q-1", .status = "pending", .answers = {}};
  EXPECT_EQ(text(pending.ToJSON()), R"({"questionId":"q-1","status":"pending"})");
}

TEST(EventJSON, DecodingRefusesWrongKinds) {
  struct Case {
    const char* line;
    bool ok;
  };
  const Case cases[] = {
      {R"({"seq":1,"type":"text","at":"2026-01-01T00:00:00Z","text":"hi"})", true},
      {R"({"seq":1,"type":"text","at":"2026-01-01T00:00:00Z","extra":[1,2]})", true},
      {R"({"seq":1,"type":"text","at":null,"tool":null})", true},
      {R"({"seq":"1","type":"text"})", false},
      {R"({"seq":1.5,"type":"text"})", false},
      {R"({"seq":1,"type":"text","at":"yesterday"})", false},
      {R"({"seq":1,"type":"tool","tool":{"name":5}})", false},
      {R"({"seq":1,"type":"todo","todos":{"text":"x"}})", false},
      {R"([1,2])", false},
      {R"(null)", false},
      {R"({"seq":1,)", false},
      {"", false},
  };
  // The line is printed on failure, since the loop alone would not tell which case broke.
  for (const Case& c : cases) EXPECT_EQ(DecodeEvent(c.line).has_value(), c.ok) << c.line;
}

}  // namespace
}  // namespace vantle::agent
