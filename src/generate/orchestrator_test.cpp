/*
 * Checks the orchestrator through its public calls: swapping providers, the single program lookup,
 * the refusals and records of Prepare, and the life of jobs on their slots. The later tests use a
 * fixture with a fake provider service, and hold its answers at a gate so that jobs stay running
 * or waiting while the test cancels, closes or moves the clock. Results are read from the
 * document's pending records, the request count and the log. Gates shared with service handlers
 * are opened on every way out of a test, because a handler may outlast the test body.
 */
#include "generate/orchestrator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "doc/doc_testing.h"
#include "doc/pending.h"
#include "generate/generate_testing.h"

namespace vantle::generate {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Eventually;
using testing::Fixture;
using testing::Gate;
using testing::GeminiAnswer;
using testing::kGeminiPath;

// The snapshot taken before the swap is compared again afterwards, which shows that Use stores a
// new selection instead of changing the one readers hold.
TEST(OrchestratorTest, UseSwapsTheWholeSelection) {
  config::Config cfg;
  cfg.ImageProvider = "gemini";
  cfg.SVGProvider = "recraft";
  providers::Clients first;
  first.GeminiKey = "g1";
  auto o = New(cfg, first, base::Logger::Discard());
  auto before = o->Current();
  EXPECT_EQ(before->imageProvider, "gemini");
  EXPECT_EQ(before->svgProvider, "recraft");
  EXPECT_EQ(o->Clients().GeminiKey, "g1");

  providers::Clients second;
  second.OpenAIKey = "o2";
  o->Use(second, "openai", "");
  // Empty, not "g1": the clients are replaced as a whole and not merged with the earlier ones.
  EXPECT_EQ(o->Clients().GeminiKey, "");
  EXPECT_EQ(o->Clients().OpenAIKey, "o2");
  EXPECT_EQ(o->Current()->imageProvider, "openai");
  // A reader holding the old selection keeps it whole.
  EXPECT_EQ(before->clients.GeminiKey, "g1");
  EXPECT_EQ(before->imageProvider, "gemini");
}

// The codex and claude programs are looked up off the start-up path: starting the lookup
// returns at once, and the provider choice, which needs them, waits for that one lookup.
TEST(OrchestratorTest, GeneratorsWaitForTheProgramLookup) {
  struct Case {
    const char* name;
    bool started;  // LookUpPrograms called before the first need
  };
  // In the first case the lookup runs on the orchestrator's own thread and the chooser waits for
  // it. In the second the chooser finds it not started and runs it itself.
  for (const Case c : {Case{"started at start", true}, Case{"never started", false}}) {
    SCOPED_TRACE(c.name);
    config::Config cfg;
    cfg.ImageProvider = "codex";
    Gate gate;
    std::atomic<int> lookups{0};
    Options opts;
    opts.programs = [&] {
      ++lookups;
      gate.Wait();
      return ProgramPaths{"/found/codex", "/found/claude"};
    };
    auto o = New(cfg, {}, base::Logger::Discard(), std::move(opts));
    if (c.started) {
      o->LookUpPrograms();  // returns while the lookup is held at the gate
      gate.Arrivals(1);
      o->LookUpPrograms();  // a second start looks no second time
    }
    std::atomic<bool> chose{false};
    // A plain string is enough: the chooser thread writes it, and it is read only after the join.
    std::string provider;
    std::thread chooser([&] {
      provider = o->imageProvider();
      chose = true;
    });
    gate.Arrivals(1);
    // Gives a choice that does not wait enough time to finish and set chose, which the next check
    // would catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(chose.load()) << "the choice did not wait for the lookup";
    gate.Open();
    chooser.join();
    EXPECT_EQ(provider, "codex");
    EXPECT_EQ(o->Clients().CodexPath, "/found/codex");
    EXPECT_EQ(o->Clients().ClaudePath, "/found/claude");
    // A settings change keeps what was found.
    providers::Clients next;
    // Use takes the clients as given, so the paths have to be carried over by hand, as a settings
    // change must do.
    next.CodexPath = o->Clients().CodexPath;
    next.ClaudePath = o->Clients().ClaudePath;
    next.GeminiKey = "g";
    o->Use(next, "codex", "");
    EXPECT_EQ(o->Clients().CodexPath, "/found/codex");
    // One lookup serves the repeated start, the choice and the later readings of the clients.
    EXPECT_EQ(lookups.load(), 1);
  }
}

// A program that ends before anything needed the programs does not ask the login shell on its
// way out: that would hold up its end by the lookup's time limit.
TEST(OrchestratorTest, AClosedOrchestratorStartsNoLookup) {
  config::Config cfg;
  std::atomic<int> lookups{0};
  Options opts;
  opts.programs = [&] {
    ++lookups;
    return ProgramPaths{"/found/codex", "/found/claude"};
  };
  auto o = New(cfg, {}, base::Logger::Discard(), std::move(opts));
  o->Close();
  // Both ways into a lookup are tried after closing: LookUpPrograms returns at its closing check,
  // and Clients gives the selection without paths instead of waiting for a lookup that will not
  // come.
  o->LookUpPrograms();
  EXPECT_EQ(o->Clients().CodexPath, "");
  EXPECT_EQ(lookups.load(), 0);
}

// No job is launched here: the records are made directly in the table, so only the choice of
// records and the count are tested.
TEST(OrchestratorTest, CancelActorEndsOnlyThatActorsPendingRecords) {
  doc::testing::Home home;
  auto m = doc::NewManager(home.cfg);
  auto d = m->Open(home.dir / "Gen.vnt");
  ASSERT_TRUE(d) << d.error().Text();
  doc::PendingTable* table = doc::PendingsOf(**d);
  ASSERT_NE(table, nullptr);
  const auto a1 = table->StartPendingBy("agent-a", "ai", "cat", "n1");
  const auto a2 = table->StartPendingBy("agent-a", "ai", "dog", "n2");
  const auto b1 = table->StartPendingBy("agent-b", "ai", "fox", "n3");
  // "agent-ab" begins like "agent-a", so a match by prefix would wrongly end this record too.
  const auto ab = table->StartPendingBy("agent-ab", "ai", "owl", "n4");
  const auto none = table->StartPendingBy("", "ai", "elk", "n5");
  ASSERT_TRUE(table->CancelGeneration(a2.ID));  // already ended: not counted again

  auto o = New(home.cfg, {}, base::Logger::Discard());
  // An actor without pending records gives an empty id list, which CancelPendings would read as
  // every pending record. The check on b1 shows that CancelActor returns before that.
  EXPECT_EQ(o->CancelActor(**d, "agent-c"), 0u);
  EXPECT_EQ(table->PendingStatus(b1.ID), "pending") << "an actor with nothing pending cancels nothing";
  EXPECT_EQ(o->CancelActor(**d, "agent"), 0u) << "a prefix of an actor is another actor";
  // One and not two, because a2 had ended before the call.
  EXPECT_EQ(o->CancelActor(**d, "agent-a"), 1u);
  EXPECT_EQ(table->PendingStatus(a1.ID), "cancelled");
  EXPECT_EQ(table->PendingStatus(b1.ID), "pending");
  EXPECT_EQ(table->PendingStatus(ab.ID), "pending");
  EXPECT_EQ(table->PendingStatus(none.ID), "pending");
  m->Close();
}

// "img" is a target for the image kinds and "f" for those that need a frame. "kid" sits in a plain
// frame, so the path "f/kid" can be tried on something that is not a component instance.
constexpr std::string_view kOrchestratorTree = R"~([
  {"id":"img","type":"rectangle","name":"Img","width":10,"height":10},
  {"id":"f","type":"frame","name":"F","width":100,"height":100,"children":[
    {"id":"kid","type":"rectangle","name":"Kid","width":5,"height":5}]}])~";

