/*
 * Works out which address and key each outside service is called with, and builds the two HTTP
 * clients used for them. Base addresses lose their trailing slashes, so paths can be appended and
 * addresses compared as plain text. The vector settings fall back to the image endpoint's, and the
 * key follows only when both addresses come out equal.
 */
#include "providers/clients.h"

#include <re2/re2.h>

#include <chrono>

#include "providers/exchange.h"

namespace vantle::providers {
namespace {

using namespace std::chrono_literals;

std::string trimSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// The field without trailing slashes, or the public service when it is empty.
std::string baseOr(const std::string& field, std::string_view fallback) {
  if (field.empty()) return std::string(fallback);
  return trimSlashes(field);
}

}  // namespace

// The order of the put calls is the order of the stored members.
json::Value CreditJSON(const Credit& c) {
  json::Value v = json::Value::Record();
  auto put = [&v](std::string_view key, const std::string& value, bool always) {
    if (always || !value.empty()) v.Set(key, value);
  };
  put("title", c.Title, false);
  put("creator", c.Creator, false);
  put("license", c.License, true);
  put("licenseUrl", c.LicenseURL, false);
  put("source", c.Source, false);
  put("landingUrl", c.LandingURL, false);
  put("attribution", c.Attribution, false);
  return v;
}

netguard::Client ServiceClient() {
  netguard::ClientOptions o;
  o.timeout = 300s;
  // The configured addresses may be local ones, such as a server on the same machine.
  o.allow_private = true;
  o.max_redirects = 0;
  return netguard::Client(std::move(o));
}

netguard::Client DownloadClient(bool allowPrivate) { return netguard::Client(300s, allowPrivate); }

std::string Clients::ImageAPIBase() const {
  if (!OpenRouterBaseURL.empty()) return trimSlashes(OpenRouterBaseURL);
  return std::string(kDefaultAPIBase);
}

std::string Clients::VectorAPIBase() const {
  if (!VectorBaseURL.empty()) return trimSlashes(VectorBaseURL);
  if (!OpenRouterBaseURL.empty()) return trimSlashes(OpenRouterBaseURL);
  return std::string(kDefaultAPIBase);
}

std::string Clients::VectorAPIKey() const {
  if (!VectorKey.empty()) return VectorKey;
  if (VectorAPIBase() == ImageAPIBase()) return OpenRouterKey;
  return "";
}

std::string Clients::GeminiAPIBase() const { return baseOr(GeminiBaseURL, kGeminiAPIBase); }
std::string Clients::OpenAIAPIBase() const { return baseOr(OpenAIBaseURL, kOpenAIAPIBase); }
std::string Clients::AnthropicAPIBase() const {
  return baseOr(AnthropicBaseURL, kAnthropicAPIBase);
}
std::string Clients::RecraftAPIBase() const { return baseOr(RecraftBaseURL, kRecraftAPIBase); }
std::string Clients::UnsplashAPIBase() const {
  return baseOr(UnsplashBaseURL, kUnsplashAPIBase);
}
std::string Clients::OpenverseAPIBase() const {
  return baseOr(OpenverseBaseURL, kOpenverseAPIBase);
}

std::string anthropicMessagesURL(const Clients& c) { return c.AnthropicAPIBase() + "/v1/messages"; }

std::string endpointName(std::string_view base) {
  // Needs the exact default text; with a slash at the end it would be named by its host instead.
  if (base == kDefaultAPIBase) return "openrouter";
  if (std::optional<URLParts> u = splitURL(base); u && !u->host.empty()) return u->host;
  return "image API";
}

const re2::RE2& imagePath() {
  // Compiled once, on the first call, and shared from then on. The name part is greedy but must
  // end in an extension, so "Saved /tmp/out.png." gives "/tmp/out.png" without the full stop.
  static const re2::RE2 re(R"((?:[A-Za-z]:[\\/]|/)[^\s"'`()<>]+\.(?:png|jpg|jpeg|webp))");
  return re;
}

}  // namespace vantle::providers
