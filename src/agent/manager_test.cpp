/*
 * Drives a real Manager against fake backends and checks what its callers see: events, the specs
 * handed to backends, error texts, callbacks and files. A fixture builds a fresh manager over
 * three backends, one of which keeps its runs open until they are stopped, so a test chooses which
 * runs are in progress. Runs end on the manager's threads, so tests first wait, for a session's
 * end event or for a count of callbacks, and then compare. Tests that need a fake clock, a
 * captured log or a store build their own manager, which has to be gone before the locals it
 * refers to.
 */
#include "agent/manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "agent/agent_testing.h"
#include "base/clock.h"
#include "base/log.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

using namespace std::chrono_literals;

// Without a session id the request starts a new conversation on "doc1". The context differs from
// the prompt on purpose: a test can tell which of the two reached the backend ("assembled: hello")
// and which was recorded as the event text ("hello").
RunRequest request(std::string backend, std::string prompt = "hello") {
  RunRequest r;
  r.docID = "doc1";
  r.backend = std::move(backend);
  r.prompt = prompt;
  r.context = "assembled: " + prompt;
  return r;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The text of a failure; empty for success.
std::string errText(const base::Status& st) { return st ? "" : st.error().Text(); }

// Counts callback calls and lets a test wait for them.
struct Calls {
  // Guards seen, because the callbacks arrive on the manager's threads while the test reads on its
  // own.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> seen;
  void Add(std::string s) {
    {
      std::lock_guard lock(mu);
      seen.push_back(std::move(s));
    }
    cv.notify_all();
  }
  // The count covers everything since the object was made, not since the last wait: after
  // WaitFor(1), the next call is awaited with WaitFor(2). Gives false after 10 seconds, so a
  // callback that never comes fails the test instead of hanging it.
  bool WaitFor(size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return seen.size() >= n; });
  }
  // Returns a copy, so the caller can compare it while further calls are still being added.
  std::vector<std::string> All() {
    std::lock_guard lock(mu);
    return seen;
  }
};

// The three backends cover the cases the tests need: held keeps its runs open, quick ends by
// itself, and modeler has a default model. The backends are shared with the manager, so a test can
// change their script or failure before a run and read the received specs afterwards.
class ManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeBackend> held = std::make_shared<FakeBackend>("claude", "Claude Code");
  std::shared_ptr<FakeBackend> quick = std::make_shared<FakeBackend>("pi", "Pi");
  std::shared_ptr<FakeModeler> modeler = std::make_shared<FakeModeler>("codex", "gpt-x");
  std::unique_ptr<Manager> m;
  // Run starts and ends as the manager reports them, once it has let the run's place go.
  Calls changes;

  void SetUp() override {
    held->hold = true;
    m = NewManager(base::Logger::Discard(), {held, quick, modeler});
    m->WatchRuns([this](const std::string& doc) { changes.Add(doc); });
  }
  // Ends the manager while changes still exists. Members are destroyed in reverse order, so
  // without this changes would go before m, and a run thread that is just ending would call into a
  // dead object.
  void TearDown() override { m.reset(); }

  // A refused start is recorded as a test failure and gives null, but does not end the calling
  // test. Tests that expect a refusal call m->Run directly.
  std::shared_ptr<Session> run(RunRequest r) {
    auto s = m->Run(std::move(r));
    EXPECT_TRUE(s) << s.error().Text();
    return s ? *s : nullptr;
  }
};

// Without a given title, the title is the first line of the prompt, cut to 60 characters plus an
// ellipsis when longer. The row with two-byte characters shows that characters are counted and not
// bytes: 61 of them keep 60, which are 120 bytes.
TEST_F(ManagerTest, TitleRule) {
  struct Case {
    const char* name;
    std::string prompt;
    std::string title;
    std::string want;
  };
  const std::string sixty(60, 'a');
  const std::vector<Case> cases = {
      {"61 characters", sixty + "b", "", sixty + "\u2026"},
      {"60 characters", sixty, "", sixty},
      {"61 characters of two bytes each", repeat("\u00e9", 61), "",
       repeat("\u00e9", 60) + "\u2026"},
      {"cut at the first line feed", "  first line \nsecond", "", "  first line "},
      {"leading line feed", "\nwhat comes after", "", "New conversation"},
      {"empty", "", "", "New conversation"},
      {"given title wins", sixty + "b", "Variant 2", "Variant 2"},
  };
  // Seven cases stay below the limit of 8 runs at once, so the loop need not wait for one run to
  // end before it starts the next.
  for (const Case& c : cases) {
    RunRequest r = request("pi", c.prompt);
    r.title = c.title;
    auto s = run(r);
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->Info().title, c.want) << c.name;
  }
}