using PrepareTest = Fixture;

// The setting of -1 is not positive, so the constructor falls back to the default of 8.
TEST_F(PrepareTest, PendingLimitCountsOnlyPendingRecordsAndDefaultsToEight) {
  home.cfg.GenerateMaxPending = -1;
  auto c = Local();
  c.AnthropicKey = "k";
  Make(c);
  // The svg jobs wait at the drawing service, so their records stay pending. The handler shares
  // the gate: jobs that reach the service after the test body (as the fixture closes) find it
  // open rather than destroyed.
  auto gate = std::make_shared<testing::Gate>();
  // Opens the gate however the test ends. A failed ASSERT returns early, and handlers left at a
  // closed gate would never answer.
  struct Opener {
    std::shared_ptr<testing::Gate> g;
    ~Opener() { g->Open(); }
  } opener{gate};
  svc.On("/v1/messages", [gate](const httplib::Request&, httplib::Response& res) {
    gate->Wait();
    res.status = 500;
  });
  auto d = Open(kOrchestratorTree);
  doc::PendingTable* table = doc::PendingsOf(*d);
  // Ended records do not count.
  for (int i = 0; i < 3; ++i) {
    // One record for each way of ending: cancelled by the user's call, failed, and reverted.
    auto ended = table->StartPendingBy("", "ai", "p", "img");
    ASSERT_TRUE(i == 0 ? table->CancelGeneration(ended.ID)
                : i == 1 ? table->FailPending(ended.ID, "x")
                         : table->CancelPending(ended.ID, "y"));
  }
  // Records the limit counts, whatever their kind or actor.
  for (int i = 0; i < 8; ++i) {
    // Odd turns use actor "a" and even turns "b", four records each. Cancelling "a" below
    // therefore returns 4 and leaves 4 of the 8 pending.
    ASSERT_TRUE(Generate(*d, "svg", "f", "logo", i % 2 ? "a" : "b")) << i;
  }
  const size_t before = table->Pendings().size();
  // Another kind and a new actor are refused as well, since the limit belongs to the document and
  // is checked before anything else about the request.
  auto refused = o->Prepare(doc::WithActor(base::Background(), "c"), *d, "ai", "img", "x", {}, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(),
            "8 generations are still pending in this document (limit 8); wait for them or call "
            "CancelGenerate()");
  EXPECT_EQ(table->Pendings().size(), before);

  // Freeing one makes room again.
  EXPECT_EQ(o->CancelActor(*d, "a"), 4u);
  EXPECT_TRUE(Generate(*d, "svg", "f", "logo"));
}

