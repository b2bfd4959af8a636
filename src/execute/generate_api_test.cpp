// Generate and CancelGenerate inside real runs: records made at call time, launched after the
// commit, cancelled when the run fails.
#include "execute/generate_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/gofmt.h"
#include "doc/pending.h"
#include "execute/edit_testing.h"
#include "execute/services.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;

// Wraps the records-only orchestrator, noting launches and cancels, with an apply step that
// needs the target node as image generation does.
struct spyOrchestrator final : Orchestrator {
  std::shared_ptr<Orchestrator> inner = NewRecordsOnlyOrchestrator(2);
  std::vector<std::string> events;

  // Stands in for the inner generation. Launch is noted but not passed on, so launched records
  // keep their pending status. The plain spy pointer relies on the fixture holding the
  // orchestrator.
  struct prepared final : Prepared {
    std::shared_ptr<Prepared> inner;
    std::string node;
    spyOrchestrator* spy;
    const doc::Pending& Record() const override { return inner->Record(); }
    // An empty node passes, so only a named target that is absent from the working tree fails.
    base::Status Apply(schema::Document& work) override {
      if (!node.empty() && !work.Find(node).ok) return base::Failf("node {} not found", base::Quote(node));
      return {};
    }
    void Launch() override { spy->events.push_back("launch " + node); }
  };

  // Wraps what the inner orchestrator prepared. If that refuses, TRY returns its error before a
  // wrapper exists, and no event is noted.
  base::Result<std::shared_ptr<Prepared>> Prepare(const base::Context& ctx, doc::Document& d, std::string_view kind,
                                                  std::string_view first, std::string_view second,
                                                  const std::vector<std::string>& palette, bool rm) override {
    auto p = TRY(inner->Prepare(ctx, d, kind, first, second, palette, rm));
    auto mine = std::make_shared<prepared>();
    mine->inner = p;
    mine->node = std::string(first);
    mine->spy = this;
    return mine;
  }
  // The inner orchestrator must get back the object it made, so the wrapper is taken off first.
  // The cast holds because Prepare hands out no other type.
  void Cancel(const std::shared_ptr<Prepared>& p) override {
    auto* mine = dynamic_cast<prepared*>(p.get());
    events.push_back("cancel " + mine->node);
    inner->Cancel(mine->inner);
  }
  // Notes the number of ids rather than the ids, so one call with one record reads "cancel
  // pendings 1".
  size_t CancelPendings(doc::Document& d, const std::vector<std::string>& ids) override {
    events.push_back(fmt::format("cancel pendings {}", ids.size()));
    return inner->CancelPendings(d, ids);
  }
};

// Runs snippets on an engine of its own that has the spy as orchestrator. The engine takes the
// address of fns, which the base class has set up by the time this member is built.
struct GenerateRun : edittest::DocRun {
  std::shared_ptr<spyOrchestrator> spy = std::make_shared<spyOrchestrator>();
  Engine gen{EngineOptions{.gen = spy, .pool = edittest::editPool(), .api = &fns}};

  // Documents that keep pending records, as the daemon's do.
  doc::Manager withPendings{home.cfg, doc::ManagerOptions{.pendings = doc::PendingTables()}};

  GenerateRun() : DocRun(api()) {}
  // The counter gives each document a name of its own. Tests must open documents here, since
  // statuses reads the pending table without a null check.
  std::shared_ptr<doc::Document> openGen(std::string_view children) {
    return edittest::createDoc(withPendings, fmt::format("Gen {}", ++made), children);
  }
  static std::vector<apiFunction> api() {
    std::vector<apiFunction> fns = edittest::editAPI();
    for (apiFunction& f : generateAPI()) fns.push_back(std::move(f));
    return fns;
  }
  // The actor travels in the context; a run of CancelGenerate without arguments selects by it.
  RunResult go(doc::Document& d, std::string code, std::string actor = "agent-1") {
    Request req;
    req.input = std::move(code);
    return gen.Run(doc::WithActor(base::Background(), std::move(actor)), d, req);
  }
  // Status and error joined by a space, so a record without an error reads "pending " with the
  // space at the end.
  static std::vector<std::string> statuses(doc::Document& d) {
    std::vector<std::string> out;
    for (const doc::Pending& p : doc::PendingsOf(d)->Pendings()) out.push_back(p.Status + " " + p.Error);
    return out;
  }
};

constexpr std::string_view kTree = R"~([{"id":"img","type":"rectangle","name":"Img","width":10,"height":10},
                                        {"id":"f","type":"frame","name":"F","width":10,"height":10}])~";

// The refusals come from the option parser or from Prepare, before anything is handed back. An
// empty event list shows that there was nothing to cancel either.
TEST_F(GenerateRun, RefusalsLeaveNoRecord) {
  auto d = openGen(kTree);
  struct Case {
    std::string call, error;
  } cases[] = {
      {"Generate('photo', 'img', 'a cat')",
       R"~(unknown Generate type "photo" (want ai, stock, svg, vectorize-image, remove-background, replace-background))~"},
      {"Generate('stock', 'img', 'cat', {})", R"~(Generate("stock") takes no options)~"},
      {"Generate('ai', '', 'cat')", R"~(Generate("ai") requires a nodeId)~"},
      {"Generate('svg', 'f', 'cat', {palette: []})", "palette takes 1 to 12 hex colors"},
  };
  for (const Case& c : cases) {
    RunResult r = go(*d, c.call);
    EXPECT_FALSE(r.success) << c.call;
    EXPECT_THAT(r.error, HasSubstr(c.error)) << c.call;
  }
  EXPECT_TRUE(statuses(*d).empty());
  EXPECT_TRUE(spy->events.empty());
}

