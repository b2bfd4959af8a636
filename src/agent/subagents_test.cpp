#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "agent/agent_testing.h"
#include "agent/errors.h"
#include "agent/manager.h"
#include "base/log.h"

namespace vantle::agent {
namespace {

using namespace std::chrono_literals;

std::string errText(const base::Status& st) { return st ? "" : st.error().Text(); }

Event text(std::string itemID, std::string body) {
  Event e;
  e.Type = kEventText;
  e.ItemID = std::move(itemID);
  e.Text = std::move(body);
  return e;
}

RunRequest task(std::string prompt) {
  RunRequest r;
  r.Prompt = prompt;
  r.Context = "assembled: " + prompt;
  // Spawn fills these from the parent; a caller's values must not leak through.
  r.SessionID = "ignored";
  r.Backend = "ignored";
  r.DocID = "ignored";
  r.Spawn = 5;
  r.Helpers = {{.Backend = "pi", .Model = ""}};
  return r;
}

class SubAgentsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeBackend> claude = std::make_shared<FakeBackend>("claude", "Claude Code");
  std::shared_ptr<FakeModeler> codex = std::make_shared<FakeModeler>("codex", "gpt-default");
  // Finishes at once with a long reply.
  std::shared_ptr<FakeBackend> pi = std::make_shared<FakeBackend>("pi", "Pi");
  // Fails at once.
  std::shared_ptr<FakeBackend> cursor = std::make_shared<FakeBackend>("cursor", "Cursor");
  std::unique_ptr<Manager> m;
  std::mutex stoppedMu;
  std::vector<std::string> stopped;

  void SetUp() override {
    claude->Hold = true;
    codex->Hold = true;
    pi->Script = {text("m1", "first words"), text("m2", "  " + std::string(5000, 'r') + "\n")};
    cursor->Fail = base::Error("the program crashed");
    m = NewManager(base::Logger::Discard(), {claude, codex, pi, cursor});
    m->OnStop([this](const std::string&, const std::string& sessionID) {
      std::lock_guard lock(stoppedMu);
      stopped.push_back(sessionID);
    });
  }
  void TearDown() override { m.reset(); }

  std::shared_ptr<Session> parent(int spawn, std::vector<Slot> helpers = {}) {
    RunRequest r;
    r.DocID = "doc1";
    r.Backend = "claude";
    r.Model = "M";
    r.Effort = "high";
    r.AutoApprove = true;
    r.Prompt = "build the site";
    r.Spawn = spawn;
    r.Helpers = std::move(helpers);
    auto s = m->Run(std::move(r));
    EXPECT_TRUE(s) << s.error().Text();
    return s ? *s : nullptr;
  }

  GroupStart spawn(const std::shared_ptr<Session>& p, int n) {
    std::vector<RunRequest> reqs;
    for (int i = 0; i < n; ++i) reqs.push_back(task("part " + std::to_string(i)));
    return m->Spawn(p->Info().ID, std::move(reqs));
  }