// Follows one request through the whole path: into the recorded events, the session's info and the
// backend's spec, then a second run that has to pick up the thread id the first one reported.
TEST_F(ManagerTest, ARunRecordsPromptAndEndAndHandsTheBackendItsSpec) {
  // A lambda called on the spot builds the one event the backend emits. Its thread id is what the
  // second run below is expected to resume.
  quick->script = {[] {
    Event e;
    e.type = kEventStarted;
    e.threadID = "thread-9";
    return e;
  }()};
  RunRequest r = request("pi", "draw a card");
  r.selection = Selection{.id = "n1", .name = "Card", .type = "frame"};
  r.images = {"/tmp/a.png"};
  r.files = {"brief.txt"};
  r.readDirs = {"/skills/x"};
  r.workDir = "/work/dir";
  r.effort = "high";
  r.autoApprove = true;
  r.spawn = 3;
  r.mcp = MCPServer{.command = "/bin/vantle", .args = {"mcp"}, .env = {{"VANTLE_HOME", "/h"}}};
  std::vector<std::string> streamed;
  r.stream = [&](std::string_view id, const Snippet& sn) {
    streamed.push_back(std::string(id) + ":" + sn.input);
  };
  // run takes the request by value, so r keeps its original contents and serves as the expected
  // value below.
  auto s = run(r);
  ASSERT_TRUE(s);
  auto ended = WaitEnded(*s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, kEndCompleted);
  EXPECT_EQ(ended->error, "");

  const auto events = s->Events();
  // The manager adds the prompt before and the end after what the backend emits, so one scripted
  // event makes three.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, kEventPrompt);
  EXPECT_EQ(events[0].text, "draw a card");
  ASSERT_TRUE(events[0].selection);
  EXPECT_EQ(events[0].selection->id, "n1");
  EXPECT_EQ(events[0].images, r.images);
  EXPECT_EQ(events[0].files, r.files);
  EXPECT_EQ(events[1].type, kEventStarted);
  EXPECT_EQ(events[2].type, kEventEnded);
  EXPECT_TRUE(s->HasThread());

  const SessionInfo info = s->Info();
  // Session ids are 16 lowercase hexadecimal digits, which is why "ffffffffffffffff" serves as a
  // well-formed but unknown id in other tests.
  EXPECT_EQ(info.id.size(), 16u);
  EXPECT_EQ(info.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(info.docID, "doc1");
  EXPECT_EQ(info.backend, "pi");
  EXPECT_FALSE(info.running);

  auto specs = quick->Specs();
  ASSERT_EQ(specs.size(), 1u);
  const Spec& spec = specs[0];
  EXPECT_EQ(spec.prompt, "assembled: draw a card");
  EXPECT_EQ(spec.resumeID, "");
  EXPECT_EQ(spec.effort, "high");
  EXPECT_EQ(spec.workDir, "/work/dir");
  EXPECT_EQ(spec.readDirs, r.readDirs);
  EXPECT_TRUE(spec.autoApprove);
  // The tool server's environment is the caller's own variables joined with those of the run: the
  // session id, the number of sub-agents allowed (r.spawn is 3) and the work folder.
  EXPECT_EQ(spec.mcp.env, (std::map<std::string, std::string>{{"VANTLE_AGENT", info.id},
                                                              {"VANTLE_HOME", "/h"},
                                                              {"VANTLE_SPAWN", "3"},
                                                              {"VANTLE_WORKDIR", "/work/dir"}}));
  // The caller's request still has its single variable: the additions went into the run's spec
  // alone.
  EXPECT_EQ(r.mcp.env.size(), 1u);
  ASSERT_TRUE(spec.stream);
  // The spec's callback takes only the snippet, while the request's callback also wants a session
  // id. Calling the first shows that the manager put the id in between, giving "<id>:Insert()".
  spec.stream(Snippet{.callID = "c", .filePath = "/d.vnt", .input = "Insert()", .written = false});
  EXPECT_EQ(streamed, (std::vector<std::string>{info.id + ":Insert()"}));

  // The next run resumes the conversation the backend named, under the same session.
  RunRequest next = request("pi", "again");
  next.sessionID = info.id;
  ASSERT_TRUE(run(next));
  // The number is the session's total of ended runs, so 2 waits for the second run and is not
  // satisfied by the end of the first.
  ASSERT_TRUE(WaitEnded(*s, 2));
  specs = quick->Specs();
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[1].resumeID, "thread-9");
  EXPECT_EQ(specs[1].mcp.command, "");  // no tool server: no variables either
  EXPECT_TRUE(specs[1].mcp.env.empty());
}

