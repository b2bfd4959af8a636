#include "agent/backends/builtin/builtin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/backends/builtin/builtin_testing.h"
#include "base/context.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

using testing::CallChunk;
using testing::ChatAnswer;
using ::testing::ElementsAre;
using testing::FakeChatService;
using testing::FakeToolbox;
using ::testing::HasSubstr;
using testing::JSONText;
using ::testing::Not;
using testing::ReasoningChunk;
using testing::SSE;
using ::testing::StartsWith;
using testing::TextChunk;
using testing::UsageChunk;

// A built-in agent talking to a fake service, with a scripted toolbox, a clock that stands
// still and a thread folder in a temporary home.
struct Harness {
  FakeChatService svc;
  fsx::TestDir home;
  base::FakeClock clock;
  std::shared_ptr<FakeToolbox> tools = std::make_shared<FakeToolbox>();
  Builtin b;
  std::mutex mu;
  std::vector<Event> events;
  std::function<void(const Event&)> onEvent;  // called for each event, after recording it

  Harness() {
    b.baseURL = svc.URL("/v1//");
    b.apiKey = "test-key";
    b.model = "m";
    b.dir = home / "builtin-agent";
    b.now = &clock;
  }

  Spec spec(const std::string& prompt = "make a button") {
    Spec s;
    s.prompt = prompt;
    s.tools = tools;
    return s;
  }

  base::Status run(const Spec& s, const base::Context& ctx = base::Context{}) {
    return b.Run(ctx, s, [this](Event e) {
      {
        std::lock_guard lock(mu);
        events.push_back(e);
      }
      if (onEvent) onEvent(e);
    });
  }

  std::vector<Event> of(std::string_view type) {
    std::lock_guard lock(mu);
    std::vector<Event> out;
    for (const Event& e : events) {
      if (e.type == type) out.push_back(e);
    }
    return out;
  }

  std::string threadID() {
    auto started = of(kEventStarted);
    return started.empty() ? "" : started.front().threadID;
  }

  std::vector<chatMessage> thread() {
    auto h = b.load(threadID());
    EXPECT_TRUE(h) << h.error().Text();
    return h ? *h : std::vector<chatMessage>{};
  }

  // The messages member of the n-th request.
  json::Value messages(size_t n) { return svc.Requests().at(n).json.Get("messages"); }
};

TEST(BuiltinRun, AnswersWithTextAndKeepsTheThread) {
  Harness h;
  // No "[DONE]": the end of the body ends the stream too.
  h.svc.Stream(SSE({TextChunk("Hel"), TextChunk("lo"), UsageChunk(10, 5, 3, 0.25)}, false));
  auto st = h.run(h.spec("hi"));
  ASSERT_TRUE(st) << st.error().Text();

  const std::string id = h.threadID();
  EXPECT_TRUE(matchesThreadIDPattern(id));
  EXPECT_EQ(id.size(), 32u);
  auto texts = h.of(kEventText);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back().text, "Hello");
  EXPECT_EQ(texts.back().itemID, id + ":1:text");
  auto usage = h.of(kEventUsage);
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0].usage->inputTokens, 10);
  EXPECT_EQ(usage[0].usage->outputTokens, 5);
  EXPECT_EQ(usage[0].usage->cachedInputTokens, 3);
  EXPECT_DOUBLE_EQ(usage[0].usage->costUSD, 0.25);
  EXPECT_EQ(usage[0].usage->turns, 1);

  auto thread = h.thread();
  ASSERT_EQ(thread.size(), 2u);
  EXPECT_EQ(thread[0].role, "user");
  EXPECT_EQ(thread[0].content, "hi");
  EXPECT_EQ(thread[1].role, "assistant");
  EXPECT_EQ(thread[1].content, "Hello");

  // The request: trailing slashes gone, the key only in Authorization, the body's members.
  auto reqs = h.svc.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/v1/chat/completions");
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer test-key");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  const json::Value& body = reqs[0].json;
  EXPECT_EQ(body.Get("model").AsString(), "m");
  EXPECT_TRUE(body.Get("stream").AsBool());
  EXPECT_TRUE(body.Get("stream_options").Get("include_usage").AsBool());
  EXPECT_FALSE(body.Has("reasoning_effort"));
  EXPECT_EQ(JSONText(body.Get("tools")),
            R"([{"function":{"description":"Runs a script.","name":"execute","parameters":)"
            R"({"properties":{"input":{"type":"string"}},"type":"object"}},"type":"function"}])");
  for (const Event& e : h.events) EXPECT_THAT(JSONText(e.ToJSON()), Not(HasSubstr("test-key")));

  // The next prompt resumes the thread and sends it whole, with the effort.
  h.svc.Stream(SSE({TextChunk("again")}));
  Spec next = h.spec("more");
  next.resumeID = id;
  next.effort = "high";
  ASSERT_TRUE(h.run(next));
  EXPECT_EQ(h.svc.Requests()[1].json.Get("reasoning_effort").AsString(), "high");
  EXPECT_EQ(JSONText(h.messages(1)),
            R"([{"content":"hi","role":"user"},{"content":"Hello","role":"assistant"},)"
            R"({"content":"more","role":"user"}])");
  EXPECT_EQ(h.thread().size(), 4u);
}

