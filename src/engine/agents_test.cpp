// The agent manager as the engine sets it up: run watching, stops, sub-agents, questions and
// the text-only hint.
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "agent/backends/builtin/builtin.h"
#include "agent/errors.h"
#include "doc/actor.h"
#include "doc/pending.h"
#include "engine/agent_testing.h"
#include "engine/engine.h"

namespace vantle::engine {
namespace {

using namespace std::chrono_literals;
using testing::AgentEngine;
using testing::Home;
using testing::JSON;

// The next "agents" event of the subscription within 10 seconds: its "editing", or nothing.
std::optional<bool> nextEditing(doc::Subscription& sub) {
  // The deadline is fixed before the loop, so a stream of other events cannot stretch the wait;
  // the 50 ms pops only set how often the clock is looked at.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    auto e = sub.events->PopFor(50ms);
    // Events of other types are popped and dropped here, so a test cannot look for them on the
    // same subscription afterwards.
    if (e && e->Type == "agents") return e->Data.Get("editing").AsBool();
  }
  return std::nullopt;
}

// Waits up to 10 seconds for fn to hold.
template <class F>
bool eventually(F fn) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  // The condition is tried before the clock, so one that already holds returns without sleeping.
  // It may be called many times and must bear repetition.
  while (!fn()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Starts a held run of the claude fake on t's document.
std::shared_ptr<agent::Session> startHeld(AgentEngine& t, int started) {
  // The caller must have set hold on the claude fake first. The run is not waited for, since a
  // held run does not end by itself.
  auto s = t.Run(R"({"backend": "claude", "prompt": "work"})", false);
  EXPECT_TRUE(s) << s.error().Text();
  // The number is the total of runs started on the fake so far, not those of this call: the second
  // startHeld of a test passes 2.
  EXPECT_TRUE(t.claude->WaitStarted(started));
  // EXPECT does not leave the function, so a failed start comes back as null and callers assert
  // the pointer before using it.
  return s.value_or(nullptr);
}

TEST(NewAgentsTest, TheProgramBackendsAndTheStore) {
  Home home;
  auto e = home.Start();
  std::vector<std::string> ids;
  for (const agent::BackendStatus& s : e->AgentRuns().Agents().Backends(base::Background()))
    ids.push_back(s.id);
  // The order is the order of the push_back calls in newAgents; the built-in agent is missing
  // because this test leaves its setting alone.
  EXPECT_EQ(ids, (std::vector<std::string>{"codex", "claude", "cursor", "antigravity", "pi"}));
  // The store on <home>/agents brings earlier sessions back.
  std::filesystem::create_directories(home.dir / "agents");
  fsx::TestDir::Write(home.dir / "agents/0123456789abcdef.json",
                      R"({"info": {"id": "0123456789abcdef", "docId": "d1", "backend": "claude",
                         "title": "Old", "running": false, "createdAt": "2026-01-01T00:00:00Z",
                         "updatedAt": "2026-01-01T00:00:00Z"}})");
  // The first engine is closed before the second starts, so the two never work on the same home
  // folder at once.
  e->Close();
  auto again = home.Start();
  auto s = again->AgentRuns().Agents().Get("0123456789abcdef");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Info().title, "Old");
  EXPECT_FALSE(s->Info().running);
}

TEST(NewAgentsTest, TheBuiltInAgentIsTheSixthWhenTurnedOn) {
  Home home;
  home.cfg.BuiltinAgent = true;
  home.cfg.AgentBaseURL = "http://127.0.0.1:9/v1";
  home.cfg.AgentModel = "m1";
  home.cfg.AgentModels = {"m1", "m2"};
  auto e = home.Start();
  std::vector<std::string> ids;
  for (const agent::BackendStatus& s : e->AgentRuns().Agents().Backends(base::Background()))
    ids.push_back(s.id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"codex", "claude", "cursor", "antigravity", "pi", "builtin"}));
}

