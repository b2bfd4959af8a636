// The engine's in-process toolbox: which tools a session is offered, that every call acts as
// the session, what each tool reaches in the engine, and a built-in agent run end to end.
#include "engine/toolbox.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agent/backends/builtin/builtin_testing.h"
#include "base/base64.h"
#include "doc/actor.h"
#include "engine/agent_testing.h"
#include "engine/engine.h"
#include "json/parse.h"
#include "json/write.h"
#include "mcp/server.h"
#include "mcp/tools.h"
#include "platform/embed/embed.h"
#include "schema/node.h"
#include "styles/styles.h"

namespace vantle::engine {
namespace {

using namespace std::chrono_literals;
using testing::AgentEngine;
using testing::Home;
using testing::JSON;

constexpr char kQuestions[] = R"({"questions": [{"question": "Which colour?", "header": "Colour",
    "multiSelect": false,
    "options": [{"label": "Red", "description": "warm"}, {"label": "Blue", "description": "cool"}]}]})";

std::vector<std::string> specNames(agent::Toolbox& tb) {
  std::vector<std::string> names;
  for (const agent::ToolSpec& s : tb.Specs()) names.push_back(s.name);
  return names;
}

// JSON text of a value, for comparing trees.
std::string text(const json::Value& v) { return json::Write(v).value_or("<unwritable>"); }

// Arguments as JSON text.
std::string args(json::Value v) { return text(v); }

// The tool's output, failing the test when the call itself failed.
agent::ToolOutput call(agent::Toolbox& tb, std::string_view tool, std::string_view arguments) {
  auto out = tb.Call(base::Background(), tool, arguments);
  EXPECT_TRUE(out) << tool << ": " << out.error().Text();
  return out.value_or(agent::ToolOutput{.text = "<call failed>", .isError = true});
}

// The tool output's text as JSON (null when it is not JSON).
json::Value parsed(const agent::ToolOutput& out) { return json::Parse(out.text).value_or(nullptr); }

// A lead session held running on t's document that may start `helpers` sub-agents.
std::string startLead(AgentEngine& t, int helpers) {
  t.claude->hold = true;
  const std::string body =
      helpers == 0 ? R"({"backend": "claude", "prompt": "lead"})"
                   : R"({"backend": "claude", "prompt": "lead", "strategy": "Split Work", "agents": )" +
                         std::to_string(helpers + 1) + "}";
  auto lead = t.Run(body, false);
  EXPECT_TRUE(lead) << lead.error().Text();
  EXPECT_TRUE(t.claude->WaitStarted(1));
  return lead ? (*lead)->Info().id : "";
}

// The next "changed" event of the subscription that names an actor, within 10 seconds. The
// fixture's own setup, made without one, may still be on its way.
std::optional<doc::Event> nextChange(doc::Subscription& sub) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    auto e = sub.events->PopFor(50ms);
    if (e && e->Type == "changed" && e->Data.Has("actor")) return e;
  }
  return std::nullopt;
}

TEST(ToolboxSpecsTest, TheToolServersToolsWithTheSpawnToolsOnlyForASessionThatMaySpawn) {
  AgentEngine t;
  const std::string lead = startLead(t, 2);
  auto tb = t.e->AgentRuns().agentToolbox(lead);

  // Name, description and schema exactly as the tool server offers them.
  const std::vector<mcp::Tool> served = mcp::toolDefinitions(true, true, true);
  const std::vector<agent::ToolSpec> specs = tb->Specs();
  ASSERT_EQ(specs.size(), served.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    EXPECT_EQ(specs[i].name, served[i].Name);
    EXPECT_EQ(specs[i].description, served[i].Description);
    EXPECT_EQ(text(specs[i].parameters), text(served[i].InputSchema)) << specs[i].name;
  }
  EXPECT_EQ(specNames(*tb), mcp::ToolNames(true));

  // The run the engine started carries a toolbox acting for its own session.
  const std::vector<agent::Spec> runs = t.claude->Specs();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_TRUE(runs[0].tools);
  EXPECT_EQ(specNames(*runs[0].tools), mcp::ToolNames(true));

  // A sub-agent, and a session given no sub-agents, see every tool but the spawn tools.
  auto spawned = t.e->AgentRuns().SpawnAgents(base::Background(), *t.d, lead, {{"f1", "x"}});
  ASSERT_TRUE(spawned) << spawned.error().Text();
  const std::string child = spawned->Get("agents").At(0).Get("id").AsString();
  EXPECT_EQ(specNames(*t.e->AgentRuns().agentToolbox(child)), mcp::ToolNames(false));
  EXPECT_EQ(specNames(*t.e->AgentRuns().agentToolbox("0123456789abcdef")), mcp::ToolNames(false));
}