// The order of choice is the request's model, then the one the session used last, then the
// backend's default. Three runs of one session trace it: nothing named gives "gpt-x", naming
// "gpt-y" gives that, and naming nothing again keeps "gpt-y".
TEST_F(ManagerTest, ModelsFromTheRequestTheSessionOrTheBackendDefault) {
  auto s = run(request("codex"));
  ASSERT_TRUE(WaitEnded(*s));
  EXPECT_EQ(s->Info().model, "gpt-x");

  RunRequest named = request("codex");
  named.sessionID = s->Info().id;
  named.model = "gpt-y";
  ASSERT_TRUE(run(named));
  ASSERT_TRUE(WaitEnded(*s, 2));
  RunRequest keep = request("codex");
  keep.sessionID = s->Info().id;
  ASSERT_TRUE(run(keep));
  ASSERT_TRUE(WaitEnded(*s, 3));
  auto specs = modeler->Specs();
  ASSERT_EQ(specs.size(), 3u);
  EXPECT_EQ(specs[0].model, "gpt-x");
  EXPECT_EQ(specs[1].model, "gpt-y");
  EXPECT_EQ(specs[2].model, "gpt-y");

  // A backend without a default leaves the model empty.
  auto plain = run(request("pi"));
  ASSERT_TRUE(WaitEnded(*plain));
  EXPECT_EQ(plain->Info().model, "");
}

// A continuing request with an empty skill means "no change", so clearing the skill takes the
// separate forgetSkill flag.
TEST_F(ManagerTest, SkillDigestIsKeptUntilForgotten) {
  RunRequest first = request("pi");
  first.skill = "sum-1";
  auto s = run(first);
  ASSERT_TRUE(WaitEnded(*s));
  EXPECT_EQ(s->Skill(), "sum-1");
  RunRequest again = request("pi");
  again.sessionID = s->Info().id;
  ASSERT_TRUE(run(again));
  ASSERT_TRUE(WaitEnded(*s, 2));
  EXPECT_EQ(s->Skill(), "sum-1");
  RunRequest forget = request("pi");
  forget.sessionID = s->Info().id;
  forget.forgetSkill = true;
  ASSERT_TRUE(run(forget));
  ASSERT_TRUE(WaitEnded(*s, 3));
  EXPECT_EQ(s->Skill(), "");
}

TEST_F(ManagerTest, StartErrors) {
  // This run stays open through the checks below, which is what makes the session busy and lets
  // Stop succeed once at the end.
  auto s = run(request("claude"));
  ASSERT_TRUE(held->WaitStarted(1));
  const std::string id = s->Info().id;

  auto unknown = m->Run(request("nope"));
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(base::Is(unknown.error(), ErrUnknownBackend));
  EXPECT_EQ(unknown.error().Text(), "unknown agent backend: \"nope\"");

  RunRequest missing = request("claude");
  missing.sessionID = "ffffffffffffffff";
  EXPECT_TRUE(base::Is(m->Run(missing).error(), ErrNoSession));

  RunRequest otherDoc = request("claude");
  otherDoc.sessionID = id;
  // The session exists, but on "doc1". Asking for it under another document gives the same error
  // as an unknown id.
  otherDoc.docID = "doc2";
  EXPECT_TRUE(base::Is(m->Run(otherDoc).error(), ErrNoSession));

  RunRequest busy = request("claude");
  busy.sessionID = id;
  EXPECT_TRUE(base::Is(m->Run(busy).error(), ErrBusy));
  // The refused start left the running session as it was.
  EXPECT_EQ(s->Events().size(), 1u);

  ASSERT_TRUE(m->Stop(id));
  ASSERT_TRUE(WaitEnded(*s));
  EXPECT_TRUE(base::Is(m->Stop(id).error(), ErrNotRunning));
  EXPECT_TRUE(base::Is(m->Stop("ffffffffffffffff").error(), ErrNoSession));
}