TEST(NewAgentsTest, TheBuiltInAgentTakesTheAgentSettings) {
  Home home;
  config::Config& c = home.cfg;
  c.AgentBaseURL = "http://127.0.0.1:9/v1";
  c.AgentAPIKey = "k";
  c.AgentPiProvider = "local";
  c.AgentModel = "m1";
  c.AgentModels = {"m1", "m2"};
  c.AgentMaxSteps = 7;
  c.AgentMaxTokens = 1000;
  // Called directly rather than through an engine, so the fields can be compared one by one with
  // the settings.
  auto b = builtinAgent(c);
  EXPECT_EQ(b->baseURL, c.AgentBaseURL);
  EXPECT_EQ(b->apiKey, "k");
  EXPECT_EQ(b->piProvider, "local");
  EXPECT_EQ(b->model, "m1");
  EXPECT_EQ(b->maxSteps, 7);
  EXPECT_EQ(b->maxTokens, 1000);
  ASSERT_EQ(b->models.size(), 2u);
  EXPECT_EQ(b->models[1].id, "m2");
  // The settings list plain ids, so each id serves as the display name too.
  EXPECT_EQ(b->models[1].name, "m2");
  EXPECT_EQ(b->dir, home.dir / "builtin-agent");
  // Without a home folder conversations are not kept.
  c.Home.clear();
  // homeFolder returns an empty string here instead of joining, which would otherwise leave a
  // "builtin-agent" folder relative to the working directory.
  EXPECT_EQ(builtinAgent(c)->dir, "");
}

TEST(RunWatchTest, EditingStaysTrueUntilTheLastRunOfTheDocumentEnds) {
  AgentEngine t;
  t.claude->hold = true;
  // Subscribed before the first run, so that both start events land in this queue; the counted
  // reads below depend on that.
  doc::Subscription sub = t.d->Subscribe();
  auto a = startHeld(t, 1);
  auto b = startHeld(t, 2);
  ASSERT_TRUE(a && b);
  // A start callback may still be at work here. It takes its mark before it lists the runs, so a
  // page set after the mark survives its clean-up.
  t.d->SetActorPage(a->Info().id, "p2");
  t.d->SetActorPage(b->Info().id, "p2");
  // Both starts announced themselves; drain them.
  EXPECT_EQ(nextEditing(sub), true);
  // If a start event stayed in the queue, the check after the first stop would read that one and
  // pass without the stop having been announced.
  EXPECT_EQ(nextEditing(sub), true);

  ASSERT_TRUE(t.agents().Stop(a->Info().id));
  // With a stopped, Editing still lists b, so the value is true; once b stops too the list is
  // empty and it turns false.
  EXPECT_EQ(nextEditing(sub), true);
  // The finished agent's page is forgotten, the running one's kept.
  EXPECT_TRUE(eventually([&] { return t.d->PageFor(a->Info().id).empty(); }));
  EXPECT_EQ(t.d->PageFor(b->Info().id), "p2");

  ASSERT_TRUE(t.agents().Stop(b->Info().id));
  EXPECT_EQ(nextEditing(sub), false);
  // Polled because agentRunsChanged sends the event before it calls KeepActorPages: the event can
  // be read while the page is still there.
  EXPECT_TRUE(eventually([&] { return t.d->PageFor(b->Info().id).empty(); }));
}

TEST(RunWatchTest, AClosedDocumentHearsNothing) {
  AgentEngine t;
  t.claude->hold = true;
  auto a = startHeld(t, 1);
  ASSERT_TRUE(a);
  t.d->SetActorPage(a->Info().id, "p2");
  // The registry no longer finds the id, so agentRunsChanged returns before touching pages. The
  // fixture's shared pointer keeps the document itself alive for the last check.
  t.e->Docs().Forget(t.d->ID());
  ASSERT_TRUE(t.agents().Stop(a->Info().id));
  ASSERT_TRUE(agent::WaitEnded(*a));
  // Give the callbacks their moment: the closed document is left as it was.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(t.d->PageFor(a->Info().id), "p2");
}

TEST(RunWatchTest, AStopCancelsOnlyThatSessionsGenerations) {
  AgentEngine t;
  t.claude->hold = true;
  auto a = startHeld(t, 1);
  auto b = startHeld(t, 2);
  ASSERT_TRUE(a && b);
  doc::PendingTable* table = doc::PendingsOf(*t.d);
  ASSERT_NE(table, nullptr);
  // The entries are started under the session ids as actors, because agentStopped hands the
  // session id to CancelActor to choose what to cancel.
  const doc::Pending pa = table->StartPendingBy(a->Info().id, "ai", "a cat", "");
  const doc::Pending pb = table->StartPendingBy(b->Info().id, "ai", "a dog", "");
  ASSERT_TRUE(t.agents().Stop(a->Info().id));
  ASSERT_TRUE(agent::WaitEnded(*a));
  EXPECT_TRUE(eventually([&] { return table->PendingStatus(pa.ID) == "cancelled"; }));
  // Read only after the first entry turned "cancelled", so the cancellation has already had its
  // chance to hit the wrong entry.
  EXPECT_EQ(table->PendingStatus(pb.ID), "pending");
}

