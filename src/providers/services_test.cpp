// What every service call shares: a missing key fails before any traffic, and an account
// without credit fails with an error that tests as ErrNoCredit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "providers/anthropic.h"
#include "providers/images.h"
#include "providers/stock.h"
#include "providers/test_server.h"

namespace vantle::providers {
namespace {

using testing::FakeService;
using testing::LocalClients;

const base::Context servicesBg = base::Background();

using Call = std::function<base::Status(const Clients&)>;

// Drops the value and keeps the error, so calls with different result types all fit Call.
template <class T>
base::Status status(const base::Result<T>& r) {
  if (r) return base::Ok();
  return base::Fail(r.error());
}

// The names are the keys of the want maps in both tests. want.at throws for an unknown name, so a
// new call needs an entry in each map. Empty model arguments make the calls use their default
// models, which show up in the expected 402 messages.
const std::pair<std::string, Call> kCalls[] = {
    {"gemini", [](const Clients& c) { return status(GeminiImage(servicesBg, c, "p", "")); }},
    {"openai", [](const Clients& c) { return status(OpenAIImage(servicesBg, c, "p", "")); }},
    {"openrouter", [](const Clients& c) { return status(OpenRouterImage(servicesBg, c, "", "p", "", false)); }},
    {"vector", [](const Clients& c) { return status(OpenRouterImage(servicesBg, c, "", "p", "", true)); }},
    {"anthropic", [](const Clients& c) { return status(AnthropicSVG(servicesBg, c, "p", nullptr)); }},
    {"recraft", [](const Clients& c) { return status(RecraftTransform(servicesBg, c, "vectorize", "x", "")); }},
    {"unsplash", [](const Clients& c) { return status(UnsplashStock(servicesBg, c, "p")); }},
};

TEST(ServicesTest, MissingKeysFailBeforeAnyRequest) {
  FakeService svc;
  // Answers whatever arrives, so a call that gets past its key check is served and then caught by
  // the check on svc.Requests() at the end.
  svc.Fallback([](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  Clients c = LocalClients(svc);
  // Set with a trailing slash, while the expected message has "/vec" without one, so this also
  // pins that the slash is dropped.
  c.VectorBaseURL = svc.URL("/vec/");  // another endpoint: the OpenRouter key does not serve it
  c.OpenRouterKey = "";
  const std::map<std::string, std::string> want = {
      {"gemini", "GEMINI_API_KEY is not configured"},
      {"openai", "OPENAI_API_KEY is not configured"},
      {"openrouter", "OPENROUTER_API_KEY is not configured"},
      {"vector", "no API key is configured for the vector endpoint " + svc.URL("/vec")},
      {"anthropic", "ANTHROPIC_API_KEY is not configured (needed for svg generation)"},
      {"recraft", "RECRAFT_API_KEY is not configured"},
      {"unsplash", "UNSPLASH_ACCESS_KEY is not configured"},
  };
  for (const auto& [name, call] : kCalls) {
    base::Status st = call(c);
    // An assertion, not an expectation: the next line reads the error, which exists only when the
    // call failed.
    ASSERT_FALSE(st) << name;
    EXPECT_EQ(st.error().Text(), want.at(name));
  }
  // With an OpenRouter key the separate vector endpoint still has none.
  c.OpenRouterKey = "or-key";
  EXPECT_EQ(OpenRouterImage(servicesBg, c, "", "p", "", true).error().Text(),
            "no API key is configured for the vector endpoint " + svc.URL("/vec"));
  // Stands after the extra vector call so that it covers that one as well.
  EXPECT_TRUE(svc.Requests().empty());
}

TEST(ServicesTest, Status402IsOutOfCreditEverywhere) {
  FakeService svc;
  svc.Fallback([](const httplib::Request&, httplib::Response& res) {
    res.status = 402;
    // The blanks and newlines around the JSON are missing from the expected texts, which pins that
    // the error carries the body trimmed.
    res.set_content("\n {\"error\":\"insufficient credits\"} \n", "application/json");
  });
  Clients c = LocalClients(svc);
  // Every key is filled so that each call gets past its key check and reaches the service.
  // VectorBaseURL is not changed here, and the vector call is expected at /or/images, the same
  // path as the raster one.
  c.GeminiKey = c.OpenAIKey = c.OpenRouterKey = c.AnthropicKey = c.RecraftKey = c.UnsplashKey = "k";
  const std::string body = R"({"error":"insufficient credits"})";
  // The endpoint label for a local address is its host and port; it prefixes the two OpenRouter
  // messages.
  const std::string name = "127.0.0.1:" + std::to_string(svc.Port());
  // The two OpenRouter entries differ only in the model name, which shows that the svg flag alone
  // selects the vector default.
  const std::map<std::string, std::string> want = {
      {"gemini", "out of credit: POST /v1beta/models/gemini-2.5-flash-image:generateContent returned 402: " + body},
      {"openai", "out of credit: POST /v1/images/generations returned 402: " + body},
      {"openrouter", name + " recraft/recraft-v4.1: out of credit: POST /or/images returned 402: " + body},
      {"vector", name + " recraft/recraft-v4.1-vector: out of credit: POST /or/images returned 402: " + body},
      {"anthropic", "out of credit: anthropic returned 402: " + body},
      {"recraft", "out of credit: POST /v1/images/vectorize returned 402: " + body},
      {"unsplash", "out of credit: GET /search/photos returned 402: " + body},
  };
  for (const auto& [n, call] : kCalls) {
    base::Status st = call(c);
    ASSERT_FALSE(st) << n;
    EXPECT_EQ(st.error().Text(), want.at(n));
    // The text alone would not prove this: callers test for ErrNoCredit, which has to survive the
    // prefix that OpenRouterImage wraps around the error.
    EXPECT_TRUE(base::Is(st.error(), ErrNoCredit)) << n;
  }
  // Called on its own because the first test requires every entry of kCalls to fail on a missing
  // key, and no key is set for this one. Its error is wrapped too, here with "openverse search".
  auto openverse = OpenverseStock(servicesBg, c, "fox");
  ASSERT_FALSE(openverse);
  EXPECT_EQ(openverse.error().Text(), "openverse search: out of credit: GET /v1/images/ returned 402: " + body);
  EXPECT_TRUE(base::Is(openverse.error(), ErrNoCredit));
}

}  // namespace
}  // namespace vantle::providers