// The backend belongs to the session and not to the request: a continuing request that names
// "codex" still runs on "pi", since a thread id from one backend means nothing to another.
TEST_F(ManagerTest, AContinuedSessionRunsItsOwnBackend) {
  auto s = run(request("pi"));
  ASSERT_TRUE(WaitEnded(*s));
  RunRequest next = request("codex");
  next.sessionID = s->Info().id;
  ASSERT_TRUE(run(next));
  ASSERT_TRUE(WaitEnded(*s, 2));
  EXPECT_EQ(quick->Specs().size(), 2u);
  EXPECT_TRUE(modeler->Specs().empty());
  EXPECT_EQ(s->Info().backend, "pi");
}

TEST_F(ManagerTest, AStoppedRunEndsStoppedEvenWhenTheBackendFails) {
  // A backend whose program is killed by the stop reports an error of its own. The stop takes
  // precedence, so the run ends "stopped" with an empty error instead of "failed".
  held->fail = base::Error("killed by signal 15");
  Calls stops;
  m->OnStop([&](const std::string& doc, const std::string& id) { stops.Add(doc + "/" + id); });
  auto s = run(request("claude"));
  ASSERT_TRUE(held->WaitStarted(1));
  ASSERT_TRUE(m->Stop(s->Info().id));
  auto ended = WaitEnded(*s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, kEndStopped);
  EXPECT_EQ(ended->error, "");
  ASSERT_TRUE(stops.WaitFor(1));
  EXPECT_EQ(stops.All(), (std::vector<std::string>{"doc1/" + s->Info().id}));
  m.reset();  // its threads are done with the callbacks before these go
}

TEST_F(ManagerTest, AFailedRunEndsFailedWithItsErrorAndIsLogged) {
  std::string logged;
  std::mutex logMu;
  // Replaces the fixture's manager with one whose log can be read. The new manager has no run
  // callback, so changes stays empty here. The lock is needed because the record is written on a
  // run thread.
  m = NewManager(base::Logger([&](std::string_view rec) {
                   std::lock_guard lock(logMu);
                   logged += rec;
                 }),
                 {quick});
  quick->fail = base::Error("pi exited: exit status 1");
  Calls stops;
  m->OnStop([&](const std::string&, const std::string& id) { stops.Add(id); });
  auto s = run(request("pi"));
  auto ended = WaitEnded(*s);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, kEndFailed);
  EXPECT_EQ(ended->error, "pi exited: exit status 1");
  m.reset();  // joins the run thread, so the log line is written
  EXPECT_NE(logged.find("msg=\"agent run failed\" backend=pi session=" + s->Info().id +
                        " error=\"pi exited: exit status 1\""),
            std::string::npos)
      << logged;
  // An empty list proves something only because the manager is already gone: no thread is left
  // that could still report a stop.
  EXPECT_TRUE(stops.All().empty());
}

// A session stays in its first folder as long as that folder exists, whatever later requests name.
// So the second run still gets "first", and only the third, after the folder was removed, moves to
// "second".
TEST_F(ManagerTest, TheWorkFolderIsKeptWhileItExists) {
  fsx::TestDir dir;
  std::filesystem::create_directory(dir / "first");
  std::filesystem::create_directory(dir / "second");
  RunRequest first = request("pi");
  first.workDir = dir / "first";
  auto s = run(first);
  ASSERT_TRUE(WaitEnded(*s));

  RunRequest second = request("pi");
  second.sessionID = s->Info().id;
  second.workDir = dir / "second";
  ASSERT_TRUE(run(second));
  ASSERT_TRUE(WaitEnded(*s, 2));

  std::filesystem::remove(dir / "first");
  RunRequest third = second;
  ASSERT_TRUE(run(third));
  ASSERT_TRUE(WaitEnded(*s, 3));

  auto specs = quick->Specs();
  ASSERT_EQ(specs.size(), 3u);
  EXPECT_EQ(specs[0].workDir, dir / "first");
  EXPECT_EQ(specs[1].workDir, dir / "first");
  EXPECT_EQ(specs[2].workDir, dir / "second");
}