// The kind is compared exactly, so "SVG" is unknown although "svg" is served. An empty first
// argument is reported only for a known kind, in words that name what that kind needs.
TEST_F(PrepareTest, KindAndArgumentRefusalsMakeNoRecord) {
  Make(Local());
  auto d = Open(kOrchestratorTree);
  const struct {
    std::string kind, first, want;
  } cases[] = {
      {"SVG", "f",
       R"(unknown Generate type "SVG" (want ai, stock, svg, vectorize-image, remove-background, replace-background))"},
      {"photo", "img",
       R"(unknown Generate type "photo" (want ai, stock, svg, vectorize-image, remove-background, replace-background))"},
      {"ai", "", R"(Generate("ai") requires a nodeId)"},
      {"stock", "", R"(Generate("stock") requires a nodeId)"},
      {"svg", "", R"(Generate("svg") requires a frame nodeId)"},
      {"vectorize-image", "", R"(Generate("vectorize-image") requires a frame nodeId)"},
      {"remove-background", "", R"(Generate("remove-background") requires an imageUrl)"},
      {"replace-background", "", R"(Generate("replace-background") requires an imageUrl)"},
  };
  for (const auto& c : cases) {
    auto p = o->Prepare(base::Background(), *d, c.kind, c.first, "prompt", {}, false);
    ASSERT_FALSE(p) << c.kind;
    EXPECT_EQ(p.error().Text(), c.want);
  }
  EXPECT_TRUE(doc::PendingsOf(*d)->Pendings().empty());
}

