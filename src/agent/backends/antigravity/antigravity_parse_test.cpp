/*
 * Feeds single JSON lines to agyParser and checks both what parse returns and what it leaves in
 * the parser. Response deltas share one parser, because their buffering spans several lines, while
 * the table cases build a fresh parser each so that no state leaks between them. Tool steps go
 * through parse as well, which covers decodeStep, decodeParams and agyTool together.
 */
#include "agent/backends/antigravity/antigravity_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {
namespace {

// Null input becomes an empty text, so a case can tell "no input" from an empty object, which is
// written as "{}".
std::string inputOf(const ToolCall& tc) {
  return tc.input.IsNull() ? "" : json::Write(tc.input).value();
}

// Follows three step indexes through one parser to show that buffers are kept apart, flushed by
// "DONE" and dropped after that.
TEST(AgyParseTest, ResponseDeltasBecomeOneTextAtDone) {
  agyParser p(1);
  // The delta is pasted into the JSON without escaping, so a line feed has to be passed as "\\n",
  // which the JSON parser then turns into a real one.
  auto step = [](std::string state, std::string delta, int index = 4) {
    return R"({"event":"step_update","step_update":{"step_index":)" + std::to_string(index) +
           R"(,"state":")" + state + R"(","step_type":"agent_response","text_delta":")" + delta +
           R"("}})";
  };
  EXPECT_TRUE(p.parse(step("RUNNING", " Hel")).empty());
  EXPECT_TRUE(p.parse(step("RUNNING", "lo", 5)).empty());  // another step has its own buffer
  EXPECT_TRUE(p.parse(step("RUNNING", "lo\\n")).empty());
  // The closing delta is empty, so the text comes wholly from the buffer: " Hel" and "lo\n" give "
  // Hello\n", leading space and line feed included.
  auto done = p.parse(step("DONE", ""));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].type, "text");
  EXPECT_EQ(done[0].itemID, "agy-1-4");
  EXPECT_EQ(done[0].text, " Hello\n");
  // The step's text went out once.
  EXPECT_TRUE(p.parse(step("DONE", "")).empty());

  // Only white space: nothing.
  EXPECT_TRUE(p.parse(step("RUNNING", " \\t", 6)).empty());
  // Here the buffer holds a space, a tab and another space. The step ends without an event because
  // the trimmed text is empty.
  EXPECT_TRUE(p.parse(step("DONE", " ", 6)).empty());

  // Step 5 still holds the "lo" sent before step 4 ended, and the delta that comes with "DONE" is
  // added before the flush, hence "lolo".
  done = p.parse(step("DONE", "lo", 5));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].text, "lolo");
  EXPECT_EQ(p.item(12), "agy-1-12");
}

// Checks which event types a single line yields. A line that cannot be decoded, lacks its member
// or has an unknown event name gives an empty list rather than an error.
TEST(AgyParseTest, Lines) {
  struct Case {
    std::string name;
    std::string line;
    std::vector<std::string> types;
  };
  // The tool step has neither an index nor a state and still yields an event, since missing
  // members keep their defaults; a member of the wrong kind, such as "step_index":"1", drops the
  // line.
  const Case cases[] = {
      {"init", R"({"event":"init","conversation_id":"c-9"})", {"started"}},
      {"init without an id", R"({"event":"init","conversation_id":""})", {}},
      {"tool step",
       R"({"event":"step_update","step_update":{"step_type":"tool","tool_name":"x"}})",
       {"tool"}},
      {"other step", R"({"event":"step_update","step_update":{"step_type":"planner"}})", {}},
      {"step event without a step", R"({"event":"step_update"})", {}},
      {"wrong member kind", R"({"event":"init","conversation_id":7})", {}},
      {"wrong step member kind",
       R"({"event":"step_update","step_update":{"step_type":"tool","step_index":"1"}})",
       {}},
      {"not json", "tool", {}},
      {"unknown event", R"({"event":"heartbeat"})", {}},
      {"result", R"({"event":"result","result":{"status":"SUCCESS"}})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agyParser p;
    std::vector<std::string> types;
    for (const Event& e : p.parse(c.line)) types.push_back(e.type);
    EXPECT_EQ(types, c.types);
  }
  // The table compares types only, so the conversation id is checked separately.
  agyParser p;
  auto started = p.parse(R"({"event":"init","conversation_id":"c-9"})");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].threadID, "c-9");
}

