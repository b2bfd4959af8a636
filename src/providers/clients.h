// The keys, models, service addresses, programs and HTTP clients of the outside services that
// make images: one Clients record is built from the settings at start and again after each
// settings change, and generation hands the record of its current selection to every call. The
// answer of every image call is an ImageResult; an account without credit fails with an error
// that wraps ErrNoCredit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"
#include "netguard/client.h"

namespace re2 {
class RE2;
}

namespace vantle::providers {

// The public services behind the base addresses when no other is set.
inline constexpr std::string_view kDefaultAPIBase = "https://openrouter.ai/api/v1";
inline constexpr std::string_view kGeminiAPIBase = "https://generativelanguage.googleapis.com";
inline constexpr std::string_view kOpenAIAPIBase = "https://api.openai.com";
inline constexpr std::string_view kAnthropicAPIBase = "https://api.anthropic.com";
inline constexpr std::string_view kRecraftAPIBase = "https://external.api.recraft.ai";
inline constexpr std::string_view kUnsplashAPIBase = "https://api.unsplash.com";
inline constexpr std::string_view kOpenverseAPIBase = "https://api.openverse.org";

// The models used when the matching field (or argument) is empty.
inline constexpr std::string_view kDefaultGeminiImageModel = "gemini-2.5-flash-image";
inline constexpr std::string_view kDefaultOpenAIImageModel = "gpt-image-1";
inline constexpr std::string_view kDefaultOpenRouterImageModel = "recraft/recraft-v4.1";
inline constexpr std::string_view kDefaultOpenRouterVectorModel = "recraft/recraft-v4.1-vector";
inline constexpr std::string_view kDefaultAnthropicModel = "claude-sonnet-5-5";

// The largest answer body read (a longer one is cut there), and the most of a failing answer
// quoted in its error.
inline constexpr size_t kMaxAnswer = size_t{64} << 20;
inline constexpr size_t kMaxSnippet = 500;

// The account behind a key (or an agent program's sign-in) has no credit left.
inline const base::Error ErrNoCredit{"out of credit"};

// Who made a stock photo and under which licence.
struct Credit {
  std::string Title;
  std::string Creator;
  std::string License;
  std::string LicenseURL;
  std::string Source;
  std::string LandingURL;
  std::string Attribution;

  bool operator==(const Credit&) const = default;
};

// The stored form of a credit: {"title", "creator", "license", "licenseUrl", "source",
// "landingUrl", "attribution"} in that order, every member but "license" left out when empty.
json::Value CreditJSON(const Credit& c);

// The answer of every raster or transform call.
struct ImageResult {
  std::string Bytes{};      // the image file
  std::string Ext{};        // "png", "jpg", "webp", "svg": names the asset file
  std::string MimeType{};   // as the service named it; may be empty
  std::string SourceURL{};  // where the bytes were downloaded from; empty when they came inline
  std::optional<::vantle::providers::Credit> Credit{};  // stock photos only
};

// The plain client for the services' own (configured) addresses: 300 seconds per exchange,
// no address guard. It follows no redirect, so a key sent in a header never travels to
// another host.
netguard::Client ServiceClient();
// The client for addresses found inside an answer (a generated image, a stock photo): 300
// seconds per exchange, and private or local addresses refused unless allowPrivate (the
// "allow_private_fetch" setting), so an answer cannot steer requests into the local network.
netguard::Client DownloadClient(bool allowPrivate);

// One value per settings generation, never changed after it is built; an empty text means "not
// configured" (an empty base address: the public service).
struct Clients {
  std::string GeminiKey;
  std::string OpenAIKey;
  std::string UnsplashKey;
  std::string RecraftKey;
  std::string AnthropicKey;
  std::string SVGModel;
  std::string OpenRouterKey;
  std::string OpenRouterBaseURL;  // "image_api_base_url"
  std::string OpenRouterImageModel;
  std::string OpenRouterVectorModel;
  std::string VectorBaseURL;  // "vector_api_base_url"
  std::string VectorKey;      // "vector_api_key"
  std::string GeminiImageModel;
  std::string OpenAIImageModel;
  std::string CodexPath;   // the codex program, "" when not found
  std::string ClaudePath;  // the claude program, "" when not found
  std::string CodexHome;   // handed to codex as CODEX_HOME when set

  // The services' base addresses.
  std::string GeminiBaseURL{kGeminiAPIBase};        // "gemini_api_base_url"
  std::string OpenAIBaseURL{kOpenAIAPIBase};        // "openai_api_base_url"
  std::string AnthropicBaseURL{kAnthropicAPIBase};  // "anthropic_api_base_url"
  std::string RecraftBaseURL{kRecraftAPIBase};      // "recraft_api_base_url"
  std::string UnsplashBaseURL{kUnsplashAPIBase};    // "unsplash_api_base_url"
  std::string OpenverseBaseURL{kOpenverseAPIBase};  // "openverse_api_base_url"

  netguard::Client HTTP = ServiceClient();          // the services' own addresses
  netguard::Client Download = DownloadClient(false);  // addresses named in answers

  // The image endpoint: OpenRouterBaseURL without trailing "/", else the default.
  std::string ImageAPIBase() const;
  // The vector endpoint: VectorBaseURL, else OpenRouterBaseURL (each without trailing "/"),
  // else the default.
  std::string VectorAPIBase() const;
  // VectorKey when set; else OpenRouterKey when the vector and image endpoints are the same;
  // else "" (a separate vector endpoint never receives the OpenRouter key).
  std::string VectorAPIKey() const;

  // Each service's base address without trailing "/", the public service when the field is
  // empty.
  std::string GeminiAPIBase() const;
  std::string OpenAIAPIBase() const;
  std::string AnthropicAPIBase() const;
  std::string RecraftAPIBase() const;
  std::string UnsplashAPIBase() const;
  std::string OpenverseAPIBase() const;
};

// The Anthropic Messages method: the Anthropic base followed by "/v1/messages".
std::string anthropicMessagesURL(const Clients& c);

// The display name of an OpenRouter-style base: "openrouter" for the default base exactly,
// else the host of the address, else "image API".
std::string endpointName(std::string_view base);

// An absolute path of an image file inside an agent program's reply: a drive letter with ":"
// and a slash or backslash, or a leading "/", then characters other than white space, quotes,
// backticks, parentheses and angle brackets, ending in ".png", ".jpg", ".jpeg" or ".webp" (in
// lower case). The whole match is the path.
const re2::RE2& imagePath();

}  // namespace vantle::providers