TEST_F(PrepareTest, RecordsTakeKindPromptNodeAndActor) {
  Make(Local());
  auto d = Open(kOrchestratorTree);
  // The columns differ by kind. "vectorize-image" has an image as its second argument, so the
  // prompt stays empty, and the background kinds take an image first, so no node is recorded.
  // "remove-background" records its second argument but does not pass it to the job.
  const struct {
    std::string kind, first, second, prompt, node;
  } cases[] = {
      {"svg", "f", "logo", "logo", "f"},
      {"vectorize-image", "f", "./a.png", "", "f"},
      {"remove-background", "./a.png", "ignored", "ignored", ""},
      {"replace-background", "./a.png", "a beach", "a beach", ""},
  };
  for (const auto& c : cases) {
    auto p = o->Prepare(doc::WithActor(base::Background(), "agent-7"), *d, c.kind, c.first, c.second, {}, false);
    ASSERT_TRUE(p) << p.error().Text();
    const doc::Pending rec = Record(*d, (*p)->Record().ID);
    EXPECT_EQ(rec.Kind, c.kind);
    EXPECT_EQ(rec.Prompt, c.prompt) << c.kind;
    EXPECT_EQ(rec.NodeID, c.node) << c.kind;
    EXPECT_EQ(rec.Actor, "agent-7");
    EXPECT_EQ(rec.Status, "pending");
    EXPECT_TRUE(rec.URL.starts_with("vantle:pending-image-")) << rec.URL;
    // Ends the record without launching, so no job is started for any of the cases.
    o->Cancel(*p);
  }
}

// Prepare does not look at the tree, so each case gets its record first and fails only in the
// apply step. The record then has to end as reverted.
TEST_F(PrepareTest, AFailedApplyStepEndsTheRecordAsReverted) {
  Make(Local());
  auto d = Open(kOrchestratorTree);
  const std::string before = Text(d->Tree()->Root);
  const struct {
    std::string kind, first, want;
  } cases[] = {
      {"ai", "f/kid", R"("f" is not a component instance; instance paths look like instanceId/childId)"},
      {"ai", "gone", R"(node "gone" not found)"},
      {"stock", "document", R"(node "document" not found)"},
      {"ai", "document/kid", R"(node "document" not found)"},
      {"svg", "img", R"(Generate("svg") target must be a frame)"},
      {"vectorize-image", "gone", R"(frame "gone" not found)"},
      {"svg", "document", R"(frame "document" not found)"},
  };
  for (const auto& c : cases) {
    auto got = Generate(*d, c.kind, c.first, "x");
    ASSERT_FALSE(got) << c.first;
    EXPECT_EQ(got.error().Text(), c.want);
    // The newest record is the last in the list, so this is the one the failed call made.
    const doc::Pending rec = doc::PendingsOf(*d)->Pendings().back();
    EXPECT_EQ(rec.Status, "failed");
    EXPECT_EQ(rec.Error, "generation cancelled (transaction reverted)");
  }
  // Neither a placeholder nor a request may remain: the steps that failed left the tree unchanged
  // and no job was launched.
  EXPECT_EQ(Text(d->Tree()->Root), before);
  EXPECT_EQ(svc.Requests().size(), 0u);
}

TEST_F(PrepareTest, CancelOfAnEndedRecordIsOnlyLogged) {
  Make(Local());
  auto d = Open(kOrchestratorTree);
  auto p = o->Prepare(base::Background(), *d, "ai", "img", "x", {}, false);
  ASSERT_TRUE(p);
  // The generation was never launched, so running_ has no stop for it and only the record ends.
  o->CancelPendings(*d, {});
  o->Cancel(*p);
  o->Cancel(nullptr);
  EXPECT_EQ(Record(*d, (*p)->Record().ID).Status, "cancelled");
  // One line for two calls: the first finds the record already ended and logs that, while the null
  // handle returns before the table is reached.
  EXPECT_EQ(logs.Count("cancel pending"), 1u);
}