TEST(ToolboxSpecsTest, ASessionWithoutHelpersGetsNoSpawnTools) {
  AgentEngine t;
  const std::string plain = startLead(t, 0);
  EXPECT_EQ(specNames(*t.e->AgentRuns().agentToolbox(plain)), mcp::ToolNames(false));
}

TEST(ToolboxCallTest, ExecuteRunsAsTheSessionOnTheDocumentAtThePath) {
  AgentEngine t;
  const std::string lead = startLead(t, 0);
  auto tb = t.e->AgentRuns().agentToolbox(lead);
  auto sub = t.d->Subscribe();

  // The context handed in carries no actor: the toolbox supplies the session's.
  json::Value ok = json::Value::Object(
      {{"filePath", t.d->Path()},
       {"input", "Insert(currentPage, {type: 'frame', name: 'Made'}); Print('hi')"}});
  const agent::ToolOutput out = call(*tb, "execute", args(ok));
  EXPECT_FALSE(out.isError) << out.text;
  EXPECT_TRUE(out.images.empty());
  const json::Value res = parsed(out);
  EXPECT_TRUE(res.Get("success").AsBool()) << out.text;
  EXPECT_EQ(text(res.Get("logs")), R"(["hi"])");
  auto changed = nextChange(sub);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->Data.Get("actor").AsString(), lead);
  // The engine's own Execute ran it: the run log has its line.
  EXPECT_TRUE(std::filesystem::exists(t.home.dir / ("sessions/" + t.d->ID() + ".jsonl")));

  // A failed run is a tool error with the script's message; nothing changed.
  const int64_t before = t.d->Revision();
  const agent::ToolOutput bad = call(
      *tb, "execute",
      args(json::Value::Object({{"filePath", t.d->Path()}, {"input", "throw new Error('boom')"}})));
  EXPECT_TRUE(bad.isError);
  EXPECT_NE(bad.text.find("boom"), std::string::npos) << bad.text;
  EXPECT_EQ(t.d->Revision(), before);

  // A document that cannot be opened: the document manager's error, as a tool error.
  const std::string broken = t.home.dir / "Broken.vnt";
  fsx::TestDir::Write(broken, "not json");
  const agent::ToolOutput unopened = call(
      *tb, "execute", args(json::Value::Object({{"filePath", broken}, {"input", "Print(1)"}})));
  EXPECT_TRUE(unopened.isError);
  EXPECT_EQ(unopened.text.rfind("parse ", 0), 0u) << unopened.text;
}