TEST_F(ManagerTest, TheLimitCountsRunsAndReservations) {
  std::vector<std::shared_ptr<Session>> running;
  // Seven held runs leave exactly one place of the 8.
  for (int i = 0; i < 7; ++i) running.push_back(run(request("claude")));
  ASSERT_TRUE(held->WaitStarted(7));

  // A reservation is granted whole or not at all: 7 running plus 2 asked for is 9, so it is
  // refused although one place is free.
  auto two = m->ReserveFor({"claude", "pi"});
  ASSERT_FALSE(two);
  EXPECT_TRUE(base::Is(two.error(), ErrTooManyRuns));
  EXPECT_EQ(two.error().Text(),
            "too many agents are running; stop one first: 8 can run at once and 7 are running");

  // Takes the last place without starting anything: 7 running plus 1 reserved is 8, so the plain
  // start that follows is refused.
  auto one = m->ReserveFor({"pi"});
  ASSERT_TRUE(one) << one.error().Text();
  auto refused = m->Run(request("pi"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), ErrTooManyRuns));
  // A refused Run gives the bare error, without the counts that a refused reservation adds.
  EXPECT_EQ(refused.error().Text(), ErrTooManyRuns.Text());

  // At the limit, continuing a running session says the limit, not busy.
  RunRequest cont = request("claude");
  cont.sessionID = running[0]->Info().id;
  EXPECT_TRUE(base::Is(m->Run(cont).error(), ErrTooManyRuns));

  one->Release();
  one->Release();  // the second release gives nothing back
  auto eighth = run(request("claude"));
  ASSERT_TRUE(eighth);
  // If the second Release had given a place back as well, the count would be one too low and this
  // ninth run would be admitted.
  EXPECT_TRUE(base::Is(m->Run(request("pi")).error(), ErrTooManyRuns));
  auto none = m->Reserve("pi", 1);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(),
            "too many agents are running; stop one first: 8 can run at once and 8 are running");

  // A stopped run gives its place back: 8 starts and this end reported.
  ASSERT_TRUE(m->Stop(eighth->Info().id));
  ASSERT_TRUE(changes.WaitFor(9));
  EXPECT_TRUE(run(request("pi")));
}

TEST_F(ManagerTest, ReservationErrorsAndKnown) {
  // Two of the ids are unknown; the error names the first of them in the order given.
  auto unknown = m->ReserveFor({"pi", "nope", "gone"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "unknown agent backend: \"nope\"");
  EXPECT_TRUE(m->Known({"pi", "codex"}));
  EXPECT_TRUE(base::Is(m->Known({"codex", "x"}).error(), ErrUnknownBackend));
  EXPECT_EQ(m->BackendName("claude"), "Claude Code");
  EXPECT_EQ(m->BackendName("nope"), "nope");

  auto r = m->ReserveFor({"pi", "codex"});
  ASSERT_TRUE(r);
  auto wrongSize = r->Start({request("pi")});
  EXPECT_EQ(errText(wrongSize.err), "the reservation does not match the group");
  auto wrongBackend = r->Start({request("pi"), request("pi")});
  EXPECT_EQ(errText(wrongBackend.err), "a group starts new conversations on the reserved agents");
  RunRequest continued = request("codex");
  // The backend matches its place here, so the session id alone is the reason for the refusal.
  continued.sessionID = "ffffffffffffffff";
  auto withSession = r->Start({request("pi"), continued});
  EXPECT_EQ(errText(withSession.err), "a group starts new conversations on the reserved agents");
  EXPECT_TRUE(wrongBackend.sessions.empty());

  // Still open after those: its places still count, and it can start.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(m->Reserve("pi", 1));
  // The 2 open places and the 6 just taken make 8. The six reservations were dropped without
  // Release, and dropping one does not give its place back.
  EXPECT_FALSE(m->Reserve("pi", 1));
  auto started = r->Start({request("pi"), request("codex")});
  ASSERT_TRUE(started.err) << errText(started.err);
  EXPECT_EQ(started.sessions.size(), 2u);
  // Started: used up, so neither a second start nor a release changes anything.
  EXPECT_EQ(errText(r->Start({request("pi"), request("codex")}).err),
            "the reservation does not match the group");
  r->Release();
  // Two starts and two ends. Waiting for all four makes sure neither run still counts when the
  // places are checked next.
  ASSERT_TRUE(changes.WaitFor(4));    // both started and ended
  // 6 held plus 3 is 9 and is refused, while 6 plus 2 is exactly 8 and passes. Had the Release
  // above returned the used places again, 3 would have fitted.
  EXPECT_FALSE(m->Reserve("pi", 3));  // 6 reserved places are still held
  EXPECT_TRUE(m->Reserve("pi", 2));
}

TEST_F(ManagerTest, AGroupSharesTheFirstSessionsID) {
  std::vector<RunRequest> reqs;
  for (int i = 1; i <= 3; ++i) {
    RunRequest r = request("pi", "variant");
    r.variant = i;
    reqs.push_back(r);
  }
  GroupStart g = m->RunGroup(reqs);
  ASSERT_TRUE(g.err) << errText(g.err);
  ASSERT_EQ(g.sessions.size(), 3u);
  // The first session's own group id is checked too: it equals its session id, so members of a
  // group can be found by that one value.
  const std::string first = g.sessions[0]->Info().id;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g.sessions[i]->Info().groupID, first) << i;
    EXPECT_EQ(g.sessions[i]->Info().variant, int(i) + 1) << i;
  }
  // Three starts and three ends, so none of these runs holds a place when the full limit is
  // reserved at the end.
  ASSERT_TRUE(changes.WaitFor(6));
  EXPECT_EQ(errText(m->RunGroup({}).err), "a group needs at least one run");
  // Places of a refused group come back.
  GroupStart mixed = m->RunGroup({request("pi"), request("codex")});
  // RunGroup reserves every place for the first request's backend, here "pi" twice, so the "codex"
  // request does not match its place.
  EXPECT_EQ(errText(mixed.err), "a group starts new conversations on the reserved agents");
  // All 8 places can be had only if the refused group returned its two.
  EXPECT_TRUE(m->Reserve("pi", 8));
}