TEST(BuiltinRun, ToolCallsRunInOrderWithTheirIds) {
  Harness h;
  h.tools->answers["shot"] = [](const base::Context&) -> base::Result<ToolOutput> {
    return ToolOutput{.text = std::string(9000, 'x'), .images = {"AAAA", "BBBB"}};
  };
  h.tools->answers["broken"] = [](const base::Context&) -> base::Result<ToolOutput> {
    return base::Fail("document not found");
  };
  h.tools->answers["soft"] = [](const base::Context&) -> base::Result<ToolOutput> {
    return ToolOutput{.text = "bad input", .isError = true};
  };
  // Deltas without ids get "<item>:call<n>" in order of first appearance of their index; a
  // later empty id keeps the one received.
  h.svc.Stream(SSE({
      CallChunk(3, "", "execute", "  "),
      CallChunk(1, "given", "sh", ""),
      CallChunk(1, "", "ot", "{}"),
      CallChunk(7, "", "broken", "{\"a\":"),
      CallChunk(7, "", "", "1}"),
      CallChunk(9, "", "bad", "{oops"),
      CallChunk(4, "", "soft", "{}"),
  }));
  h.svc.Stream(SSE({TextChunk("done")}));
  auto st = h.run(h.spec());
  ASSERT_TRUE(st) << st.error().Text();
  const std::string item = h.threadID() + ":1";

  auto calls = h.tools->Calls();
  ASSERT_EQ(calls.size(), 4u);  // the call with invalid JSON is not run
  EXPECT_EQ(calls[0].tool, "execute");
  EXPECT_EQ(calls[0].arguments, "{}");
  EXPECT_EQ(calls[1].tool, "shot");
  EXPECT_EQ(calls[2].tool, "broken");
  EXPECT_EQ(calls[2].arguments, "{\"a\":1}");
  EXPECT_EQ(calls[3].tool, "soft");

  auto thread = h.thread();
  // user, assistant, five tool answers, the screenshots message, the final answer
  ASSERT_EQ(thread.size(), 9u);
  std::vector<std::string> ids;
  for (const chatToolCall& c : thread[1].toolCalls) ids.push_back(c.id);
  EXPECT_THAT(ids, ElementsAre(item + ":call0", "given", item + ":call2", item + ":call3",
                               item + ":call4"));
  EXPECT_EQ(thread[2].content, "ok");
  EXPECT_EQ(thread[2].toolCallID, item + ":call0");
  EXPECT_EQ(thread[3].content, std::string(9000, 'x'));  // the model gets the output whole
  EXPECT_EQ(thread[4].content, "Error: document not found");
  EXPECT_EQ(thread[5].content, "The arguments are not valid JSON: {oops");
  EXPECT_EQ(thread[6].content, "bad input");
  EXPECT_EQ(thread[7].role, "user");
  EXPECT_EQ(thread[7].content, "Screenshots returned by the tool calls above.");
  EXPECT_EQ(thread[7].images,
            (std::vector<std::string>{"data:image/png;base64,AAAA", "data:image/png;base64,BBBB"}));

  // Each call is announced running and finished with the same item id.
  auto tools = h.of(kEventTool);
  ASSERT_EQ(tools.size(), 10u);
  EXPECT_EQ(tools[0].itemID, item + ":call0");
  EXPECT_EQ(tools[0].tool->status, "running");
  EXPECT_EQ(tools[0].tool->kind, "mcp");
  EXPECT_EQ(tools[0].tool->server, "vantle");
  EXPECT_EQ(JSONText(tools[0].tool->input), "{}");
  EXPECT_EQ(tools[1].tool->status, "completed");
  EXPECT_EQ(tools[3].itemID, "given");
  EXPECT_EQ(tools[3].tool->output, std::string(8000, 'x') + "…");
  EXPECT_EQ(tools[3].tool->image, "data:image/png;base64,AAAA");
  EXPECT_EQ(tools[5].tool->status, "failed");
  EXPECT_EQ(tools[5].tool->output, "document not found");
  EXPECT_TRUE(tools[6].tool->input.IsNull());  // invalid JSON is not shown as input
  EXPECT_EQ(tools[7].tool->status, "failed");
  EXPECT_EQ(tools[9].tool->status, "failed");  // isError

  // The second call sends the calls-only assistant message with "content": null.
  json::Value assistant = h.messages(1).At(1);
  EXPECT_TRUE(assistant.Get("content").IsNull());
  EXPECT_EQ(assistant.Get("tool_calls").Size(), 5u);
  json::Value shots = h.messages(1).At(7);
  EXPECT_TRUE(shots.Get("content").IsArray());
  EXPECT_EQ(shots.Get("content").Size(), 3u);
}