TEST(RunWatchTest, CloseStopsEveryRun) {
  AgentEngine t;
  t.claude->hold = true;
  auto a = startHeld(t, 1);
  ASSERT_TRUE(a);
  // Nothing has released the fake at this point, so the run can end only through Close. The
  // fixture's destructor calls Close a second time.
  t.e->Close();
  ASSERT_TRUE(agent::WaitEnded(*a));
  EXPECT_EQ(a->Events().back().status, "stopped");
}

TEST(SpawnAgentsTest, SubAgentsStartOnLayersOfTheCallersDocument) {
  AgentEngine t;
  t.claude->hold = true;
  auto lead = t.Run(R"({"backend": "claude", "prompt": "lead", "agents": 3, "strategy": "Split Work"})",
                    false);
  ASSERT_TRUE(lead) << lead.error().Text();
  // The lead counts as the first start, which is why the wait after two sub-agents asks for 3.
  ASSERT_TRUE(t.claude->WaitStarted(1));
  const std::string caller = (*lead)->Info().id;
  t.d->SetActorPage(caller, "p1");

  // A missing node fails the whole call before anything starts.
  auto missing = t.e->AgentRuns().SpawnAgents(base::Background(), *t.d, caller,
                                              {{"f1", "one"}, {"f2", "two"}, {"gone", "three"}});
  // The index in the message counts from zero: "gone" is the third entry, so agents[2]. One bad
  // entry also rejects the valid f1 and f2.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), R"(agents[2]: node "gone" is not in the document)");
  // The one session is the lead, so no session was created for the two entries before the bad one.
  EXPECT_EQ(t.agents().List(t.d->ID()).size(), 1u);

  auto started = t.e->AgentRuns().SpawnAgents(base::Background(), *t.d, caller,
                                              {{"f1", "  do A  "}, {"f2", "do B"}});
  ASSERT_TRUE(started) << started.error().Text();
  const json::Value agents = started->Get("agents");
  ASSERT_EQ(agents.Size(), 2u);
  EXPECT_EQ(agents.At(0).Get("nodeId").AsString(), "f1");
  // The name is that of the layer: f1 is frame "A" in kTwoPages.
  EXPECT_EQ(agents.At(0).Get("name").AsString(), "A");
  EXPECT_EQ(started->Get("next").AsString(),
            "Call wait_agents to collect their results; keep working on your own part meanwhile.");
  ASSERT_TRUE(t.claude->WaitStarted(3));
  const std::string child = agents.At(0).Get("id").AsString();
  // p1 is both the page holding f1 and the page set for the caller above.
  EXPECT_EQ(t.d->PageFor(child), "p1");
  // The specs include the lead's and the other sub-agent's, so the loop skips those. The flag
  // makes the test fail if no prompt carries the task at all.
  bool sawTask = false;
  for (const agent::Spec& s : t.claude->Specs()) {
    if (s.prompt.find("do A") == std::string::npos) continue;
    sawTask = true;
    // A sub-agent gets the engine's tools too (the built-in agent has no others).
    EXPECT_TRUE(s.tools != nullptr);
  }
  EXPECT_TRUE(sawTask);

  // A sub-agent may not start its own, and an unknown caller is no session.
  auto nested = t.e->AgentRuns().SpawnAgents(base::Background(), *t.d, child, {{"f1", "x"}});
  ASSERT_FALSE(nested);
  EXPECT_TRUE(base::Is(nested.error(), agent::ErrNoSpawn)) << nested.error().Text();
  auto unknown =
      t.e->AgentRuns().SpawnAgents(base::Background(), *t.d, "0123456789abcdef", {{"f1", "x"}});
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(base::Is(unknown.error(), agent::ErrNoSession));
  // Both sub-agents of this prompt are taken.
  auto third =
      t.e->AgentRuns().SpawnAgents(base::Background(), *t.d, caller, {{"f1", "x"}, {"f2", "y"}});
  // Two sub-agents exist and two more are asked for; four exceed the prompt's "agents" of 3
  // whether or not the lead is counted.
  ASSERT_FALSE(third);
  EXPECT_TRUE(base::Is(third.error(), agent::ErrSpawnLimit)) << third.error().Text();

  // Waiting: both still work when the limit passes.
  auto waited = t.e->AgentRuns().waitAgents(base::Background(), caller, {}, 50ms);
  // Running out of time is a normal result, not an error. The empty id list covers all sub-agents
  // of the caller, hence 2 below.
  ASSERT_TRUE(waited) << waited.error().Text();
  EXPECT_EQ(waited->Get("running").AsNumber(), 2);
  EXPECT_EQ(waited->Get("next").AsString(), "Some sub-agents are still working: call wait_agents again.");
  // One of them ends: "running" 1 and still "next".
  ASSERT_TRUE(t.agents().Stop(child));
  // The end is awaited first, since Stop returning does not by itself show that the run is over
  // and the count below must be exactly 1.
  ASSERT_TRUE(agent::WaitEnded(*t.agents().Get(child)));
  auto one = t.e->AgentRuns().waitAgents(base::Background(), caller, {}, 50ms);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->Get("running").AsNumber(), 1);
  EXPECT_TRUE(one->Has("next"));
  // Lets the remaining held runs finish, so the next wait can return well before its 10 seconds;
  // "next" disappears once nothing is running.
  t.claude->Release();
  auto done = t.e->AgentRuns().waitAgents(base::Background(), caller, {}, 10s);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->Get("running").AsNumber(), 0);
  EXPECT_FALSE(done->Has("next"));
}