TEST(ToolboxCallTest, ErrorsOfTheCallItselfComeBackAsErrors) {
  AgentEngine t;
  auto tb = t.e->AgentRuns().agentToolbox("0123456789abcdef");
  struct Case {
    std::string tool, arguments, prefix;
  };
  const std::vector<Case> cases = {
      {"no_such_tool", "{}", R"(unknown tool "no_such_tool")"},
      {"execute", "[1, 2]", "invalid arguments: "},
      {"get_app_state", "not json", "invalid arguments: "},
  };
  for (const Case& c : cases) {
    auto out = tb->Call(base::Background(), c.tool, c.arguments);
    ASSERT_FALSE(out) << c.tool << " " << c.arguments;
    EXPECT_EQ(out.error().Text().rfind(c.prefix, 0), 0u) << out.error().Text();
  }
  // A tool's own complaint is an answer the model reads, not an error.
  const agent::ToolOutput missing = call(*tb, "execute", "");
  EXPECT_TRUE(missing.isError);
  EXPECT_EQ(missing.text, "execute requires filePath");
}

// One example picture, so get_style answers brief, note and picture.
const unsigned char kWebp[] = {'R', 'I', 'F', 'F', 0, 1, 2, 3};
const embed::Entry kEntries[] = {
    {"styles/swiss-precision.webp", kWebp, sizeof kWebp, sizeof kWebp, false},
};

TEST(ToolboxCallTest, TextsJoinWithLineFeedsAndImagesKeepTheirData) {
  AgentEngine t;
  embed::Tree tree(kEntries);
  mcp::SetStyleExamples(&tree);
  auto tb = t.e->AgentRuns().agentToolbox("0123456789abcdef");
  const agent::ToolOutput out = call(*tb, "get_style", R"({"name": "Swiss Precision"})");
  mcp::SetStyleExamples(nullptr);

  auto brief = styles::Brief("Swiss Precision", {});
  ASSERT_TRUE(brief);
  EXPECT_FALSE(out.isError);
  ASSERT_EQ(out.text.rfind(brief->Text + "\n", 0), 0u) << out.text;
  EXPECT_NE(out.text.find("\nThe image that follows, if your model can see images"),
            std::string::npos);
  EXPECT_EQ(out.images, std::vector<std::string>{base::EncodeBase64(
                            std::string_view(reinterpret_cast<const char*>(kWebp), sizeof kWebp))});
}

TEST(ToolboxCallTest, StateSkillsAndCommentsActAsTheSession) {
  AgentEngine t;
  const std::string lead = startLead(t, 0);
  auto tb = t.e->AgentRuns().agentToolbox(lead);
  const json::Value file = json::Value::Object({{"filePath", t.d->Path()}});

  // The overview is of the page the session works on.
  t.d->SetActorPage(lead, "p2");
  const agent::ToolOutput state = call(*tb, "get_app_state", args(file));
  EXPECT_FALSE(state.isError) << state.text;
  EXPECT_EQ(parsed(state).Get("page").AsString(), "p2") << state.text;

  // Skills come from the engine's skills manager.
  const agent::ToolOutput skill = call(*tb, "read_skill", "{}");
  EXPECT_FALSE(skill.isError);
  EXPECT_EQ(skill.text, t.e->Skills().Get("vantle").value_or("<none>"));
  const agent::ToolOutput noSkill = call(*tb, "read_skill", R"({"path": "nope/missing.md"})");
  EXPECT_TRUE(noSkill.isError);
  EXPECT_EQ(noSkill.text, t.e->Skills().Get("nope/missing").error().Text());

  // Comment threads: the agent's view of them, and a reply signed by the session.
  auto thread =
      t.e->Comments().StartComment(doc::WithActor(base::Background(), "user"), *t.d,
                                   comments::Anchor{.Page = "p1", .Node = "f1"}, "Make it bigger");
  ASSERT_TRUE(thread) << thread.error().Text();
  const agent::ToolOutput threads = call(*tb, "get_comments", args(file));
  EXPECT_FALSE(threads.isError) << threads.text;
  EXPECT_NE(threads.text.find(thread->ID), std::string::npos) << threads.text;
  EXPECT_NE(threads.text.find("Make it bigger"), std::string::npos) << threads.text;

  json::Value reply = file;
  reply.Set("threadId", thread->ID);
  reply.Set("body", "Done: it is bigger now.");
  const agent::ToolOutput replied = call(*tb, "reply_comment", args(reply));
  EXPECT_FALSE(replied.isError) << replied.text;
  EXPECT_EQ(parsed(replied).Get("thread").AsString(), thread->ID);
  auto after = t.e->Comments().Store(*t.d)->Threads();
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), 1u);
  ASSERT_EQ(after->front().Comments.size(), 2u);
  EXPECT_EQ(after->front().Comments.back().Author.Actor, lead);
  EXPECT_EQ(after->front().Comments.back().Author.Kind, "agent");

  // A reply to a thread that does not exist is the store's error, for the model to read.
  reply.Set("threadId", "c_000000000000");
  const agent::ToolOutput unknown = call(*tb, "reply_comment", args(reply));
  EXPECT_TRUE(unknown.isError);
  EXPECT_FALSE(unknown.text.empty());
}

