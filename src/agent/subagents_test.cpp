/*
 * Exercises how the Manager starts, waits for, limits and stops sub-agents, with in-process fake
 * backends in place of real agent programs. The fixture registers two backends that hold their
 * runs open, one that completes at once and one that fails at once, so a test picks an outcome by
 * naming a backend in the parent's slots. Tests start a parent run, spawn children from it, then
 * compare the session infos, the specs the backends recorded and what Wait reports. Stop callbacks
 * arrive on run threads, so the list they fill has its own mutex, and destroying the manager joins
 * those threads.
 */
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

// Empty on success, so comparing the result with "" passes for a good status and prints the
// error's text for a bad one.
std::string subagentsErrText(const base::Status& st) { return st ? "" : st.error().Text(); }

Event textEvent(std::string itemID, std::string body) {
  Event e;
  e.type = kEventText;
  e.itemID = std::move(itemID);
  e.text = std::move(body);
  return e;
}

// Builds one spawn request. The prompt becomes the child's title, while the context is what the
// backend receives as its prompt: "part 0" gives "assembled: part 0", the key specOf searches for.
RunRequest task(std::string prompt) {
  RunRequest r;
  r.prompt = prompt;
  r.context = "assembled: " + prompt;
  // Spawn fills these from the parent; a caller's values must not leak through.
  r.sessionID = "ignored";
  r.backend = "ignored";
  r.docID = "ignored";
  // The slots test checks that a child cannot spawn in spite of this count and the helper below.
  r.spawn = 5;
  r.helpers = {{.backend = "pi", .model = ""}};
  return r;
}

class SubAgentsTest : public ::testing::Test {
 protected:
  // Runs the parents as well as the children that inherit from them, so its start count includes
  // the parent: WaitStarted(2) means the parent and one child.
  std::shared_ptr<FakeBackend> claude = std::make_shared<FakeBackend>("claude", "Claude Code");
  // Unlike the plain fakes it has a default model, which a slot that names this backend without a
  // model ends up with.
  std::shared_ptr<FakeModeler> codex = std::make_shared<FakeModeler>("codex", "gpt-default");
  // Finishes at once with a long reply.
  std::shared_ptr<FakeBackend> pi = std::make_shared<FakeBackend>("pi", "Pi");
  // Fails at once.
  std::shared_ptr<FakeBackend> cursor = std::make_shared<FakeBackend>("cursor", "Cursor");
  std::unique_ptr<Manager> m;
  std::mutex stoppedMu;
  std::vector<std::string> stopped;

  // Held runs stay in progress until stopped or released. The pi reply has spaces, 5000 letters
  // and a newline, so one run shows that Wait takes the last text, trims it and shortens it.
  void SetUp() override {
    claude->hold = true;
    codex->hold = true;
    pi->script = {textEvent("m1", "first words"), textEvent("m2", "  " + std::string(5000, 'r') + "\n")};
    cursor->fail = base::Error("the program crashed");
    m = NewManager(base::Logger::Discard(), {claude, codex, pi, cursor});
    m->OnStop([this](const std::string&, const std::string& sessionID) {
      std::lock_guard lock(stoppedMu);
      stopped.push_back(sessionID);
    });
  }
  // Members are destroyed in reverse order of declaration, so stopped and stoppedMu would go
  // before m. Resetting m first joins the run threads while the callback's targets still exist.
  void TearDown() override { m.reset(); }

  // Starts a held claude run in "doc1" that may start up to spawn sub-agents, with helpers as
  // their slots in order. Model "M", effort "high" and auto-approval are set to recognisable
  // values so that a test can tell what a child inherited. A refused start is recorded as a
  // failure and gives null.
  std::shared_ptr<Session> parent(int spawn, std::vector<Slot> helpers = {}) {
    RunRequest r;
    r.docID = "doc1";
    r.backend = "claude";
    r.model = "M";
    r.effort = "high";
    r.autoApprove = true;
    r.prompt = "build the site";
    r.spawn = spawn;
    r.helpers = std::move(helpers);
    auto s = m->Run(std::move(r));
    EXPECT_TRUE(s) << s.error().Text();
    return s ? *s : nullptr;
  }