TEST(SpawnAgentsTest, TheCallerMustBeOnTheDocument) {
  AgentEngine t;
  t.claude->hold = true;
  auto lead = t.Run(R"({"backend": "claude", "prompt": "lead", "agents": 2, "strategy": "Split Work"})",
                    false);
  ASSERT_TRUE(lead);
  // A second document of the same engine. The layers were put only into the first one, yet the
  // error concerns the document, so that check precedes the lookup of f1.
  auto other = t.e->Open(base::Background(), t.home.dir / "Other.vnt");
  ASSERT_TRUE(other);
  auto r =
      t.e->AgentRuns().SpawnAgents(base::Background(), **other, (*lead)->Info().id, {{"f1", "x"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(),
            "this agent cannot start sub-agents: sub-agents work on the caller's own document");
  EXPECT_TRUE(base::Is(r.error(), agent::ErrNoSpawn));
}

// The question's text doubles as the key of its answer, so the tests below repeat it exactly.
constexpr char kQuestions[] = R"({"questions": [{"question": "Which colour?", "header": "Colour",
    "options": [{"label": "Red", "description": "warm"}, {"label": "Blue", "description": "cool"}]}]})";

TEST(AskUserTest, PendingAnsweredSkippedAndNoUser) {
  AgentEngine t;
  t.claude->hold = true;
  auto lead = t.Run(R"({"backend": "claude", "prompt": "lead", "agents": 2, "strategy": "Split Work"})",
                    false);
  ASSERT_TRUE(lead);
  ASSERT_TRUE(t.claude->WaitStarted(1));
  const std::string id = (*lead)->Info().id;

  // An empty set of questions is an error, not a set that counts as answered.
  EXPECT_FALSE(t.e->AgentRuns().askUser(base::Background(), id, "", 10ms, R"({"questions": []})"));
  // askUser takes the time limit as an argument. When 20 ms pass without an answer it succeeds
  // with "pending" and an id to ask again with.
  auto pending = t.e->AgentRuns().askUser(base::Background(), id, "", 20ms, kQuestions);
  ASSERT_TRUE(pending) << pending.error().Text();
  EXPECT_EQ(pending->Status, "pending");
  ASSERT_EQ(pending->QuestionID.rfind("q-", 0), 0u);
  // Asking again by id waits for the same set; the questions are not read again.
  std::thread user([&] {
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(t.agents().AnswerQuestion(id, pending->QuestionID, {{"Which colour?", "Red"}}, false));
  });
  auto answered =
      t.e->AgentRuns().askUser(base::Background(), id, pending->QuestionID, 10s, "not json");
  // Joined before the assertion: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the whole program.
  user.join();
  ASSERT_TRUE(answered) << answered.error().Text();
  EXPECT_EQ(answered->QuestionID, pending->QuestionID);
  EXPECT_EQ(answered->Status, "answered");
  EXPECT_EQ(answered->Answers.at("Which colour?"), "Red");

  // A sub-agent has nobody to ask.
  auto spawned = t.e->AgentRuns().SpawnAgents(base::Background(), *t.d, id, {{"f1", "x"}});
  ASSERT_TRUE(spawned) << spawned.error().Text();
  const std::string child = spawned->Get("agents").At(0).Get("id").AsString();
  auto noUser = t.e->AgentRuns().AskUser(base::Background(), child, "", kQuestions);
  ASSERT_TRUE(noUser) << noUser.error().Text();
  // Having no user is a success with an empty status and id, so a caller has to look at NoUser
  // before the other fields.
  EXPECT_TRUE(noUser->NoUser);
  EXPECT_EQ(noUser->Status, "");
  EXPECT_EQ(noUser->QuestionID, "");

  // A session that is not running skips at once.
  t.claude->Release();
  ASSERT_TRUE(agent::WaitEnded(**lead));
  auto idle = t.e->AgentRuns().AskUser(base::Background(), id, "", kQuestions);
  ASSERT_TRUE(idle) << idle.error().Text();
  EXPECT_EQ(idle->Status, "skipped");
  // An unknown session is an error, unlike the known but idle one above, which is skipped.
  EXPECT_FALSE(t.e->AgentRuns().AskUser(base::Background(), "0123456789abcdef", "", kQuestions));
}