TEST_F(GenerateRun, PreparedGenerationsLaunchAfterCommitAndCancelOnFailure) {
  auto d = openGen(kTree);
  RunResult ok = go(*d, R"~(const u = Generate('ai', 'img', 'a cat'); TestLog(u);
                        Generate('svg', 'f', 'logo', {background: 'remove'});)~");
  ASSERT_TRUE(ok.success) << ok.error;
  EXPECT_TRUE(ok.logs.at(0).starts_with("vantle:pending-image-")) << ok.logs.at(0);
  // Launches follow the order of the Generate calls in the snippet.
  EXPECT_EQ(spy->events, (std::vector<std::string>{"launch img", "launch f"}));
  EXPECT_EQ(statuses(*d), (std::vector<std::string>{"pending ", "pending "}));

  // A failing snippet: its generation is cancelled and never launched. (The orchestrator allows
  // two pending records, so cancel the two above first.)
  ASSERT_TRUE(go(*d, "CancelGenerate()").success);
  // Drops the launches and the cancel noted so far, so the next check sees the failing run alone.
  spy->events.clear();
  RunResult bad = go(*d, "Generate('ai', 'img', 'dog'); throw new Error('later')");
  EXPECT_FALSE(bad.success);
  EXPECT_EQ(spy->events, std::vector<std::string>{"cancel img"});
  EXPECT_THAT(statuses(*d).back(), ::testing::EndsWith(" generation cancelled (transaction reverted)"));

  // An apply step that fails cancels its record at once and raises its error.
  spy->events.clear();
  // The snippet catches the error, so the run itself succeeds. The single event below shows that
  // the failed generation is neither launched nor cancelled a second time when the run ends.
  RunResult missing = go(*d, "try { Generate('ai', 'gone', 'x') } catch (e) { TestLog(e.message) }");
  ASSERT_TRUE(missing.success) << missing.error;
  EXPECT_EQ(missing.logs, std::vector<std::string>{R"~(node "gone" not found)~"});
  EXPECT_EQ(spy->events, std::vector<std::string>{"cancel gone"});
  EXPECT_THAT(statuses(*d).back(), ::testing::EndsWith(" generation cancelled (transaction reverted)"));
}

TEST_F(GenerateRun, CancelGenerateSelectsAndCancelsOnlyAfterCommit) {
  auto d = openGen(kTree);
  RunResult a = go(*d, "TestLog(Generate('ai', 'img', 'a'))", "A");
  RunResult b = go(*d, "TestLog(Generate('ai', 'img', 'b'))", "B");
  ASSERT_TRUE(a.success && b.success) << a.error << b.error;
  const std::string urlB = b.logs.at(0);

  // Actor A runs each case while A and B have one pending record each. No argument and null pick
  // A's own, an empty list picks none, and B's url works for A too. In the mixed list the number
  // is skipped and 'nope' matches nothing, which leaves 1.
  struct Case {
    std::string arg;
    int selected;
  } cases[] = {{"", 1}, {"[]", 0}, {"'" + urlB + "'", 1}, {"['" + urlB + "', 3, 'nope']", 1}, {"null", 1}};
  for (const Case& c : cases) {
    // The throw makes each run fail, so both records stay pending and every case starts from the
    // same state.
    RunResult r = go(*d, "TestLog(String(CancelGenerate(" + c.arg + "))); throw new Error('undo')", "A");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.logs.at(0), std::to_string(c.selected)) << c.arg;
  }
  // Failed runs cancelled nothing.
  EXPECT_EQ(statuses(*d), (std::vector<std::string>{"pending ", "pending "}));

  // A number is neither a text, a list nor null, so the call fails instead of falling back to the
  // actor's own records.
  RunResult num = go(*d, "CancelGenerate(5)", "A");
  EXPECT_THAT(num.error, HasSubstr("CancelGenerate takes a pending url, an array of urls, or nothing"));

  spy->events.clear();
  RunResult own = go(*d, "CancelGenerate()", "A");
  ASSERT_TRUE(own.success) << own.error;
  EXPECT_EQ(spy->events, std::vector<std::string>{"cancel pendings 1"});
  EXPECT_EQ(statuses(*d), (std::vector<std::string>{"cancelled cancelled", "pending "}));
  // Naming the url lets A cancel what B asked for.
  ASSERT_TRUE(go(*d, "CancelGenerate('" + urlB + "')", "A").success);
  EXPECT_EQ(statuses(*d).back(), "cancelled cancelled");
}

// A fresh state has neither orchestrator nor document, so both calls must return before they look
// at their arguments.
TEST(Generate, UnavailableWithoutOrchestrator) {
  runtimeState st;
  for (auto got : {generate(st, "ai", "img", "x", json::Value()), cancelGenerate(st, json::Value(), false)}) {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), "generation is not available");
  }
}

}  // namespace
}  // namespace vantle::execute