TEST(BuiltinRun, InvalidArgumentsAreCutAt200Bytes) {
  Harness h;
  const std::string args = "{" + std::string(300, 'y');
  h.svc.Stream(SSE({CallChunk(0, "c", "execute", args)}));
  h.svc.Stream(SSE({TextChunk("ok")}));
  ASSERT_TRUE(h.run(h.spec()));
  EXPECT_EQ(h.thread()[2].content,
            "The arguments are not valid JSON: " + args.substr(0, 200) + "…");
  EXPECT_TRUE(h.tools->Calls().empty());
}

TEST(BuiltinRun, EmptyReplyEndsTheRun) {
  Harness h;
  h.svc.Stream(SSE({}));
  auto st = h.run(h.spec());
  ASSERT_TRUE(st) << st.error().Text();
  auto thread = h.thread();
  ASSERT_EQ(thread.size(), 2u);
  EXPECT_EQ(thread[1].role, "assistant");
  EXPECT_EQ(thread[1].content, "");
  EXPECT_TRUE(thread[1].toolCalls.empty());
  EXPECT_TRUE(h.of(kEventText).empty());
}

TEST(BuiltinRun, StepLimitRunsTheLastToolsThenFails) {
  Harness h;
  for (int i = 0; i < DefaultBuiltinMaxSteps; ++i) {
    h.svc.Stream(SSE({CallChunk(0, "", "execute", "{}")}));
  }
  auto st = h.run(h.spec());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "stopped after 40 model calls (agent_max_steps)");
  EXPECT_EQ(h.svc.Requests().size(), 40u);
  EXPECT_EQ(h.tools->Calls().size(), 40u);
  auto thread = h.thread();
  ASSERT_EQ(thread.size(), 81u);
  EXPECT_EQ(thread.back().role, "tool");
  EXPECT_EQ(thread.back().toolCallID, h.threadID() + ":40:call0");

  Harness small;
  small.b.maxSteps = 2;
  small.svc.Stream(SSE({CallChunk(0, "", "execute", "{}")}));
  small.svc.Stream(SSE({CallChunk(0, "", "execute", "{}")}));
  auto st2 = small.run(small.spec());
  ASSERT_FALSE(st2);
  EXPECT_EQ(st2.error().Text(), "stopped after 2 model calls (agent_max_steps)");
}