// Results are read from the parser's fields, as parse returns no events for them.
TEST(AgyParseTest, Results) {
  struct Case {
    std::string name;
    std::string result;
    std::string failure;
    std::vector<std::string> denied;
  };
  // Both denied cases succeed and differ in the response: " \n" counts as none, so the names are
  // kept, while "done" makes the parser ignore them. A result without a status fails with nothing
  // after the colon.
  const Case cases[] = {
      {"success", R"({"status":"SUCCESS","response":"ok"})", "", {}},
      {"denied without a response",
       R"({"status":"SUCCESS","response":" \n","denied_actions":[{"display_name":"a"},{"display_name":"b"}]})",
       "",
       {"a", "b"}},
      {"denied with a response",
       R"({"status":"SUCCESS","response":"done","denied_actions":[{"display_name":"a"}]})",
       "",
       {}},
      {"error text", R"({"status":"ERROR","error":"quota exceeded"})", "quota exceeded", {}},
      {"status only", R"({"status":"MAX_TURNS"})", "Antigravity stopped: max_turns", {}},
      {"no status", R"({})", "Antigravity stopped: ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agyParser p;
    EXPECT_TRUE(p.parse(R"({"event":"result","result":)" + c.result + "}").empty());
    EXPECT_EQ(p.failure, c.failure);
    EXPECT_EQ(p.denied, c.denied);
    // None of the cases has a "usage" member, and usage must then stay unset rather than become
    // zeros.
    EXPECT_FALSE(p.usage);
  }

  agyParser p;
  p.parse(R"({"event":"result","result":{"status":"SUCCESS","num_turns":2,)"
          R"("usage":{"input_tokens":100,"output_tokens":10,"cache_read_tokens":20}}})");
  ASSERT_TRUE(p.usage);
  // 100 input tokens plus 20 read from the cache.
  EXPECT_EQ(p.usage->inputTokens, 120);
  EXPECT_EQ(p.usage->cachedInputTokens, 20);
  EXPECT_EQ(p.usage->outputTokens, 10);
  EXPECT_EQ(p.usage->turns, 2);
  // A later result without usage keeps the last one.
  p.parse(R"({"event":"result","result":{"status":"SUCCESS"}})");
  EXPECT_TRUE(p.usage);
}

// Runs tool steps through parse and compares each field of the resulting ToolCall, including the
// fallbacks for missing or undecodable parameters.
TEST(AgyParseTest, ToolSteps) {
  struct Case {
    std::string name;
    std::string step;
    std::string kind, server, toolName, input, output, status;
  };
  // 100 bytes over maxAgyOutput, so the last case must come back as 4000 bytes followed by an
  // ellipsis.
  const std::string longOut(4100, 'x');
  // The undecodable case loses its name, because decodeParams gives up on a number as
  // "CommandLine", but keeps the raw parameters as input. In the failed command the blank output
  // gives way to the error message; in the case after it "boom" stays.
  const Case cases[] = {
      {"tool-server call",
       R"({"tool_name":"call_mcp_tool","state":"DONE","tool_info":{"parameters":{"ServerName":"vantle","ToolName":"execute","Arguments":{"code":"1"}},"output":" done\n"}})",
       "mcp", "vantle", "execute", R"({"code":"1"})", "done", "completed"},
      {"tool-server call without info", R"({"tool_name":"call_mcp_tool","state":"RUNNING"})", "mcp",
       "", "", "", "", "running"},
      {"failed command",
       R"({"tool_name":"run_command","state":"ERROR","tool_info":{"parameters":{"CommandLine":"ls -la"},"output":" ","error":{"message":"not allowed"}}})",
       "command", "", "ls -la", R"({"CommandLine":"ls -la"})", "not allowed", "failed"},
      {"output wins over the error",
       R"({"tool_name":"run_command","state":"ERROR","tool_info":{"parameters":{"CommandLine":"x"},"output":"boom","error":{"message":"e"}}})",
       "command", "", "x", R"({"CommandLine":"x"})", "boom", "failed"},
      {"web search", R"({"tool_name":"search_web","state":"PENDING"})", "web_search", "",
       "search_web", "", "", "running"},
      {"file change",
       R"({"tool_name":"write_to_file","state":"DONE","tool_info":{"parameters":{"TargetFile":"/w/a.txt"}}})",
       "file_change", "", "/w/a.txt", R"({"TargetFile":"/w/a.txt"})", "", "completed"},
      {"file change without a target",
       R"({"tool_name":"multi_replace_file_content","tool_info":{"parameters":{}}})", "file_change",
       "", "multi_replace_file_content", "{}", "", "running"},
      {"undecodable parameters",
       R"({"tool_name":"run_command","tool_info":{"parameters":{"CommandLine":3}}})", "command", "",
       "", R"({"CommandLine":3})", "", "running"},
      {"other tool", R"({"tool_name":"view_file","tool_info":{"parameters":["a"]}})", "other", "",
       "view_file", R"(["a"])", "", "running"},
      {"long output", R"({"tool_name":"view_file","tool_info":{"output":")" + longOut + R"("}})",
       "other", "", "view_file", "", std::string(4000, 'x') + "\u2026", "running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agyParser p(2);
    // substr(1) drops the opening brace of the case's object, so its members continue the object
    // begun here with the shared index and type.
    auto events =
        p.parse(R"({"event":"step_update","step_update":{"step_index":7,"step_type":"tool",)" +
                c.step.substr(1) + "}");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].itemID, "agy-2-7");
    const ToolCall& tc = *events[0].tool;
    EXPECT_EQ(tc.kind, c.kind);
    EXPECT_EQ(tc.server, c.server);
    EXPECT_EQ(tc.name, c.toolName);
    EXPECT_EQ(inputOf(tc), c.input);
    EXPECT_EQ(tc.output, c.output);
    EXPECT_EQ(tc.status, c.status);
  }
}

}  // namespace
}  // namespace vantle::agent