  // The spec the backend received for the session's latest run.
  static Spec specOf(FakeBackend& b, const std::string& context) {
    for (const Spec& s : b.Specs()) {
      if (s.Prompt == context) return s;
    }
    ADD_FAILURE() << "no run with " << context;
    return {};
  }
};

TEST_F(SubAgentsTest, SlotsChooseBackendModelAndEffort) {
  auto p = parent(3, {{.Backend = "codex", .Model = ""}, {.Backend = "", .Model = ""}});
  const SessionInfo pi = p->Info();
  auto first = spawn(p, 2);
  ASSERT_EQ(errText(first.Err), "");
  ASSERT_EQ(first.Sessions.size(), 2u);

  const SessionInfo a = first.Sessions[0]->Info();
  EXPECT_EQ(a.Backend, "codex");
  EXPECT_EQ(a.Model, "gpt-default");
  EXPECT_EQ(a.Slot, 1);
  EXPECT_EQ(a.ParentID, pi.ID);
  EXPECT_EQ(a.GroupID, pi.ID);
  EXPECT_EQ(a.DocID, "doc1");
  ASSERT_TRUE(codex->WaitStarted(1));
  const Spec as = specOf(*codex, "assembled: part 0");
  EXPECT_EQ(as.Effort, "");
  EXPECT_TRUE(as.AutoApprove);
  // A sub-agent starts no sub-agents of its own.
  EXPECT_FALSE(as.MCP.Env.contains("VANTLE_SPAWN"));

  const SessionInfo b = first.Sessions[1]->Info();
  EXPECT_EQ(b.Backend, "claude");
  EXPECT_EQ(b.Model, "M");
  EXPECT_EQ(b.Slot, 2);
  ASSERT_TRUE(claude->WaitStarted(2));
  EXPECT_EQ(specOf(*claude, "assembled: part 1").Effort, "high");
  EXPECT_FALSE(m->CanSpawn(b.ID));

  // 3 allowed, 2 started: a batch of 2 is refused whole, a batch of 1 starts as slot 3.
  auto tooMany = spawn(p, 2);
  ASSERT_FALSE(tooMany.Err);
  EXPECT_TRUE(base::Is(tooMany.Err.error(), ErrSpawnLimit));
  EXPECT_EQ(tooMany.Err.error().Text(), "no more sub-agents allowed: 1 left for this prompt");
  EXPECT_TRUE(tooMany.Sessions.empty());

  auto third = spawn(p, 1);
  ASSERT_EQ(errText(third.Err), "");
  ASSERT_EQ(third.Sessions.size(), 1u);
  const SessionInfo c = third.Sessions[0]->Info();
  EXPECT_EQ(c.Slot, 3);
  EXPECT_EQ(c.Backend, "claude");
  EXPECT_EQ(c.Model, "M");
  ASSERT_TRUE(claude->WaitStarted(3));
  EXPECT_EQ(specOf(*claude, "assembled: part 0").Effort, "high");
  EXPECT_EQ(c.Title, "part 0");

  EXPECT_TRUE(base::Is(spawn(p, 1).Err.error(), ErrSpawnLimit));
}

TEST_F(SubAgentsTest, SlotPlacesContinueAcrossBatches) {
  auto p = parent(4, {{.Backend = "", .Model = "S1"},
                      {.Backend = "claude", .Model = ""},
                      {.Backend = "codex", .Model = "gpt-big"}});
  ASSERT_EQ(errText(spawn(p, 2).Err), "");
  auto next = spawn(p, 2);
  ASSERT_EQ(errText(next.Err), "");
  const SessionInfo third = next.Sessions[0]->Info();
  EXPECT_EQ(third.Slot, 3);
  EXPECT_EQ(third.Backend, "codex");
  EXPECT_EQ(third.Model, "gpt-big");
  const SessionInfo fourth = next.Sessions[1]->Info();
  EXPECT_EQ(fourth.Slot, 4);
  EXPECT_EQ(fourth.Backend, "claude");
  EXPECT_EQ(fourth.Model, "M");
}

TEST_F(SubAgentsTest, Admission) {
  auto p = parent(2);
  auto none = parent(0);
  auto child = spawn(p, 1);
  ASSERT_EQ(errText(child.Err), "");
  const std::string childID = child.Sessions[0]->Info().ID;

  struct Case {
    const char* name;
    std::string parentID;
    int n;
    const base::Error* sentinel;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"unknown parent", "nobody", 1, &ErrNoSession, "agent session not found"},
      {"a sub-agent", childID, 1, &ErrNoSpawn, "this agent cannot start sub-agents"},
      {"none allowed", none->Info().ID, 1, &ErrNoSpawn, "this agent cannot start sub-agents"},
      {"empty batch", p->Info().ID, 0, nullptr, "give at least one task"},
  };
  for (const Case& c : cases) {
    std::vector<RunRequest> reqs(static_cast<size_t>(c.n), task("x"));
    GroupStart got = m->Spawn(c.parentID, std::move(reqs));
    ASSERT_FALSE(got.Err) << c.name;
    EXPECT_EQ(got.Err.error().Text(), c.want) << c.name;
    if (c.sentinel) {
      EXPECT_TRUE(base::Is(got.Err.error(), *c.sentinel)) << c.name;
    }
  }