TEST_F(ManagerTest, ListEditingGetAndForget) {
  auto idle = run(request("pi"));
  ASSERT_TRUE(WaitEnded(*idle));
  auto busy = run(request("claude"));
  ASSERT_TRUE(held->WaitStarted(1));
  RunRequest elsewhere = request("pi");
  elsewhere.docID = "doc2";
  auto other = run(elsewhere);
  ASSERT_TRUE(WaitEnded(*other));

  auto list = m->List("doc1");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, busy->Info().id);  // its prompt came later
  EXPECT_EQ(list[1].id, idle->Info().id);
  auto editing = m->Editing("doc1");
  ASSERT_EQ(editing.size(), 1u);
  EXPECT_EQ(editing[0].id, busy->Info().id);
  // The document has a session, but its run has ended, so Editing leaves it out while List would
  // still show it.
  EXPECT_TRUE(m->Editing("doc2").empty());
  EXPECT_EQ(m->Get(idle->Info().id), idle);
  EXPECT_EQ(m->Get("ffffffffffffffff"), nullptr);

  m->ForgetDoc("doc1");
  EXPECT_EQ(m->Get(idle->Info().id), nullptr);
  EXPECT_EQ(m->Get(busy->Info().id), busy);  // running sessions stay
  EXPECT_EQ(m->Get(other->Info().id), other);
}

TEST_F(ManagerTest, AwaitWaitsForRunEndsOrTheContext) {
  EXPECT_TRUE(m->Await(base::Background(), {}));
  auto idle = run(request("pi"));
  ASSERT_TRUE(WaitEnded(*idle));
  ASSERT_TRUE(m->Await(base::Background(), {idle->Info().id}));  // finishes its end first
  EXPECT_TRUE(m->Await(base::Background(), {idle->Info().id, "ffffffffffffffff"}));

  auto busy = run(request("claude"));
  ASSERT_TRUE(held->WaitStarted(1));
  // The held run never ends by itself, so the deadline is the only way out of this wait. The idle
  // session in the list must not end the wait early.
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 50ms);
  auto timedOut = m->Await(ctx, {idle->Info().id, busy->Info().id});
  cancel();
  ASSERT_FALSE(timedOut);
  EXPECT_TRUE(base::Is(timedOut.error(), base::ErrDeadlineExceeded));

  // The short sleep gives Await time to be waiting already when the stop arrives, so the wake-up
  // at a run's end is exercised and not just the first check. The thread joins at the end of the
  // test, before busy, which it refers to, is destroyed.
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    (void)m->Stop(busy->Info().id);
  });
  EXPECT_TRUE(m->Await(base::Background(), {busy->Info().id}));
  EXPECT_FALSE(busy->Info().running);
}

