#include "providers/clients.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "json/write.h"

namespace vantle::providers {
namespace {

TEST(ClientsTest, EndpointsAndVectorKey) {
  struct Case {
    std::string imageBase, vectorBase, vectorKey;
    std::string wantImage, wantVector, wantKey;
  };
  const Case cases[] = {
      // Nothing set: both endpoints are the default and share the OpenRouter key.
      {"", "", "", "https://openrouter.ai/api/v1", "https://openrouter.ai/api/v1", "or-key"},
      // A trailing slash is dropped; the vector endpoint follows the image one.
      {"https://img.example/v1/", "", "", "https://img.example/v1", "https://img.example/v1",
       "or-key"},
      // A separate vector endpoint never receives the OpenRouter key.
      {"", "https://vec.example/api/", "", "https://openrouter.ai/api/v1",
       "https://vec.example/api", ""},
      // Its own key wins everywhere.
      {"", "https://vec.example/api", "vec-key", "https://openrouter.ai/api/v1",
       "https://vec.example/api", "vec-key"},
      // The same address given twice counts as the same endpoint.
      {"https://img.example/v1", "https://img.example/v1/", "", "https://img.example/v1",
       "https://img.example/v1", "or-key"},
  };
  for (const Case& c : cases) {
    Clients cl;
    cl.OpenRouterKey = "or-key";
    cl.OpenRouterBaseURL = c.imageBase;
    cl.VectorBaseURL = c.vectorBase;
    cl.VectorKey = c.vectorKey;
    SCOPED_TRACE(c.imageBase + " | " + c.vectorBase + " | " + c.vectorKey);
    EXPECT_EQ(cl.ImageAPIBase(), c.wantImage);
    EXPECT_EQ(cl.VectorAPIBase(), c.wantVector);
    EXPECT_EQ(cl.VectorAPIKey(), c.wantKey);
  }
}

TEST(ClientsTest, ServiceBasesDropTrailingSlashesAndDefaultToThePublicServices) {
  Clients fresh;
  EXPECT_EQ(fresh.GeminiAPIBase(), kGeminiAPIBase);
  EXPECT_EQ(fresh.OpenAIAPIBase(), kOpenAIAPIBase);
  EXPECT_EQ(fresh.RecraftAPIBase(), kRecraftAPIBase);
  EXPECT_EQ(fresh.UnsplashAPIBase(), kUnsplashAPIBase);
  EXPECT_EQ(fresh.OpenverseAPIBase(), kOpenverseAPIBase);
  EXPECT_EQ(anthropicMessagesURL(fresh), "https://api.anthropic.com/v1/messages");

  // The settings leave a field empty when the key is not set.
  Clients empty;
  empty.GeminiBaseURL = empty.OpenAIBaseURL = empty.AnthropicBaseURL = "";
  empty.RecraftBaseURL = empty.UnsplashBaseURL = empty.OpenverseBaseURL = "";
  EXPECT_EQ(empty.GeminiAPIBase(), kGeminiAPIBase);
  EXPECT_EQ(empty.OpenverseAPIBase(), kOpenverseAPIBase);
  EXPECT_EQ(anthropicMessagesURL(empty), "https://api.anthropic.com/v1/messages");

  Clients local;
  local.GeminiBaseURL = "http://127.0.0.1:9/g//";
  local.AnthropicBaseURL = "http://127.0.0.1:9/a/";
  local.UnsplashBaseURL = "http://127.0.0.1:9";
  EXPECT_EQ(local.GeminiAPIBase(), "http://127.0.0.1:9/g");
  EXPECT_EQ(anthropicMessagesURL(local), "http://127.0.0.1:9/a/v1/messages");
  EXPECT_EQ(local.UnsplashAPIBase(), "http://127.0.0.1:9");
}

TEST(ClientsTest, EndpointName) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string(kDefaultAPIBase), "openrouter"},
      {"https://openrouter.ai/api/v1/", "openrouter.ai"},  // not the default base exactly
      {"https://img.example:8443/v1", "img.example:8443"},
      {"https://user@img.example/v1", "img.example"},
      {"not an address", "image API"},
      {"", "image API"},
  };
  for (const auto& [base, want] : cases) EXPECT_EQ(endpointName(base), want) << base;
  // A base set with trailing slashes is the same endpoint, with the same display name.
  Clients c;
  c.OpenRouterBaseURL = std::string(kDefaultAPIBase) + "//";
  EXPECT_EQ(endpointName(c.ImageAPIBase()), "openrouter");
}

TEST(ClientsTest, CreditJSONKeepsOnlyTheLicenseWhenEmpty) {
  EXPECT_EQ(json::Write(CreditJSON(Credit{})).value(), R"({"license":""})");
  Credit full{"Fox", "Ann", "CC BY 4.0", "https://l", "flickr", "https://p", "Fox by Ann"};
  EXPECT_EQ(json::Write(CreditJSON(full)).value(),
            R"({"title":"Fox","creator":"Ann","license":"CC BY 4.0","licenseUrl":"https://l",)"
            R"("source":"flickr","landingUrl":"https://p","attribution":"Fox by Ann"})");
}

TEST(ClientsTest, ImagePathFindsAbsoluteImagePaths) {
  struct Case {
    std::string text;
    std::string want;  // the first match; "" for none
  };
  const Case cases[] = {
      {"Saved to /home/u/.codex/generated_images/t/img_1.png.", "/home/u/.codex/generated_images/t/img_1.png"},
      {"see `/tmp/a.jpeg`", "/tmp/a.jpeg"},
      {"C:\\Users\\me\\pic.webp", "C:\\Users\\me\\pic.webp"},
      {"D:/pics/x.jpg and more", "D:/pics/x.jpg"},
      {"(/tmp/in parens.png)", ""},  // a blank ends the path before the extension
      {"\"/tmp/quoted.png\"", "/tmp/quoted.png"},
      {"/tmp/UPPER.PNG", ""},
      {"relative/x.png", "/x.png"},  // only the absolute part counts
      {"/tmp/a.gif", ""},
  };
  for (const Case& c : cases) {
    std::string got;
    RE2::PartialMatch(c.text, "(" + imagePath().pattern() + ")", &got);
    EXPECT_EQ(got, c.want) << c.text;
  }
}

}  // namespace
}  // namespace vantle::providers