  // 3 runs in progress: a batch of 6 does not fit under 8.
  auto big = parent(10);
  auto full = spawn(big, 6);
  ASSERT_FALSE(full.Err);
  EXPECT_TRUE(base::Is(full.Err.error(), ErrTooManyRuns));
  EXPECT_EQ(full.Err.error().Text(),
            "too many agents are running; stop one first: room for 4 more agents now");
  EXPECT_TRUE(full.Sessions.empty());

  EXPECT_TRUE(m->CanSpawn(p->Info().ID));
  EXPECT_FALSE(m->CanSpawn(none->Info().ID));
  EXPECT_FALSE(m->CanSpawn(childID));
  EXPECT_FALSE(m->CanSpawn("nobody"));

  // Once its run is over the parent may not start more, but still counts as able to.
  ASSERT_EQ(errText(m->Stop(p->Info().ID)), "");
  ASSERT_TRUE(WaitEnded(*p));
  EXPECT_TRUE(base::Is(spawn(p, 1).Err.error(), ErrNotRunning));
  EXPECT_TRUE(m->CanSpawn(p->Info().ID));
}

TEST_F(SubAgentsTest, AStartFailureKeepsTheSessionsBefore) {
  auto p = parent(3, {{.Backend = "", .Model = ""}, {.Backend = "unknown", .Model = ""}});
  auto got = spawn(p, 2);
  ASSERT_FALSE(got.Err);
  EXPECT_TRUE(base::Is(got.Err.error(), ErrUnknownBackend));
  ASSERT_EQ(got.Sessions.size(), 1u);
  EXPECT_TRUE(got.Sessions[0]->Info().Running);
  auto results = m->Wait(base::Background(), p->Info().ID, {}, 0s);
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 1u);
}

TEST_F(SubAgentsTest, WaitReportsResults) {
  auto p = parent(4, {{.Backend = "pi", .Model = ""},
                      {.Backend = "cursor", .Model = ""},
                      {.Backend = "", .Model = ""}});
  const std::string pid = p->Info().ID;
  auto none = m->Wait(base::Background(), pid, {}, 45s);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "no sub-agents were started for this prompt");

  auto started = spawn(p, 3);
  ASSERT_EQ(errText(started.Err), "");
  const std::string done = started.Sessions[0]->Info().ID;
  const std::string failed = started.Sessions[1]->Info().ID;
  const std::string running = started.Sessions[2]->Info().ID;
  ASSERT_TRUE(WaitEnded(*started.Sessions[0]));
  ASSERT_TRUE(WaitEnded(*started.Sessions[1]));

  // The limit passes while one still runs: no error, that one "running".
  auto got = m->Wait(base::Background(), pid, {}, 0s);
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].ID, done);
  EXPECT_EQ((*got)[0].Status, "completed");
  EXPECT_EQ((*got)[0].Name, "part 0");
  EXPECT_EQ((*got)[0].Reply, std::string(4000, 'r') + "\u2026");
  EXPECT_EQ((*got)[0].Error, "");
  EXPECT_EQ((*got)[1].Status, "failed");
  EXPECT_EQ((*got)[1].Error, "the program crashed");
  EXPECT_EQ((*got)[1].Reply, "");
  EXPECT_EQ((*got)[2].Status, "running");
  EXPECT_EQ((*got)[2].Error, "");

  // Named ids in the order given, repeats included.
  auto named = m->Wait(base::Background(), pid, {failed, done, failed}, 0s);
  ASSERT_TRUE(named);
  ASSERT_EQ(named->size(), 3u);
  EXPECT_EQ((*named)[0].ID, failed);
  EXPECT_EQ((*named)[1].ID, done);
  EXPECT_EQ((*named)[2].ID, failed);

  auto foreign = m->Wait(base::Background(), pid, {done, "zzz"}, 45s);
  ASSERT_FALSE(foreign);
  EXPECT_TRUE(base::Is(foreign.error(), ErrNoSession));
  EXPECT_EQ(foreign.error().Text(),
            "agent session not found: \"zzz\" is not one of your sub-agents");

  // The caller leaving ends the call with its error.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  auto left = m->Wait(ctx, pid, {running}, 45s);
  ASSERT_FALSE(left);
  EXPECT_TRUE(base::Is(left.error(), base::ErrCanceled));

  // Stopping the parent stops the sub-agent still running; Wait then returns at once.
  ASSERT_EQ(errText(m->Stop(pid)), "");
  auto after = m->Wait(base::Background(), pid, {running}, 24h);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)[0].Status, "stopped");
}