TEST_F(ManagerTest, CallbacksRunWithoutTheManagerLock) {
  Calls seen;
  Calls stops;
  // Takes the place of the fixture's callback, so the run is counted in seen and no longer in
  // changes.
  m->WatchRuns([&](const std::string& doc) {
    // Both read the manager: a callback under its lock would hang here.
    auto editing = m->Editing(doc);
    seen.Add(doc + ":" + std::to_string(editing.size()));
  });
  m->OnStop([&](const std::string& doc, const std::string& id) {
    auto s = m->Get(id);
    stops.Add(doc + ":" + (s ? s->Info().title : "?"));
  });
  auto s = run(request("claude", "stop me"));
  ASSERT_TRUE(seen.WaitFor(1));
  // The number is how many sessions of the document run as seen from inside the callback: 1 at the
  // start, and 0 at the end, since the run is already marked as over when its end is reported.
  EXPECT_EQ(seen.All()[0], "doc1:1");
  ASSERT_TRUE(m->Stop(s->Info().id));
  ASSERT_TRUE(seen.WaitFor(2));
  ASSERT_TRUE(stops.WaitFor(1));
  EXPECT_EQ(seen.All()[1], "doc1:0");
  EXPECT_EQ(stops.All(), (std::vector<std::string>{"doc1:stop me"}));
  m.reset();
}

TEST_F(ManagerTest, StopAllCancelsEveryRun) {
  Calls stops;
  m->OnStop([&](const std::string&, const std::string& id) { stops.Add(id); });
  auto a = run(request("claude"));
  RunRequest other = request("claude");
  // A second document shows that StopAll is not limited to the sessions of one.
  other.docID = "doc2";
  auto b = run(other);
  ASSERT_TRUE(held->WaitStarted(2));
  m->StopAll();
  ASSERT_TRUE(stops.WaitFor(2));
  const auto all = stops.All();
  // Compared as a set because the two runs end on separate threads, in no fixed order.
  std::set<std::string> ids(all.begin(), all.end());
  EXPECT_EQ(ids, (std::set<std::string>{a->Info().id, b->Info().id}));
  EXPECT_EQ(WaitEnded(*a)->status, kEndStopped);
  m.reset();
}

TEST_F(ManagerTest, ProbesAreCachedForThirtySecondsAndRunTogether) {
  base::FakeClock clock;
  // Each probe waits for the other: probes one after another would never both arrive.
  std::mutex mu;
  std::condition_variable cv;
  int arrived = 0;
  // Returns only when both probes are inside or 10 real seconds have passed. The status carries
  // the findings out: available means the probes met and the context was not cancelled, and detail
  // holds the deadline the probe was given.
  auto meet = [&](const base::Context& ctx, std::string id) {
    std::unique_lock lock(mu);
    ++arrived;
    cv.notify_all();
    const bool together = cv.wait_for(lock, 10s, [&] { return arrived >= 2; });
    BackendStatus st{.id = id, .name = id, .available = together && !ctx.Done()};
    if (auto deadline = ctx.Deadline()) st.detail = FormatTime(*deadline);
    return st;
  };
  auto a = std::make_shared<FakeBackend>("pi");
  auto b = std::make_shared<FakeBackend>("zzz");
  a->onProbe = [&](const base::Context& ctx) { return meet(ctx, "pi"); };
  b->onProbe = [&](const base::Context& ctx) { return meet(ctx, "zzz"); };
  m = NewManager(base::Logger::Discard(), {a, b}, clock);
  EXPECT_FALSE(m->Probed("pi"));

  // The caller's own cancellation does not reach the probes.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  auto list = m->Backends(ctx);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "zzz");  // not in the display order: among the first
  EXPECT_EQ(list[1].id, "pi");
  EXPECT_TRUE(list[0].available);
  EXPECT_TRUE(list[1].available);
  // The fake clock has not moved, so the deadline is exactly the current time plus the 10 seconds
  // of probeTimeout.
  EXPECT_EQ(list[1].detail, FormatTime(clock.Now() + 10s));

  // At 29 seconds the results are younger than probeTTL and no probe runs. One more second makes
  // them exactly 30 old, which no longer counts as younger, so both backends are asked again.
  clock.Advance(29s);
  EXPECT_EQ(m->Backends(base::Background()).size(), 2u);
  EXPECT_EQ(a->Probes(), 1);
  clock.Advance(1s);
  // Makes the second round meet as well. With the 2 left from the first round, each probe would
  // find its condition met at once.
  arrived = 0;
  EXPECT_EQ(m->Backends(base::Background()).size(), 2u);
  EXPECT_EQ(a->Probes(), 2);
  EXPECT_EQ(b->Probes(), 2);

  // Far past probeTTL, Probed still answers with the old status and asks no backend.
  clock.Advance(1h);
  auto cached = m->Probed("zzz");
  ASSERT_TRUE(cached);
  EXPECT_TRUE(cached->available);
  EXPECT_EQ(a->Probes(), 2);
  m.reset();  // before the clock it uses
}