TEST(BuiltinRun, TokenBudgetIsCheckedBeforeEachCall) {
  Harness h;
  h.b.maxTokens = 100;
  // Two usages in one stream: only the later counts (60 + 90 = 150, not 1000 + ...).
  h.svc.Stream(
      SSE({UsageChunk(1000, 1000), CallChunk(0, "", "execute", "{}"), UsageChunk(60, 90)}));
  h.svc.Stream(SSE({TextChunk("never asked")}));
  auto st = h.run(h.spec());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "stopped after using 150 tokens (agent_max_tokens is 100)");
  EXPECT_EQ(h.svc.Requests().size(), 1u);
  auto usage = h.of(kEventUsage);
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0].usage->inputTokens, 60);
  EXPECT_EQ(usage[0].usage->outputTokens, 90);
  EXPECT_EQ(h.thread().size(), 3u);  // the tool ran and its answer was kept

  // Totals add up over calls.
  Harness two;
  two.svc.Stream(SSE({CallChunk(0, "", "execute", "{}"), UsageChunk(10, 1)}));
  two.svc.Stream(SSE({TextChunk("ok"), UsageChunk(20, 2)}));
  ASSERT_TRUE(two.run(two.spec()));
  auto totals = two.of(kEventUsage);
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[1].usage->inputTokens, 30);
  EXPECT_EQ(totals[1].usage->outputTokens, 3);
  EXPECT_EQ(totals[1].usage->turns, 2);
}

TEST(BuiltinRun, ResumeIDsAreChecked) {
  Harness h;
  for (const std::string& bad :
       {std::string(32, 'A'), std::string("abc123"), std::string("../") + std::string(20, 'a')}) {
    auto st = h.run([&] {
      Spec s = h.spec();
      s.resumeID = bad;
      return s;
    }());
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().Text(), "invalid conversation id \"" + bad + "\"");
  }
  Spec s = h.spec();
  s.resumeID = std::string(32, 'c');
  auto st = h.run(s);
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(), StartsWith("read conversation: open "));
  EXPECT_THAT(st.error().Text(), HasSubstr("no such file or directory"));
  EXPECT_TRUE(h.events.empty());  // nothing started
  EXPECT_TRUE(h.svc.Requests().empty());
}

TEST(BuiltinRun, FailuresBeforeTheFirstCall) {
  fsx::TestDir files;
  fsx::TestDir::Write(files / "a.png", std::string("\x89PNG\r\n\x1a\n", 8));
  struct Case {
    std::string name;
    std::function<void(Harness&, Spec&)> set;
    std::string want;
    bool started;
  };
  for (const Case& c : std::vector<Case>{
           {"no tools", [](Harness&, Spec&s) { s.tools = nullptr; },
            "the built-in agent has no tools", false},
           {"no key", [](Harness&h, Spec&) { h.b.apiKey = ""; },
            "agent_base_url is set without agent_api_key in ~/.vantle/config.json", false},
           {"no model", [](Harness&h, Spec&) { h.b.model = ""; },
            "no model: set agent_model in ~/.vantle/config.json", true},
           {"missing attachment", [&](Harness&, Spec&s) { s.images = {files / "gone.png"}; },
            "read attachment: open " + files / "gone.png" + ": no such file or directory", true},
       }) {
    Harness h;
    Spec s = h.spec();
    c.set(h, s);
    auto st = h.run(s);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().Text(), c.want) << c.name;
    EXPECT_EQ(h.of(kEventStarted).size(), c.started ? 1u : 0u) << c.name;
    EXPECT_TRUE(h.svc.Requests().empty()) << c.name;
    EXPECT_FALSE(std::filesystem::exists(h.b.dir)) << c.name;  // nothing saved
  }
}