TEST_F(SubAgentsTest, EndingTheParentStopsEverySubAgent) {
  auto p = parent(3, {{.Backend = "codex", .Model = ""}});
  auto started = spawn(p, 3);
  ASSERT_EQ(errText(started.Err), "");
  ASSERT_EQ(errText(m->Stop(p->Info().ID)), "");
  std::set<std::string> want = {p->Info().ID};
  for (const auto& s : started.Sessions) {
    auto ended = WaitEnded(*s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->Status, "stopped");
    want.insert(s->Info().ID);
  }
  ASSERT_TRUE(WaitEnded(*p));
  m.reset();  // joins the run threads, so every stop callback has run
  std::lock_guard lock(stoppedMu);
  EXPECT_EQ(std::set<std::string>(stopped.begin(), stopped.end()), want);
  EXPECT_EQ(stopped.size(), want.size());
}

TEST_F(SubAgentsTest, AContinuedSubAgentIsDetached) {
  auto p = parent(2, {{.Backend = "pi", .Model = ""}, {.Backend = "", .Model = ""}});
  const std::string pid = p->Info().ID;
  auto started = spawn(p, 2);
  ASSERT_EQ(errText(started.Err), "");
  const std::string mine = started.Sessions[0]->Info().ID;
  const std::string other = started.Sessions[1]->Info().ID;
  ASSERT_TRUE(WaitEnded(*started.Sessions[0]));

  pi->Hold = true;  // the continued run waits until released
  RunRequest more;
  more.SessionID = mine;
  more.DocID = "doc1";
  more.Prompt = "and the footer";
  ASSERT_TRUE(m->Run(std::move(more)));

  auto got = m->Wait(base::Background(), pid, {}, 0s);
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 2u);
  // The children first, then those the user took over.
  EXPECT_EQ((*got)[0].ID, other);
  EXPECT_EQ((*got)[0].Status, "running");
  EXPECT_EQ((*got)[1].ID, mine);
  EXPECT_EQ((*got)[1].Status, "detached");
  EXPECT_EQ((*got)[1].Name, "part 0");
  EXPECT_EQ((*got)[1].Error, "the user is continuing this agent in its own tab");
  EXPECT_EQ((*got)[1].Reply, "");

  // The parent's end no longer reaches the continued run.
  ASSERT_EQ(errText(m->Stop(pid)), "");
  ASSERT_TRUE(WaitEnded(*p));
  auto otherEnded = WaitEnded(*started.Sessions[1]);
  ASSERT_TRUE(otherEnded);
  EXPECT_EQ(otherEnded->Status, "stopped");
  EXPECT_TRUE(started.Sessions[0]->Info().Running);
  pi->Release();
  auto mineEnded = WaitEnded(*started.Sessions[0], 2);
  ASSERT_TRUE(mineEnded);
  EXPECT_EQ(mineEnded->Status, "completed");
}

}  // namespace
}  // namespace vantle::agent