  // Numbers the prompts from zero in each batch, so a second batch sends "part 0" again. The
  // parent's slot places do not restart with them.
  GroupStart spawn(const std::shared_ptr<Session>& p, int n) {
    std::vector<RunRequest> reqs;
    for (int i = 0; i < n; ++i) reqs.push_back(task("part " + std::to_string(i)));
    return m->Spawn(p->Info().id, std::move(reqs));
  }

  // The spec the backend received for the session's latest run.
  static Spec specOf(FakeBackend& b, const std::string& context) {
    // The first match wins, so a context has to be unique within one backend. In the slots test
    // "part 0" goes once to codex and once to claude, which is why the backend is a parameter.
    for (const Spec& s : b.Specs()) {
      if (s.prompt == context) return s;
    }
    // A non-fatal failure: the test goes on with an empty spec, and its later checks report what
    // differs.
    ADD_FAILURE() << "no run with " << context;
    return {};
  }
};

// Three sub-agents are allowed but only two slots are set. Slot 1 names codex without a model,
// slot 2 leaves everything open, and the third child lies past the list, so the last two both take
// the parent's backend and model.
TEST_F(SubAgentsTest, SlotsChooseBackendModelAndEffort) {
  auto p = parent(3, {{.backend = "codex", .model = ""}, {.backend = "", .model = ""}});
  const SessionInfo pi = p->Info();
  auto first = spawn(p, 2);
  ASSERT_EQ(subagentsErrText(first.err), "");
  ASSERT_EQ(first.sessions.size(), 2u);

  const SessionInfo a = first.sessions[0]->Info();
  EXPECT_EQ(a.backend, "codex");
  EXPECT_EQ(a.model, "gpt-default");
  EXPECT_EQ(a.slot, 1);
  EXPECT_EQ(a.parentID, pi.id);
  EXPECT_EQ(a.groupID, pi.id);
  EXPECT_EQ(a.docID, "doc1");
  ASSERT_TRUE(codex->WaitStarted(1));
  const Spec as = specOf(*codex, "assembled: part 0");
  // The parent's "high" does not follow the child to another backend, but its auto-approval does.
  EXPECT_EQ(as.effort, "");
  EXPECT_TRUE(as.autoApprove);
  // A sub-agent starts no sub-agents of its own.
  EXPECT_FALSE(as.mcp.env.contains("VANTLE_SPAWN"));

  const SessionInfo b = first.sessions[1]->Info();
  EXPECT_EQ(b.backend, "claude");
  EXPECT_EQ(b.model, "M");
  EXPECT_EQ(b.slot, 2);
  // The parent is the first claude run, so the second start is this child.
  ASSERT_TRUE(claude->WaitStarted(2));
  EXPECT_EQ(specOf(*claude, "assembled: part 1").effort, "high");
  EXPECT_FALSE(m->CanSpawn(b.id));

  // 3 allowed, 2 started: a batch of 2 is refused whole, a batch of 1 starts as slot 3.
  auto tooMany = spawn(p, 2);
  ASSERT_FALSE(tooMany.err);
  EXPECT_TRUE(base::Is(tooMany.err.error(), ErrSpawnLimit));
  EXPECT_EQ(tooMany.err.error().Text(), "no more sub-agents allowed: 1 left for this prompt");
  EXPECT_TRUE(tooMany.sessions.empty());

  auto third = spawn(p, 1);
  ASSERT_EQ(subagentsErrText(third.err), "");
  ASSERT_EQ(third.sessions.size(), 1u);
  const SessionInfo c = third.sessions[0]->Info();
  EXPECT_EQ(c.slot, 3);
  EXPECT_EQ(c.backend, "claude");
  EXPECT_EQ(c.model, "M");
  ASSERT_TRUE(claude->WaitStarted(3));
  EXPECT_EQ(specOf(*claude, "assembled: part 0").effort, "high");
  EXPECT_EQ(c.title, "part 0");

  // All three places are taken now, so even a batch of one is over the limit.
  EXPECT_TRUE(base::Is(spawn(p, 1).err.error(), ErrSpawnLimit));
}

