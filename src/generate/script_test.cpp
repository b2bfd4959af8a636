// Generations asked for by real script runs: launched after the commit in call order, never
// when the run fails, and cancelled first when the run asked for it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execute/edit_testing.h"
#include "execute/engine.h"
#include "generate/generate_testing.h"

namespace vantle::generate {
namespace {

using ::testing::HasSubstr;
using testing::Fixture;
using testing::GeminiAnswer;
using testing::kGeminiPath;

// Runs scripts through a real engine, with a handler on svc that records each request body. Start
// must come before Run, because engine is null until then.
struct ScriptTest : Fixture {
  std::unique_ptr<execute::Engine> engine;
  // Guards the push to prompts, which happens in the service's handler and not in the test body.
  std::mutex mu;
  std::vector<std::string> prompts;

  void Start(int slots = 2) {
    home.cfg.GenerateConcurrency = slots;
    auto c = Local();
    c.GeminiKey = "k";
    Make(c);
    svc.On(std::string(kGeminiPath), [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu);
        prompts.push_back(req.body);
      }
      res.set_content(GeminiAnswer(providers::testing::kPNGBytes), "application/json");
    });
    // Built last, because the engine is handed o as it stands after Make.
    engine = std::make_unique<execute::Engine>(
        execute::EngineOptions{.gen = o, .pool = execute::edittest::editPool()});
  }
  // o is closed while the engine, mu and prompts still exist, since the handler writes to the last
  // two through this. The null check covers a test that never set o up.
  ~ScriptTest() override {
    if (o) o->Close();
    engine.reset();
  }
  execute::RunResult Run(doc::Document& d, std::string code) {
    execute::Request req;
    req.input = std::move(code);
    return engine->Run(doc::WithActor(base::Background(), "agent-1"), d, req);
  }
};

// Neither rectangle has a fill, so a fill found on one after a run can only have come from that
// run.
constexpr std::string_view kScriptTree = R"([{"id":"a","type":"rectangle","width":10,"height":10},
                                        {"id":"b","type":"rectangle","width":10,"height":10}])";

TEST_F(ScriptTest, AScriptThatThrowsAfterGenerateReachesNoService) {
  Start();
  auto d = Open(kScriptTree);
  const std::string before = Text(d->Tree()->Root);
  execute::RunResult r = Run(*d, "Generate('ai', 'a', 'a fox'); throw new Error('changed my mind')");
  ASSERT_FALSE(r.success);
  // The failed run still leaves its one record, marked failed, although the tree goes back to its
  // earlier text.
  const auto recs = doc::PendingsOf(*d)->Pendings();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].Status, "failed");
  EXPECT_EQ(recs[0].Error, "generation cancelled (transaction reverted)");
  EXPECT_EQ(o->Running(), 0u);
  EXPECT_EQ(Text(d->Tree()->Root), before);
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(ScriptTest, CancelGenerateInTheSameRunCancelsBeforeTheLaunch) {
  Start();
  auto d = Open(kScriptTree);
  execute::RunResult r = Run(*d, "const u = Generate('ai', 'a', 'a fox'); CancelGenerate(u)");
  ASSERT_TRUE(r.success) << r.error;
  const auto recs = doc::PendingsOf(*d)->Pendings();
  ASSERT_EQ(recs.size(), 1u);
  // The job may still be counted as running when Run returns, so the test waits for zero before it
  // reads the record.
  ASSERT_TRUE(testing::Eventually([&] { return o->Running() == 0; }));
  EXPECT_EQ(Record(*d, recs[0].ID).Status, "cancelled");
  EXPECT_FALSE(Node(*d, "a").Has("fill"));
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(ScriptTest, GenerationsOfOneRunStartInCallOrder) {
  // With one slot the requests should not overlap, so the order in prompts shows the order of
  // launch.
  Start(1);
  auto d = Open(kScriptTree);
  // The targets go b, a, b, so neither sorting by node nor keeping one generation per node would
  // give first, second, third.
  execute::RunResult r =
      Run(*d, "Generate('ai', 'b', 'first'); Generate('ai', 'a', 'second'); Generate('ai', 'b', 'third')");
  ASSERT_TRUE(r.success) << r.error;
  for (const doc::Pending& p : doc::PendingsOf(*d)->Pendings()) {
    EXPECT_EQ(Settled(*d, p.ID).Status, "resolved");
  }
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_THAT(prompts[0], HasSubstr("first"));
  EXPECT_THAT(prompts[1], HasSubstr("second"));
  EXPECT_THAT(prompts[2], HasSubstr("third"));
}

}  // namespace
}  // namespace vantle::generate