TEST(TextOnlyHintTest, OncePerRunAndOnlyForTextOnlyModels) {
  AgentEngine t;
  // Set before Backends is called, because hintTextOnly reads only the status that an earlier
  // probe left behind.
  t.claude->onProbe = [](const base::Context&) {
    return agent::BackendStatus{.id = "claude", .name = "Fake claude", .available = true,
                         .models = {{.id = "blind", .textOnly = true}, {.id = "seeing"}},
                         .defaultModel = "blind"};
  };
  (void)t.agents().Backends(base::Background());
  t.claude->hold = true;
  // The request names no model, so the hint depends on the probe's default, "blind".
  auto s = t.Run(R"({"backend": "claude", "prompt": "x"})", false);
  ASSERT_TRUE(s);
  ASSERT_TRUE(t.claude->WaitStarted(1));
  const base::Context ctx = doc::WithActor(base::Background(), (*s)->Info().id);
  const std::string hint =
      "blind cannot see images, so these screenshots never reach you; check the layout with "
      "Get(nodeId, (n, c) => c.problems && Print(n.name, c.problems)) instead";

  execute::RunResult noImages;
  // A result without images returns before the session is marked as told, so it does not use up
  // the single hint expected next.
  t.e->AgentRuns().hintTextOnly(ctx, noImages);
  EXPECT_TRUE(noImages.warnings.empty());
  execute::RunResult first{.images = {"png"}};
  t.e->AgentRuns().hintTextOnly(ctx, first);
  EXPECT_EQ(first.warnings, std::vector<std::string>{hint});
  execute::RunResult second{.images = {"png"}};
  t.e->AgentRuns().hintTextOnly(ctx, second);
  EXPECT_TRUE(second.warnings.empty()) << "told once per run";
  execute::RunResult stranger{.images = {"png"}};
  // "user" is the id of no session, so the lookup by actor finds nothing and the result stays
  // untouched.
  t.e->AgentRuns().hintTextOnly(doc::WithActor(base::Background(), "user"), stranger);
  EXPECT_TRUE(stranger.warnings.empty());

  // Once the run ended the session is forgotten, and a continued run is told again.
  t.claude->Release();
  ASSERT_TRUE(agent::WaitEnded(**s));
  ASSERT_TRUE(t.Run(R"({"sessionId": ")" + (*s)->Info().id + R"(", "backend": "claude", "prompt": "y"})"));
  // The told mark is dropped by the run-watch callback, which may come after the run's end; hence
  // the polling. Each try takes a fresh result, and ctx still fits because the continued run keeps
  // its session id.
  execute::RunResult again;
  EXPECT_TRUE(eventually([&] {
    again = execute::RunResult{.images = {"png"}};
    t.e->AgentRuns().hintTextOnly(ctx, again);
    return !again.warnings.empty();
  }));
  EXPECT_EQ(again.warnings, std::vector<std::string>{hint});

  // A session on a model that sees gets nothing.
  auto seeing = t.Run(R"({"backend": "claude", "model": "seeing", "prompt": "x"})");
  // The model named in the request wins over the default "blind"; its textOnly was left unset in
  // the probe above.
  ASSERT_TRUE(seeing);
  execute::RunResult fine{.images = {"png"}};
  t.e->AgentRuns().hintTextOnly(doc::WithActor(base::Background(), (*seeing)->Info().id), fine);
  EXPECT_TRUE(fine.warnings.empty());
}

}  // namespace
}  // namespace vantle::engine