// Two batches of two run over three slots. The second batch must go on at place 3, which is codex
// with "gpt-big"; if places restarted, its first child would get slot 1, claude with "S1". Place 4
// is past the list and falls back to the parent's backend and model.
TEST_F(SubAgentsTest, SlotPlacesContinueAcrossBatches) {
  auto p = parent(4, {{.backend = "", .model = "S1"},
                      {.backend = "claude", .model = ""},
                      {.backend = "codex", .model = "gpt-big"}});
  ASSERT_EQ(subagentsErrText(spawn(p, 2).err), "");
  auto next = spawn(p, 2);
  ASSERT_EQ(subagentsErrText(next.err), "");
  const SessionInfo third = next.sessions[0]->Info();
  EXPECT_EQ(third.slot, 3);
  EXPECT_EQ(third.backend, "codex");
  EXPECT_EQ(third.model, "gpt-big");
  const SessionInfo fourth = next.sessions[1]->Info();
  EXPECT_EQ(fourth.slot, 4);
  EXPECT_EQ(fourth.backend, "claude");
  EXPECT_EQ(fourth.model, "M");
}

// Checks which rule refuses a batch and with which error. The two parents and the child are held
// open, so they count as running for the limit tested further down.
TEST_F(SubAgentsTest, Admission) {
  auto p = parent(2);
  auto none = parent(0);
  auto child = spawn(p, 1);
  ASSERT_EQ(subagentsErrText(child.err), "");
  const std::string childID = child.sessions[0]->Info().id;

  struct Case {
    const char* name;
    std::string parentID;
    int n;
    // Null where only the message is checked.
    const base::Error* sentinel;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"unknown parent", "nobody", 1, &ErrNoSession, "agent session not found"},
      {"a sub-agent", childID, 1, &ErrNoSpawn, "this agent cannot start sub-agents"},
      {"none allowed", none->Info().id, 1, &ErrNoSpawn, "this agent cannot start sub-agents"},
      {"empty batch", p->Info().id, 0, nullptr, "give at least one task"},
  };
  for (const Case& c : cases) {
    std::vector<RunRequest> reqs(static_cast<size_t>(c.n), task("x"));
    GroupStart got = m->Spawn(c.parentID, std::move(reqs));
    ASSERT_FALSE(got.err) << c.name;
    EXPECT_EQ(got.err.error().Text(), c.want) << c.name;
    if (c.sentinel) {
      EXPECT_TRUE(base::Is(got.err.error(), *c.sentinel)) << c.name;
    }
  }

  // 3 runs in progress: a batch of 6 does not fit under 8.
  auto big = parent(10);
  // The new parent is itself a run, which makes four: 8 - 4 leaves room for 4. The batch of 6 is
  // refused whole instead of starting the four that would fit.
  auto full = spawn(big, 6);
  ASSERT_FALSE(full.err);
  EXPECT_TRUE(base::Is(full.err.error(), ErrTooManyRuns));
  EXPECT_EQ(full.err.error().Text(),
            "too many agents are running; stop one first: room for 4 more agents now");
  EXPECT_TRUE(full.sessions.empty());

  EXPECT_TRUE(m->CanSpawn(p->Info().id));
  EXPECT_FALSE(m->CanSpawn(none->Info().id));
  EXPECT_FALSE(m->CanSpawn(childID));
  EXPECT_FALSE(m->CanSpawn("nobody"));

  // Once its run is over the parent may not start more, but still counts as able to.
  ASSERT_EQ(subagentsErrText(m->Stop(p->Info().id)), "");
  // Waiting for the end makes sure that the next refusal is about a run that is over, not one
  // still stopping.
  ASSERT_TRUE(WaitEnded(*p));
  EXPECT_TRUE(base::Is(spawn(p, 1).err.error(), ErrNotRunning));
  EXPECT_TRUE(m->CanSpawn(p->Info().id));
}