TEST(BuiltinRun, ImagesAreSentAsPartsAndOnlyTheNewestKept) {
  fsx::TestDir files;
  fsx::TestDir::Write(files / "a.png", std::string("\x89PNG\r\n\x1a\n", 8));
  Harness h;
  h.tools->answers["execute"] = [](const base::Context&) -> base::Result<ToolOutput> {
    return ToolOutput{.text = "shot", .images = {"QUJD"}};
  };
  h.svc.Stream(SSE({CallChunk(0, "c1", "execute", "{}")}));
  h.svc.Stream(SSE({TextChunk("seen")}));
  Spec s = h.spec("look");
  s.images = {files / "a.png"};
  ASSERT_TRUE(h.run(s));

  json::Value first = h.messages(0).At(0);
  ASSERT_TRUE(first.Get("content").IsArray());
  EXPECT_EQ(JSONText(first.Get("content")),
            R"([{"text":"look","type":"text"},{"image_url":{"url":"data:image/png;base64,)"
            R"(iVBORw0KGgo="},"type":"image_url"}])");
  // In the second call the prompt's image is left out in favour of the newer screenshot.
  json::Value again = h.messages(1);
  EXPECT_EQ(again.At(0).Get("content").AsString(), "look\n[1 earlier image(s) left out]");
  EXPECT_EQ(again.At(3).Get("content").At(1).Get("image_url").Get("url").AsString(),
            "data:image/png;base64,QUJD");
  auto thread = h.thread();
  EXPECT_TRUE(thread[0].images.empty());
  EXPECT_EQ(thread[3].images.size(), 1u);
}

TEST(BuiltinRun, TextOnlyModels) {
  fsx::TestDir pi;
  fsx::TestDir files;
  fsx::TestDir::Write(files / "a.png", std::string("\x89PNG\r\n\x1a\n", 8));
  Harness h;
  fsx::TestDir::Write(pi / "models.json", R"({"providers": {"local": {"baseUrl": ")" +
                                              h.svc.URL("/v1") + R"(", "apiKey": "k",
      "headers": {"X-Team": "blue", "X-Cmd": "!whoami"},
      "models": [{"id": "blind", "input": ["text"]}]}}})");
  h.b.baseURL = "";
  h.b.model = "";
  h.b.piHome = pi.Path();

  Spec withImage = h.spec();
  withImage.images = {files / "a.png"};
  auto st = h.run(withImage);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "blind takes no images; remove the attachments or pick another model");

  h.tools->answers["execute"] = [](const base::Context&) -> base::Result<ToolOutput> {
    return ToolOutput{.text = "drawn", .images = {"AAAA", "BBBB"}};
  };
  h.svc.Stream(SSE({CallChunk(0, "c1", "execute", "{}")}));
  h.svc.Stream(SSE({TextChunk("fine")}));
  h.events.clear();
  ASSERT_TRUE(h.run(h.spec()));
  auto thread = h.thread();
  ASSERT_EQ(thread.size(), 4u);  // no screenshots message
  EXPECT_EQ(thread[2].content, "drawn\n[2 screenshot(s) not shown: blind takes text only]");
  auto reqs = h.svc.Requests();
  EXPECT_EQ(reqs[0].json.Get("model").AsString(), "blind");
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer k");
  EXPECT_EQ(reqs[0].Header("X-Team"), "blue");
  EXPECT_EQ(reqs[0].Header("X-Cmd"), "");
}