using JobRunnerTest = Fixture;

// Gemini answers every job once the gate opens, recording the prompts in arrival order. The
// service's handlers share the state, so a job that reaches the service after the test body
// ended (while the fixture closes) finds the gate open instead of a destroyed one.
struct blockedGemini {
  struct state {
    Gate gate;
    std::mutex mu;
    std::vector<std::string> prompts;
  };
  // Declared before the two references below, which are bound to its contents in declaration
  // order.
  std::shared_ptr<state> st = std::make_shared<state>();
  Gate& gate = st->gate;
  std::vector<std::string>& prompts = st->prompts;
  explicit blockedGemini(testing::FakeService& svc) {
    svc.On(std::string(kGeminiPath), [st = st](const httplib::Request& req, httplib::Response& res) {
      {
        // Held only for the push. Waiting at the gate with the lock would keep a second job from
        // recording its prompt and would block Count.
        std::lock_guard lock(st->mu);
        st->prompts.push_back(req.body);
      }
      st->gate.Wait();
      res.set_content(GeminiAnswer(providers::testing::kPNGBytes), "application/json");
    });
  }
  // Also covers a test that stops early at a failed ASSERT, so that held handlers can answer.
  ~blockedGemini() { st->gate.Open(); }
  size_t Count() {
    std::lock_guard lock(st->mu);
    return st->prompts.size();
  }
};

// Zero is not positive and gives the default of 2 slots, so the third job has to wait for one of
// the first two.
TEST_F(JobRunnerTest, ZeroConcurrencyGivesTwoSlotsServedInOrder) {
  home.cfg.GenerateConcurrency = 0;
  auto c = Local();
  c.GeminiKey = "k";
  Make(c);
  blockedGemini gemini(svc);
  auto d = Open(kOrchestratorTree);
  std::vector<doc::Pending> recs;
  for (std::string prompt : {"one", "two", "three"}) recs.push_back(*Generate(*d, "ai", "img", prompt));
  gemini.gate.Arrivals(2);
  // The third waits for a slot without calling anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(gemini.Count(), 2u);
  // Running counts waiting jobs too: two at the service and one in the queue.
  EXPECT_EQ(o->Running(), 3u);
  gemini.gate.Open();
  for (const auto& r : recs) EXPECT_EQ(Settled(*d, r.ID).Status, "resolved");
  // Read without the lock because all three jobs have settled by now. Only the third place is
  // checked: the first two jobs run side by side and may arrive in either order.
  ASSERT_EQ(gemini.prompts.size(), 3u);
  EXPECT_THAT(gemini.prompts[2], HasSubstr("three"));
}