// The second slot names a backend that is not registered. Admission passes, the first child starts
// and the second start fails, so the result carries an error and one live session together. A
// batch refused by a limit gives no sessions at all.
TEST_F(SubAgentsTest, AStartFailureKeepsTheSessionsBefore) {
  auto p = parent(3, {{.backend = "", .model = ""}, {.backend = "unknown", .model = ""}});
  auto got = spawn(p, 2);
  ASSERT_FALSE(got.err);
  EXPECT_TRUE(base::Is(got.err.error(), ErrUnknownBackend));
  ASSERT_EQ(got.sessions.size(), 1u);
  EXPECT_TRUE(got.sessions[0]->Info().running);
  // An empty id list asks for all the parent's sub-agents, and a zero limit returns their present
  // state. The failed start must not appear among them.
  auto results = m->Wait(base::Background(), p->Info().id, {}, 0s);
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 1u);
}

// One child completes, one fails and one is held, in slot order, so a single Wait shows three
// different states.
TEST_F(SubAgentsTest, WaitReportsResults) {
  auto p = parent(4, {{.backend = "pi", .model = ""},
                      {.backend = "cursor", .model = ""},
                      {.backend = "", .model = ""}});
  const std::string pid = p->Info().id;
  // With nothing to wait for, Wait gives an error and not an empty list.
  auto none = m->Wait(base::Background(), pid, {}, 45s);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "no sub-agents were started for this prompt");

  auto started = spawn(p, 3);
  ASSERT_EQ(subagentsErrText(started.err), "");
  const std::string done = started.sessions[0]->Info().id;
  const std::string failed = started.sessions[1]->Info().id;
  const std::string running = started.sessions[2]->Info().id;
  // Both must be over before the zero-limit Wait below, or they could still be reported as
  // running.
  ASSERT_TRUE(WaitEnded(*started.sessions[0]));
  ASSERT_TRUE(WaitEnded(*started.sessions[1]));

  // The limit passes while one still runs: no error, that one "running".
  auto got = m->Wait(base::Background(), pid, {}, 0s);
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0].id, done);
  EXPECT_EQ((*got)[0].status, "completed");
  EXPECT_EQ((*got)[0].name, "part 0");
  // The 5000 letters lose their surrounding blanks and are cut to 4000 with an ellipsis added.
  // "first words" is absent because the reply is the last text alone.
  EXPECT_EQ((*got)[0].reply, std::string(4000, 'r') + "\u2026");
  EXPECT_EQ((*got)[0].error, "");
  EXPECT_EQ((*got)[1].status, "failed");
  EXPECT_EQ((*got)[1].error, "the program crashed");
  EXPECT_EQ((*got)[1].reply, "");
  EXPECT_EQ((*got)[2].status, "running");
  EXPECT_EQ((*got)[2].error, "");

  // Named ids in the order given, repeats included.
  auto named = m->Wait(base::Background(), pid, {failed, done, failed}, 0s);
  ASSERT_TRUE(named);
  ASSERT_EQ(named->size(), 3u);
  EXPECT_EQ((*named)[0].id, failed);
  EXPECT_EQ((*named)[1].id, done);
  EXPECT_EQ((*named)[2].id, failed);

  // One foreign id fails the whole call, although the other id is a valid, finished child.
  auto foreign = m->Wait(base::Background(), pid, {done, "zzz"}, 45s);
  ASSERT_FALSE(foreign);
  EXPECT_TRUE(base::Is(foreign.error(), ErrNoSession));
  EXPECT_EQ(foreign.error().Text(),
            "agent session not found: \"zzz\" is not one of your sub-agents");

  // The caller leaving ends the call with its error.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  // The child is still held, so only the ended context can finish this call before its 45 seconds
  // are over.
  auto left = m->Wait(ctx, pid, {running}, 45s);
  ASSERT_FALSE(left);
  EXPECT_TRUE(base::Is(left.error(), base::ErrCanceled));

  // Stopping the parent stops the sub-agent still running; Wait then returns at once.
  ASSERT_EQ(subagentsErrText(m->Stop(pid)), "");
  // The long limit is deliberate: if the stop did not wake Wait, the test would hang visibly and
  // not pass late.
  auto after = m->Wait(base::Background(), pid, {running}, 24h);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)[0].status, "stopped");
}