TEST(BuiltinRun, ExtraHeadersComeFirstAndCannotReplaceTheKey) {
  Harness h;
  agent::endpoint ep{
      .url = h.svc.URL("/v1"),
      .key = "real",
      .headers = {
          {"authorization", "Bearer fake"}, {"content-type", "text/plain"}, {"X-Extra", "1"}}};
  h.svc.Stream(SSE({TextChunk("x")}));
  completion c = h.b.complete(base::Context{}, ep, "m", "", {{.role = "user", .content = "q"}}, {},
                              "t:1", [](Event) {});
  ASSERT_FALSE(c.err) << c.err->Text();
  auto req = h.svc.Requests().at(0);
  EXPECT_EQ(req.Header("Authorization"), "Bearer real");
  EXPECT_EQ(req.headers.count("Authorization"), 1u);
  EXPECT_EQ(req.Header("Content-Type"), "application/json");
  EXPECT_EQ(req.Header("X-Extra"), "1");
}

TEST(BuiltinRun, ServiceErrors) {
  struct Case {
    std::string name;
    ChatAnswer answer;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"429 with a JSON error",
            {.status = 429,
            .body = R"({"error": {"message": "rate limited, retry later"}})",
            .type = "application/json"},
            "m answered 429 Too Many Requests: rate limited, retry later"},
           {"429 with a plain body",
            {.status = 429, .body = "  slow down please \n", .type = "text/plain"},
            "m answered 429 Too Many Requests: slow down please"},
           {"long error bodies are cut",
            {.status = 500, .body = std::string(10000, 'e'), .type = "text/plain"},
            "m answered 500 Internal Server Error: " + std::string(4096, 'e')},
           {"error chunk in the stream",
            {.body = SSE({TextChunk("part"), R"({"error": {"message": "overloaded"}})",
                          TextChunk("never")})},
            "m failed: overloaded"},
       }) {
    Harness h;
    h.svc.Answer(c.answer);
    auto st = h.run(h.spec());
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().Text(), c.want) << c.name;
    EXPECT_TRUE(h.of(kEventUsage).empty()) << c.name;
    EXPECT_EQ(h.thread().size(), 1u) << c.name;  // the prompt is kept, no partial reply
  }
}

TEST(BuiltinRun, StreamCutOffIsAReadError) {
  Harness h;
  h.svc.Answer(
      ChatAnswer{.body = SSE({TextChunk("par"), UsageChunk(4, 2)}, false), .cutOff = true});
  auto st = h.run(h.spec());
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(), StartsWith("read m stream: Post \"" + h.svc.URL("/v1/")));
  EXPECT_EQ(h.of(kEventUsage).size(), 1u);
  EXPECT_EQ(h.thread().size(), 1u);
}

TEST(BuiltinRun, UnreachableServiceHidesTheKeyInTheAddress) {
  Harness h;
  h.b.baseURL = "http://user:sekrit@127.0.0.1:1/v1?key=sekrit2#f";
  auto st = h.run(h.spec());
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(), StartsWith("call m: Post \"http://127.0.0.1:1/v1\": "));
  EXPECT_THAT(st.error().Text(), Not(HasSubstr("sekrit")));
}

TEST(BuiltinRun, StopBeforeTheAnswer) {
  Harness h;
  h.svc.Answer(ChatAnswer{.hangBeforeAnswer = true});
  auto [ctx, cancel] = base::WithCancel(base::Context{});
  std::thread stopper([&, cancel = cancel] {
    if (h.svc.WaitRequests(1)) cancel();
  });
  auto st = h.run(h.spec(), ctx);
  stopper.join();
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(), StartsWith("call m: Post \"" + h.svc.URL("/v1/chat/completions")));
  EXPECT_THAT(st.error().Text(), HasSubstr("context canceled"));
  EXPECT_TRUE(base::Is(st.error(), base::ErrCanceled));
  EXPECT_EQ(h.thread().size(), 1u);
}

TEST(BuiltinRun, StopWhileStreaming) {
  Harness h;
  h.svc.Answer(
      ChatAnswer{.body = SSE({TextChunk("half"), UsageChunk(7, 3)}, false), .holdOpen = true});
  auto [ctx, cancel] = base::WithCancel(base::Context{});
  h.onEvent = [&, cancel = cancel](const Event& e) {
    if (e.type == kEventText) cancel();
  };
  auto st = h.run(h.spec(), ctx);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "context canceled");
  auto usage = h.of(kEventUsage);  // the usage seen before the stop still counts
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_EQ(usage[0].usage->inputTokens, 7);
  EXPECT_EQ(h.thread().size(), 1u);
}