// A probe cut short by its time limit says the machine was busy, not that the program is
// missing: the next call asks again. A probe that fails on its own is cached as usual.
TEST_F(ManagerTest, AProbeThatRanOutOfTimeIsNotServedFromTheCache) {
  base::FakeClock clock;
  // Atomic because the test changes it while the probe reads it from whichever thread the manager
  // uses.
  std::atomic<bool> slow = true;
  auto a = std::make_shared<FakeBackend>("pi");
  auto b = std::make_shared<FakeBackend>("zzz");
  a->onProbe = [&](const base::Context& ctx) {
    if (slow) clock.Advance(probeTimeout);  // the busy machine: the probe's time runs out
    return BackendStatus{.id = "pi", .name = "pi", .available = !ctx.Done()};
  };
  // This one fails without looking at its context, which makes it the ordinary failure that may be
  // cached.
  b->onProbe = [&](const base::Context&) {
    return BackendStatus{.id = "zzz", .name = "zzz", .detail = "zzz is not installed or not on PATH"};
  };
  m = NewManager(base::Logger::Discard(), {a, b}, clock);

  auto first = m->Backends(base::Background());
  ASSERT_EQ(first.size(), 2u);
  // Index 1 is "pi": as in the test above, "zzz" is not in the display order and comes first.
  EXPECT_FALSE(first[1].available);
  auto kept = m->Probed("pi");  // still known to callers that never probe
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->available);

  slow = false;
  auto second = m->Backends(base::Background());
  ASSERT_EQ(second.size(), 2u);
  EXPECT_TRUE(second[1].available);
  // The cache is renewed as a whole: one probe that ran out of time makes the next call ask both
  // backends, also the one that had answered properly.
  EXPECT_EQ(a->Probes(), 2);
  EXPECT_EQ(b->Probes(), 2);

  // Nothing ran out of time this round: the table is served for probeTTL, the missing program too.
  EXPECT_FALSE(m->Backends(base::Background())[0].available);
  EXPECT_EQ(a->Probes(), 2);
  EXPECT_EQ(b->Probes(), 2);
  m.reset();  // before the clock it uses
}

// Uses no fixture because it needs two managers, one after the other, on the same folder. The
// inner scope ends the first, joining its threads, before the second loads what it stored.
TEST(ManagerStore, SessionsComeBackAndNumberingContinues) {
  fsx::TestDir dir;
  base::FakeClock clock;
  auto backend = std::make_shared<FakeBackend>("pi");
  std::string id;
  {
    auto m = NewManager(base::Logger::Discard(), {backend}, clock);
    m->UseStore(Store::New(dir / "agents", base::Logger::Discard()));
    RunRequest r = request("pi");
    r.skill = "sum";
    auto s = m->Run(r);
    ASSERT_TRUE(s);
    ASSERT_TRUE(WaitEnded(**s));
    id = (*s)->Info().id;
    RunRequest next = request("pi");
    next.sessionID = id;
    ASSERT_TRUE(m->Run(next));
    ASSERT_TRUE(WaitEnded(**s, 2));
    // Each of the two runs records a prompt and an end, numbered 1 to 4.
    EXPECT_EQ((*s)->Events().back().seq, 4);
  }
  auto m = NewManager(base::Logger::Discard(), {backend}, clock);
  m->UseStore(Store::New(dir / "agents", base::Logger::Discard()));
  auto s = m->Get(id);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Skill(), "sum");
  // The new manager has run nothing yet, so these four events and the skill can only come from the
  // files.
  EXPECT_EQ(s->Events().size(), 4u);
  ASSERT_EQ(m->List("doc1").size(), 1u);
  RunRequest third = request("pi");
  third.sessionID = id;
  ASSERT_TRUE(m->Run(third));
  ASSERT_TRUE(WaitEnded(*s, 3));
  const auto events = s->Events();
  // Numbering goes on from the loaded events: the third run's prompt is 5 and its end 6. Starting
  // again at 1 would give two events of one session the same number.
  EXPECT_EQ(events[4].seq, 5);
  EXPECT_EQ(events[4].type, kEventPrompt);
  EXPECT_EQ(events.back().seq, 6);

  // Forgetting the document removes the files too.
  m->ForgetDoc("doc1");
  EXPECT_TRUE(dir.Names("agents").empty());
}

}  // namespace
}  // namespace vantle::agent
