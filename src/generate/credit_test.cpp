// The provider choice for "ai" and "svg" jobs, the rest of providers out of credit, and the
// message the agent gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "generate/generate_testing.h"
#include "providers/clients.h"

namespace vantle::generate {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Fixture;
using testing::GeminiAnswer;
using testing::kGeminiPath;
using testing::kOpenAIPath;
using testing::kOpenRouterPath;
using namespace std::chrono_literals;

// Runs an orchestrator on a fake clock against a local fake service. The choice tests swap clients
// and configured ids and read back which provider leads for each kind of job. The message tests
// call noCredit directly, with no orchestrator made. The credit tests then let a provider answer
// 402 and follow the job to the next provider, the rest that the refusal starts, and the two ways
// the rest ends: time passing or a success.
constexpr std::string_view kTree = R"([{"id":"img","type":"rectangle","width":10,"height":10}])";

using ChoiceTest = Fixture;

// With empty clients no provider is available, so the answers are the defaults of each kind. Kinds
// are matched exactly: "SVG" in capitals gets the empty string, like the kinds that have no
// provider choice.
TEST_F(ChoiceTest, NothingConfiguredChoosesGeminiAndAnthropic) {
  Make({});
  EXPECT_EQ(o->providerFor("ai"), "gemini");
  EXPECT_EQ(o->providerFor("svg"), "anthropic");
  for (std::string_view kind : {"stock", "vectorize-image", "remove-background", "replace-background", "SVG"}) {
    EXPECT_EQ(o->providerFor(kind), "") << kind;
  }
}

TEST_F(ChoiceTest, TheConfiguredProviderLeadsOnlyWhenAvailable) {
  providers::Clients c;
  c.GeminiKey = "g";
  c.OpenRouterKey = "or";
  c.AnthropicKey = "a";
  Make(c);
  // An empty id means the default, which puts gemini first for images. An id that is unknown or
  // unavailable does not fall back to that default: with Gemini and OpenRouter keys present,
  // "openai" and "typo" both give openrouter, which then stands ahead of gemini.
  const struct {
    std::string image, svg, claudePath, wantImage, wantSVG;
  } cases[] = {
      {"", "", "", "gemini", "openrouter"},  // the defaults
      {"gemini", "anthropic", "", "gemini", "anthropic"},
      {"openai", "claude", "", "openrouter", "openrouter"},  // neither available: not put first
      {"openai", "claude", "/bin/claude", "openrouter", "claude"},
      {"typo", "typo", "", "openrouter", "openrouter"},
  };
  for (const auto& tc : cases) {
    // Each row starts from a fresh copy, so a claudePath set by one row cannot make claude
    // available in the next. Use replaces the clients and both ids on the live orchestrator, so a
    // single Make serves the whole table.
    providers::Clients next = c;
    next.ClaudePath = tc.claudePath;
    o->Use(next, tc.image, tc.svg);
    EXPECT_EQ(o->imageProvider(), tc.wantImage) << tc.image;
    EXPECT_EQ(o->svgProvider(), tc.wantSVG) << tc.svg << " " << tc.claudePath;
  }
  // Nothing of the kind available: the configured id, else the default.
  o->Use({}, "openai", "claude");
  EXPECT_EQ(o->imageProvider(), "openai");
  EXPECT_EQ(o->svgProvider(), "claude");
}

// The Codex path is set throughout; what varies is whether a tracer or a Recraft key is there to
// go with it. Without either, the configured "codex" is passed over for SVG and the Anthropic key
// decides.
TEST_F(ChoiceTest, CodexDrawsSVGOnlyWithRecraftOrATracer) {
  bool tracerFound = false;
  int lookups = 0;
  providers::Clients c;
  c.CodexPath = "/bin/codex";
  c.AnthropicKey = "a";
  // The lambda captures by reference so that the test can flip the result later. Leaving the
  // option out would make the fixture install a lookup that finds nothing.
  Make(c, {.tracer = [&]() -> std::optional<trace::Tracer> {
             ++lookups;
             if (!tracerFound) return std::nullopt;
             return trace::Tracer{"potrace", "/usr/bin/potrace"};
           }});
  o->Use(c, "", "codex");
  EXPECT_EQ(o->svgProvider(), "anthropic");
  EXPECT_EQ(o->imageProvider(), "codex") << "raster images need no tracer";
  tracerFound = true;  // installed while the daemon runs: found at the next choice
  // Use is not called between the flip and this check, so the choice has to look for the tracer
  // again; a result remembered from the earlier call would still give anthropic.
  EXPECT_EQ(o->svgProvider(), "codex");
  EXPECT_GT(lookups, 0);
  tracerFound = false;
  // The tracer is gone again, so the Recraft key alone has to keep codex eligible.
  c.RecraftKey = "r";
  o->Use(c, "", "codex");
  EXPECT_EQ(o->svgProvider(), "codex");
}

TEST_F(ChoiceTest, NoCreditMessages) {
  // The cause repeats the sentinel's text as a prefix, as a provider's error would. noCredit drops
  // that prefix, so the parentheses hold just "POST /v1/images/generations returned 402: pay up".
  const base::Error cause = base::Errorw(providers::ErrNoCredit, "{}: POST /v1/images/generations returned 402: pay up",
                                         providers::ErrNoCredit);
  // The advice depends on both provider and kind. For "ai" from openai the agent's own image tool
  // comes first, for "svg" InsertSVG does, and for codex the image tool is left out, because Codex
  // image_gen is what ran out.
  const struct {
    std::string provider, kind, want;
  } cases[] = {
      {"openai", "ai",
       "OpenAI is out of credit (POST /v1/images/generations returned 402: pay up), so Generate(\"ai\") cannot run "
       "until the user tops it up; make the image with your own image tool (Codex image_gen) and ImportImage the "
       "file, use Generate(\"stock\") for photographs, or draw the art yourself with InsertSVG "
       "(guide/illustration.md) instead, and tell the user in your reply"},
      {"claude", "svg",
       "Claude Code is out of credit (POST /v1/images/generations returned 402: pay up), so Generate(\"svg\") "
       "cannot run until the user tops it up; draw the art yourself with InsertSVG (guide/illustration.md), make "
       "it with your own image tool (Codex image_gen) and ImportImage the file, or use Generate(\"stock\") for "
       "photographs instead, and tell the user in your reply"},
      {"codex", "ai",
       "Codex image_gen is out of credit (POST /v1/images/generations returned 402: pay up), so Generate(\"ai\") "
       "cannot run until the user tops it up; draw the art yourself with InsertSVG (guide/illustration.md) or use "
       "Generate(\"stock\") for photographs instead, and tell the user in your reply"},
  };
  for (const auto& tc : cases) {
    const base::Error err = noCredit(tc.provider, tc.kind, cause);
    EXPECT_EQ(err.Text(), tc.want);
    // The rewritten error must still match the sentinel, since callers test for it with base::Is
    // and not by its text.
    EXPECT_TRUE(base::Is(err, providers::ErrNoCredit));
  }
  // An id without a display name is printed as it stands, and a cause that lacks the sentinel's
  // prefix is kept whole.
  EXPECT_THAT(noCredit("mystery", "svg", base::Error("it refused at 10:00")).Text(),
              StartsWith("mystery is out of credit (it refused at 10:00), so Generate(\"svg\")"));
}

using CreditTest = Fixture;

// A 402 from the configured provider must not fail the job: the same record is resolved by the
// next provider, and later jobs skip the one that refused until its rest is over.
TEST_F(CreditTest, AnOutOfCreditProviderPassesTheJobOnAndRestsSixHundredSeconds) {
  home.cfg.ImageProvider = "openai";
  auto c = Local();
  c.OpenAIKey = "o";
  c.GeminiKey = "g";
  Make(c);
  svc.Reply(std::string(kOpenAIPath), 402, R"({"error":"billing"})");
  svc.Reply(std::string(kGeminiPath), 200, GeminiAnswer(providers::testing::kPNGBytes));
  auto d = Open(kTree);

  auto rec = *Generate(*d, "ai", "img", "a fox");
  // Settled returns once the record has left "pending" and no job is running, so the call counts
  // read after it are final.
  EXPECT_EQ(Settled(*d, rec.ID).Status, "resolved");
  EXPECT_EQ(Calls(kOpenAIPath), 1u);
  EXPECT_EQ(Calls(kGeminiPath), 1u);

  EXPECT_EQ(o->imageProvider(), "gemini");
  // The fake clock did not move during the job, so this lands exactly 600 seconds after the
  // refusal. The limit is inclusive: at 600 s openai still rests, and one nanosecond more ends it.
  clock.Advance(600s);
  EXPECT_EQ(o->imageProvider(), "gemini") << "exactly 600 seconds still counts";
  auto later = *Generate(*d, "ai", "img", "another");
  EXPECT_EQ(Settled(*d, later.ID).Status, "resolved");
  // The count is still one: the second job went straight to gemini without asking openai again.
  EXPECT_EQ(Calls(kOpenAIPath), 1u);
  clock.Advance(1ns);
  EXPECT_EQ(o->imageProvider(), "openai");
}

// Lack of credit is what moves a job on. A connection that fails says nothing about credit, so the
// job ends with that error and the provider keeps its place.
TEST_F(CreditTest, ANetworkFailureDoesNotMoveOn) {
  home.cfg.ImageProvider = "openai";
  auto c = Local();
  c.OpenAIKey = "o";
  c.GeminiKey = "g";
  c.OpenAIBaseURL = "http://127.0.0.1:1";  // nothing listens there
  Make(c);
  // Gemini is set up to succeed, so a job wrongly passed on would show as "resolved" and not slip
  // by as another failure.
  svc.Reply(std::string(kGeminiPath), 200, GeminiAnswer(providers::testing::kPNGBytes));
  auto d = Open(kTree);
  auto rec = *Generate(*d, "ai", "img", "a fox");
  const doc::Pending failed = Settled(*d, rec.ID);
  EXPECT_EQ(failed.Status, "failed");
  EXPECT_THAT(failed.Error, HasSubstr("127.0.0.1:1"));
  EXPECT_EQ(Calls(kGeminiPath), 0u);
  EXPECT_EQ(o->imageProvider(), "openai") << "nothing rests";
}

TEST_F(CreditTest, WhenEveryProviderRunsOutEachIsCalledOnceAndTheNextPrepareIsRefused) {
  auto c = Local();
  c.GeminiKey = "g";
  c.OpenAIKey = "o";
  c.OpenRouterKey = "r";
  Make(c);
  // 09:41:30 UTC plus the fixture's offset of 120 minutes is 11:41:30 local time, which the
  // refusal below prints as 11:41, without the seconds.
  clock.Set(std::chrono::sys_days{std::chrono::January / 5 / 2026} + 9h + 41min + 30s);
  for (std::string_view path : {kGeminiPath, kOpenAIPath, kOpenRouterPath}) {
    svc.Reply(std::string(path), 402, "no money");
  }
  auto d = Open(kTree);
  auto rec = *Generate(*d, "ai", "img", "a fox");
  const doc::Pending failed = Settled(*d, rec.ID);
  EXPECT_EQ(failed.Status, "failed");
  // Gemini leads here, as no provider is configured, yet the record ends with OpenAI's refusal:
  // the job's error is not simply the first one met.
  EXPECT_THAT(failed.Error, StartsWith("OpenAI is out of credit (POST /v1/images/generations returned 402: no "
                                       "money), so Generate(\"ai\")"));
  for (std::string_view path : {kGeminiPath, kOpenAIPath, kOpenRouterPath}) EXPECT_EQ(Calls(path), 1u) << path;

  // Counted before the refused Prepare, so that the comparison below shows it left no new record
  // behind.
  const size_t records = doc::PendingsOf(*d)->Pendings().size();
  auto refused = o->Prepare(base::Background(), *d, "ai", "img", "again", {}, false);
  ASSERT_FALSE(refused);
  // The first available provider of the order, at its refusal's local time (UTC+2 here).
  EXPECT_THAT(refused.error().Text(),
              StartsWith("Gemini is out of credit (it refused at 11:41), so Generate(\"ai\") cannot run"));
  // A refusal from Prepare carries the same sentinel as one from a provider, though its text gives
  // a time in place of an HTTP answer.
  EXPECT_TRUE(base::Is(refused.error(), providers::ErrNoCredit));
  EXPECT_EQ(doc::PendingsOf(*d)->Pendings().size(), records);
  // Kinds without a provider choice are not refused.
  EXPECT_TRUE(o->Prepare(base::Background(), *d, "stock", "img", "fox", {}, false));
}

// Feeds results to settleCredit by hand, without jobs or a service, to follow the resting state of
// one provider.
TEST_F(CreditTest, ASuccessEndsTheRest) {
  Make({});
  EXPECT_FALSE(o->settleCredit("gemini", "ai", base::Fail(base::Errorw(providers::ErrNoCredit, "{}: x",
                                                                      providers::ErrNoCredit))));
  // brokeSince returns the time of the refusal and whether the provider is resting.
  EXPECT_TRUE(o->brokeSince("gemini").second);
  const auto other = o->settleCredit("gemini", "ai", base::Fail("timeout"));
  EXPECT_EQ(other.error().Text(), "timeout") << "other errors pass unchanged";
  // An unrelated failure neither starts nor ends a rest, so the earlier refusal still stands.
  EXPECT_TRUE(o->brokeSince("gemini").second);
  EXPECT_TRUE(o->settleCredit("gemini", "ai", base::Ok()));
  EXPECT_FALSE(o->brokeSince("gemini").second);
  // Once the rest has ended the time is reset as well, to the default SysTime.
  EXPECT_EQ(o->brokeSince("gemini").first, base::SysTime{});
}

}  // namespace
}  // namespace vantle::generate