TEST(BuiltinRun, StopDuringToolsAnswersTheRemainingCalls) {
  Harness h;
  auto [ctx, cancel] = base::WithCancel(base::Context{});
  h.tools->answers["execute"] = [cancel =
                                     cancel](const base::Context&) -> base::Result<ToolOutput> {
    cancel();
    return ToolOutput{.text = "ran"};
  };
  h.svc.Stream(SSE({CallChunk(0, "a", "execute", "{}"), CallChunk(1, "b", "execute", "{}")}));
  auto st = h.run(h.spec(), ctx);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "context canceled");
  EXPECT_EQ(h.tools->Calls().size(), 1u);
  auto thread = h.thread();
  ASSERT_EQ(thread.size(), 4u);
  EXPECT_EQ(thread[2].content, "ran");
  EXPECT_EQ(thread[3].toolCallID, "b");
  EXPECT_EQ(thread[3].content, "Stopped by the user.");
  auto tools = h.of(kEventTool);
  ASSERT_EQ(tools.size(), 4u);
  EXPECT_EQ(tools[3].itemID, "b");
  EXPECT_EQ(tools[3].tool->status, "failed");
}

TEST(BuiltinComplete, PacesTextAndThinking) {
  Harness h;
  h.svc.Stream(SSE({ReasoningChunk("th"), TextChunk("a"), TextChunk("b"),
                    testing::DeltaChunk(json::Value::Object({{"reasoning_content", "ink"}})),
                    TextChunk("c")}));
  std::vector<Event> got;
  completion c =
      h.b.complete(base::Context{}, *h.b.endpoint(), "m", "", {{.role = "user", .content = "q"}},
                   {}, "t:1", [&](Event e) { got.push_back(e); });
  ASSERT_FALSE(c.err) << c.err->Text();
  EXPECT_EQ(c.reply.content, "abc");
  // The clock stands still: the first of each kind at once, then one forced at the end.
  std::vector<std::string> seen;
  for (const Event& e : got) seen.push_back(e.type + " " + e.itemID + " " + e.text);
  EXPECT_THAT(seen, ElementsAre("thinking t:1:thinking th", "text t:1:text a", "text t:1:text abc",
                                "thinking t:1:thinking think"));

  // With 200 ms passing after each event, every growth is shown.
  h.svc.Stream(SSE({TextChunk("a"), TextChunk("b"), TextChunk("c")}));
  got.clear();
  c = h.b.complete(base::Context{}, *h.b.endpoint(), "m", "", {{.role = "user", .content = "q"}},
                   {}, "t:2", [&](Event e) {
                     got.push_back(e);
                     h.clock.Advance(std::chrono::milliseconds(200));
                   });
  ASSERT_FALSE(c.err);
  seen.clear();
  for (const Event& e : got) seen.push_back(e.text);
  EXPECT_THAT(seen, ElementsAre("a", "ab", "abc"));
}

TEST(BuiltinComplete, SkipsWhatIsNotAChunk) {
  Harness h;
  h.svc.Stream(
      ": comment\nevent: message\ndata: {not json\n\ndata: [1,2]\n\n"
      "data: {\"choices\": \"wrong\"}\n\ndata:" +
      TextChunk("kept") + "\r\n\r\ndata: [DONE]\n\ndata: " + TextChunk("after") + "\n\n");
  completion c = h.b.complete(base::Context{}, *h.b.endpoint(), "m", "",
                              {{.role = "user", .content = "q"}}, {}, "t:1", [](Event) {});
  ASSERT_FALSE(c.err) << c.err->Text();
  EXPECT_EQ(c.reply.content, "kept");
  EXPECT_FALSE(c.usage);
}

}  // namespace
}  // namespace vantle::agent