TEST(ToolboxCallTest, SpawnWaitAndAskAsTheSession) {
  AgentEngine t;
  const std::string lead = startLead(t, 2);
  auto tb = t.e->AgentRuns().agentToolbox(lead);

  json::Value spawn = json::Value::Object(
      {{"filePath", t.d->Path()},
       {"agents", json::Value::Array({json::Value::Object({{"nodeId", "f1"}, {"task", "do A"}})})}});
  const agent::ToolOutput started = call(*tb, "spawn_agents", args(spawn));
  ASSERT_FALSE(started.isError) << started.text;
  const json::Value answer = parsed(started);
  ASSERT_EQ(answer.Get("agents").Size(), 1u) << started.text;
  EXPECT_EQ(answer.Get("agents").At(0).Get("nodeId").AsString(), "f1");
  EXPECT_TRUE(answer.Has("next"));
  const std::string child = answer.Get("agents").At(0).Get("id").AsString();
  ASSERT_TRUE(t.claude->WaitStarted(2));
  EXPECT_EQ(t.agents().Get(child)->Info().parentID, lead);

  // A node that is not there: the engine's message, nothing started.
  spawn.Set("agents",
            json::Value::Array({json::Value::Object({{"nodeId", "gone"}, {"task", "x"}})}));
  const agent::ToolOutput missing = call(*tb, "spawn_agents", args(spawn));
  EXPECT_TRUE(missing.isError);
  EXPECT_EQ(missing.text, R"(agents[0]: node "gone" is not in the document)");

  // The sub-agent may not spawn, and nobody answers its questions.
  auto childTools = t.e->AgentRuns().agentToolbox(child);
  const agent::ToolOutput nested = call(*childTools, "spawn_agents", args(spawn));
  EXPECT_TRUE(nested.isError);
  EXPECT_EQ(nested.text, "spawn_agents is not available: this agent was not given sub-agents");
  const agent::ToolOutput noUser = call(*childTools, "ask_user", kQuestions);
  EXPECT_FALSE(noUser.isError);
  EXPECT_EQ(noUser.text, "No user is available here; decide yourself and report your assumptions.");

  // The lead's question waits for the user's answer.
  std::optional<agent::ToolOutput> asked;
  std::thread asking([&] { asked = call(*tb, "ask_user", kQuestions); });
  std::string questionID;
  {
    auto s = t.agents().Get(lead);
    auto events = s->Subscribe();
    const auto until = std::chrono::steady_clock::now() + 10s;
    auto look = [&](const agent::Event& e) {
      if (e.type == agent::kEventQuestion && e.status == "pending") questionID = e.itemID;
    };
    for (const agent::Event& e : events.past) look(e);
    while (questionID.empty() && std::chrono::steady_clock::now() < until) {
      if (auto e = events.queue->PopFor(50ms)) look(*e);
    }
    events.cancel();
  }
  ASSERT_FALSE(questionID.empty());
  EXPECT_TRUE(t.agents().AnswerQuestion(lead, questionID, {{"Which colour?", "Red"}}, false));
  asking.join();
  ASSERT_TRUE(asked);
  EXPECT_FALSE(asked->isError);
  EXPECT_EQ(asked->text, R"("Which colour?" = "Red")");

  // Waiting: for an id that is no sub-agent of the lead, the manager's error; for all of them
  // once they ended, none running.
  const agent::ToolOutput stranger = call(*tb, "wait_agents", R"({"ids": ["0123456789abcdef"]})");
  EXPECT_TRUE(stranger.isError);
  EXPECT_NE(stranger.text.find("is not one of your sub-agents"), std::string::npos) << stranger.text;
  t.claude->Release();
  const agent::ToolOutput waited = call(*tb, "wait_agents", "{}");
  EXPECT_FALSE(waited.isError) << waited.text;
  EXPECT_EQ(parsed(waited).Get("running").AsNumber(), 0) << waited.text;
  EXPECT_EQ(parsed(waited).Get("agents").Size(), 1u);
}