// The single slot puts the first child on codex and the other two on claude, so the parent's stop
// has to reach runs on two backends.
TEST_F(SubAgentsTest, EndingTheParentStopsEverySubAgent) {
  auto p = parent(3, {{.backend = "codex", .model = ""}});
  auto started = spawn(p, 3);
  ASSERT_EQ(subagentsErrText(started.err), "");
  ASSERT_EQ(subagentsErrText(m->Stop(p->Info().id)), "");
  // The stop callback fires for the parent too, so its id belongs in the expected set.
  std::set<std::string> want = {p->Info().id};
  for (const auto& s : started.sessions) {
    auto ended = WaitEnded(*s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, "stopped");
    want.insert(s->Info().id);
  }
  ASSERT_TRUE(WaitEnded(*p));
  m.reset();  // joins the run threads, so every stop callback has run
  std::lock_guard lock(stoppedMu);
  EXPECT_EQ(std::set<std::string>(stopped.begin(), stopped.end()), want);
  // A set hides repeats. Equal sizes prove one callback per session: one parent and three children
  // make four.
  EXPECT_EQ(stopped.size(), want.size());
}

// When the user continues a finished child as a session of its own, the parent loses its hold on
// it: Wait reports it as detached, and stopping the parent leaves it running.
TEST_F(SubAgentsTest, AContinuedSubAgentIsDetached) {
  auto p = parent(2, {{.backend = "pi", .model = ""}, {.backend = "", .model = ""}});
  const std::string pid = p->Info().id;
  auto started = spawn(p, 2);
  ASSERT_EQ(subagentsErrText(started.err), "");
  const std::string mine = started.sessions[0]->Info().id;
  const std::string other = started.sessions[1]->Info().id;
  ASSERT_TRUE(WaitEnded(*started.sessions[0]));

  pi->hold = true;  // the continued run waits until released
  RunRequest more;
  // Naming an existing session continues it; the new prompt becomes its second run.
  more.sessionID = mine;
  more.docID = "doc1";
  more.prompt = "and the footer";
  ASSERT_TRUE(m->Run(std::move(more)));

  auto got = m->Wait(base::Background(), pid, {}, 0s);
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 2u);
  // The children first, then those the user took over.
  EXPECT_EQ((*got)[0].id, other);
  EXPECT_EQ((*got)[0].status, "running");
  // This child was started first, in slot 1, yet it is listed after the one that still belongs to
  // the parent.
  EXPECT_EQ((*got)[1].id, mine);
  EXPECT_EQ((*got)[1].status, "detached");
  EXPECT_EQ((*got)[1].name, "part 0");
  EXPECT_EQ((*got)[1].error, "the user is continuing this agent in its own tab");
  // Its first run did finish with a long reply, but that is held back once the user has taken
  // over.
  EXPECT_EQ((*got)[1].reply, "");

  // The parent's end no longer reaches the continued run.
  ASSERT_EQ(subagentsErrText(m->Stop(pid)), "");
  ASSERT_TRUE(WaitEnded(*p));
  auto otherEnded = WaitEnded(*started.sessions[1]);
  ASSERT_TRUE(otherEnded);
  EXPECT_EQ(otherEnded->status, "stopped");
  EXPECT_TRUE(started.sessions[0]->Info().running);
  pi->Release();
  // The session already ended once, so the count 2 waits for the end of the continued run and not
  // for the one recorded earlier.
  auto mineEnded = WaitEnded(*started.sessions[0], 2);
  ASSERT_TRUE(mineEnded);
  EXPECT_EQ(mineEnded->status, "completed");
}

}  // namespace
}  // namespace vantle::agent