TEST_F(JobRunnerTest, AJobCancelledWhileWaitingNeverRuns) {
  home.cfg.GenerateConcurrency = 1;
  auto c = Local();
  c.GeminiKey = "k";
  Make(c);
  blockedGemini gemini(svc);
  // "b" starts with a fill of its own. After the cancel it has none at all: the placeholder is
  // dropped and the earlier fill does not come back.
  auto d = Open(R"([{"id":"a","type":"rectangle"},{"id":"b","type":"rectangle","fill":"#ff0000"}])");
  auto first = *Generate(*d, "ai", "a", "first");
  auto second = *Generate(*d, "ai", "b", "second");
  // The single slot is now taken by the first job, so the second is certain to be still in the
  // queue when it is cancelled.
  gemini.gate.Arrivals(1);
  EXPECT_EQ(o->CancelPendings(*d, {second.ID}), 1u);
  EXPECT_EQ(Record(*d, second.ID).Status, "cancelled");
  EXPECT_EQ(o->Running(), 1u) << "the waiting job ended at once";
  EXPECT_FALSE(Node(*d, "b").Has("fill")) << "its placeholder fill is gone";
  gemini.gate.Open();
  EXPECT_EQ(Settled(*d, first.ID).Status, "resolved");
  // Joins the worker, so the count below is final: the cancelled job can no longer reach the
  // service.
  o->Close();
  EXPECT_EQ(gemini.Count(), 1u);
}

TEST_F(JobRunnerTest, CancellingARunningJobEndsItsRecordAtOnceAndIgnoresItsLateError) {
  auto c = Local();
  c.GeminiKey = "k";
  Make(c);
  blockedGemini gemini(svc);
  auto d = Open(kOrchestratorTree);
  auto rec = *Generate(*d, "ai", "img", "slow");
  gemini.gate.Arrivals(1);
  // The empty list stands for every pending record, here just the one.
  EXPECT_EQ(o->CancelPendings(*d, {}), 1u);
  EXPECT_EQ(Record(*d, rec.ID).Status, "cancelled");
  // The job's exchange ends with its context; its failure changes nothing.
  ASSERT_TRUE(Eventually([&] { return o->Running() == 0; }));
  // Opened only after the job has ended, which shows that the cancel ended it and not an answer
  // from the service.
  gemini.gate.Open();
  const doc::Pending after = Record(*d, rec.ID);
  EXPECT_EQ(after.Status, "cancelled");
  EXPECT_EQ(after.Error, "cancelled");
  // The late error meets a record that is no longer pending, and fail returns on that without
  // logging at either level.
  EXPECT_EQ(logs.Count("generate failed"), 0u);
  EXPECT_EQ(logs.Count("mark pending failed"), 0u);
}

TEST_F(JobRunnerTest, AJobOverItsTimeLimitFailsWithTheDeadline) {
  auto c = Local();
  c.GeminiKey = "k";
  Make(c, {.jobLimit = std::chrono::seconds(600)});
  blockedGemini gemini(svc);
  auto d = Open(kOrchestratorTree);
  auto rec = *Generate(*d, "ai", "img", "slow");
  // Has to come before the clock moves: the limit starts when a worker takes the job, so an
  // earlier advance would not count towards it.
  gemini.gate.Arrivals(1);
  clock.Advance(std::chrono::seconds(600));
  const doc::Pending failed = Settled(*d, rec.ID);
  // The gate stays closed until the record has settled, so the deadline is the only thing that can
  // have ended the job.
  gemini.gate.Open();
  EXPECT_EQ(failed.Status, "failed");
  EXPECT_THAT(failed.Error, HasSubstr("context deadline exceeded"));
  EXPECT_EQ(logs.Count("generate failed"), 1u);
}

TEST_F(JobRunnerTest, CloseEndsWaitingAndRunningJobsAndLeavesTheirRecords) {
  home.cfg.GenerateConcurrency = 1;
  auto c = Local();
  c.GeminiKey = "k";
  Make(c);
  blockedGemini gemini(svc);
  auto d = Open(kOrchestratorTree);
  auto running = *Generate(*d, "ai", "img", "a");
  auto waiting = *Generate(*d, "ai", "img", "b");
  gemini.gate.Arrivals(1);
  o->Close();
  // Needs no polling, because Close returns only after the workers are joined.
  EXPECT_EQ(o->Running(), 0u);
  // The running job was cut off by its cancelled context, yet its record is not marked "failed":
  // fail does nothing once the orchestrator is closing.
  EXPECT_EQ(Record(*d, running.ID).Status, "pending");
  EXPECT_EQ(Record(*d, waiting.ID).Status, "pending");
  // Nothing starts after Close.
  auto late = *Generate(*d, "ai", "img", "c");
  // Prepare still makes a record after Close, but run turns the job away, so nothing is registered
  // and the record below stays pending.
  EXPECT_EQ(o->Running(), 0u);
  gemini.gate.Open();
  // Only the job that was running reached the service; neither the waiting one nor the late one
  // did.
  EXPECT_EQ(gemini.Count(), 1u);
  EXPECT_EQ(Record(*d, late.ID).Status, "pending");
}

}  // namespace
}  // namespace vantle::generate