// The built-in agent on a fake chat service, run through the engine: its execute call changes
// the document as its session, and the model hears the result.
TEST(BuiltinAgentRunTest, AnExecuteCallChangesTheDocumentAsTheSession) {
  agent::testing::FakeChatService svc;
  Home home;
  home.cfg.BuiltinAgent = true;
  home.cfg.AgentBaseURL = svc.URL("/v1");
  home.cfg.AgentAPIKey = "test-key";
  home.cfg.AgentModel = "m";
  auto e = home.Start();
  auto d = e->Open(base::Background(), home.dir / "Built.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  auto sub = (*d)->Subscribe();

  const json::Value arguments = json::Value::Object(
      {{"filePath", (*d)->Path()},
       {"input", "Insert(currentPage, {type: 'frame', name: 'Hero', width: 100, height: 50})"}});
  svc.Stream(agent::testing::SSE(
      {agent::testing::CallChunk(0, "call_1", "execute", text(arguments))}));
  svc.Stream(agent::testing::SSE({agent::testing::TextChunk("Made the hero.")}));

  auto req = AgentRequest::FromJSON(JSON(R"({"backend": "builtin", "prompt": "make a hero"})"));
  ASSERT_TRUE(req);
  auto s = e->AgentRuns().RunAgent(base::Background(), **d, *req);
  ASSERT_TRUE(s) << s.error().Text();
  auto ended = agent::WaitEnded(**s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, agent::kEndCompleted) << ended->error;
  const std::string id = (*s)->Info().id;

  auto changed = nextChange(sub);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->Data.Get("actor").AsString(), id);
  auto tree = (*d)->Tree();
  ASSERT_TRUE(tree);
  bool made = false;
  ASSERT_TRUE(tree->Visit([&](json::Value n, json::Value, int, int) {
    made |= schema::StringMember(n, "name") == "Hero";
    return base::Ok();
  }));
  EXPECT_TRUE(made);

  const std::vector<agent::testing::ChatRequest> seen = svc.Requests();
  ASSERT_EQ(seen.size(), 2u);
  // The model was offered the tool server's tools, without the spawn tools.
  std::vector<std::string> offered;
  const json::Value tools = seen[0].json.Get("tools");
  for (const json::Value& tool : tools.Items()) {
    offered.push_back(tool.Get("function").Get("name").AsString());
  }
  EXPECT_EQ(offered, mcp::ToolNames(false));
  // The second call carries the run's result as the tool's answer.
  std::string toolAnswer;
  const json::Value messages = seen[1].json.Get("messages");
  for (const json::Value& m : messages.Items()) {
    if (m.Get("role").AsString() == "tool") toolAnswer = m.Get("content").AsString();
  }
  EXPECT_NE(toolAnswer.find("\"success\": true"), std::string::npos) << toolAnswer;
  e->Close();
}

}  // namespace
}  // namespace vantle::engine
