#include "agent/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {
namespace {

using namespace std::chrono_literals;

base::SysTime at(std::chrono::nanoseconds sinceStart) {
  // 2026-01-01T00:00:00Z
  return base::SysTime(std::chrono::seconds(1767225600)) +
         std::chrono::duration_cast<base::SysTime::duration>(sinceStart);
}

std::string text(const json::Value& v) { return json::Write(v).value(); }

TEST(EventJSON, BareEventHasSeqTypeAndTimeOnly) {
  Event e;
  e.Seq = 7;
  e.Type = kEventStarted;
  e.At = at(0s);
  EXPECT_EQ(EncodeEvent(e).value(), R"({"seq":7,"type":"started","at":"2026-01-01T00:00:00Z"})");
}

TEST(EventJSON, TimesAreUTCWithoutTrailingFractionZeros) {
  struct Case {
    std::chrono::nanoseconds after;
    std::string want;
  };
  const Case cases[] = {
      {0s, "2026-01-01T00:00:00Z"},
      {1500ms, "2026-01-01T00:00:01.5Z"},
      {123456789ns, "2026-01-01T00:00:00.123456789Z"},
      {10us, "2026-01-01T00:00:00.00001Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTime(at(c.after)), c.want);
}

TEST(EventJSON, EveryMemberInOrder) {
  Event e;
  e.Seq = 3;
  e.Type = kEventPrompt;
  e.At = at(250ms);
  e.ItemID = "i1";
  e.Text = "make it <blue> & bold";
  e.Tool = ToolCall{.Kind = "mcp",
                    .Server = "vantle",
                    .Name = "execute",
                    .Input = json::Parse(R"({"b":1,"a":"x"})").value(),
                    .Output = "ok",
                    .Image = "data:image/png;base64,AAAA",
                    .Status = "completed"};
  e.Todos = {{.Text = "plan", .Done = true}, {.Text = "draw", .Done = false}};
  e.Usage = agent::Usage{.InputTokens = 10,
                         .CachedInputTokens = 0,
                         .CacheWriteTokens = 0,
                         .OutputTokens = 5,
                         .CostUSD = 0,
                         .Turns = 0};
  e.Status = "completed";
  e.Error = "boom";
  e.ThreadID = "t1";
  e.Selection = agent::Selection{.ID = "n1", .Name = "", .Type = ""};
  e.Images = {"/a.png"};
  e.Files = {"notes.txt"};
  e.Permission =
      PermissionRequest{.Tool = "Bash", .Title = "", .Description = "", .Input = {}, .Auto = false};
  e.Question = Questions{.List = {{.Text = "Color?",
                                   .Header = "Color",
                                   .Options = {{.Label = "Red", .Description = "", .Preview = ""}},
                                   .MultiSelect = false}},
                         .Answers = {{"Color?", "Red"}}};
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
  EXPECT_EQ(EncodeEvent(*back).value(), EncodeEvent(e).value());
  EXPECT_EQ(back->At, e.At);
}

TEST(EventJSON, ToolServerOnlyForMCPCalls) {
  ToolCall mcp{.Kind = "mcp",
               .Server = "vantle",
               .Name = "execute",
               .Input = {},
               .Output = "",
               .Image = "",
               .Status = "running"};
  EXPECT_EQ(text(mcp.ToJSON()),
            R"({"kind":"mcp","server":"vantle","name":"execute","status":"running"})");
  ToolCall cmd{.Kind = "command",
               .Server = "",
               .Name = "ls",
               .Input = {},
               .Output = "",
               .Image = "",
               .Status = "running"};
  EXPECT_EQ(text(cmd.ToJSON()), R"({"kind":"command","name":"ls","status":"running"})");
}

TEST(EventJSON, UsageAndPermissionOptionalMembers) {
  Usage u{.InputTokens = 1,
          .CachedInputTokens = 2,
          .CacheWriteTokens = 3,
          .OutputTokens = 4,
          .CostUSD = 0.25,
          .Turns = 2};
  EXPECT_EQ(text(u.ToJSON()),
            R"({"inputTokens":1,"cachedInputTokens":2,"cacheWriteTokens":3,"outputTokens":4,)"
            R"("costUsd":0.25,"turns":2})");
  PermissionRequest p{.Tool = "Write",
                      .Title = "Write a file",
                      .Description = "d",
                      .Input = json::Parse(R"({"path":"/x"})").value(),
                      .Auto = true};
  EXPECT_EQ(
      text(p.ToJSON()),
      R"({"tool":"Write","title":"Write a file","description":"d","input":{"path":"/x"},"auto":true})");
  QuestionResult pending{.QuestionID = "q-1", .Status = "pending", .Answers = {}};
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
  for (const Case& c : cases) EXPECT_EQ(DecodeEvent(c.line).has_value(), c.ok) << c.line;
}

}  // namespace
}  // namespace vantle::agent
