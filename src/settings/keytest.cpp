// Provider key tests: one cheap authenticated request to the service a key belongs to, and for
// OpenRouter-style endpoints a look at the model list.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "json/parse.h"
#include "providers/clients.h"
#include "settings/settings.h"
#include "settings/url.h"

namespace vantle::settings {
namespace {

// Enough for any model list; a longer answer is cut here, which at worst leaves the list
// unknown.
constexpr size_t kMaxAnswerBytes = size_t{16} << 20;
constexpr std::string_view kUserAgent = "vantle/0.1";

// The error that stops reading once the cut is reached; never leaves this file.
const base::Error errCut{"answer cut"};

// The service addresses and endpoint rules, exactly as the image calls use them.
providers::Clients clientsFor(const config::Config& cfg) {
  // Of the keys, this copies just the two that VectorAPIKey chooses between. The other providers'
  // keys reach their requests through Test.
  providers::Clients c;
  c.OpenRouterKey = cfg.OpenRouterKey;
  c.OpenRouterBaseURL = cfg.ImageAPIBaseURL;
  c.VectorBaseURL = cfg.VectorAPIBaseURL;
  c.VectorKey = cfg.VectorAPIKey;
  c.GeminiBaseURL = cfg.GeminiAPIBaseURL;
  c.OpenAIBaseURL = cfg.OpenAIAPIBaseURL;
  c.RecraftBaseURL = cfg.RecraftAPIBaseURL;
  c.AnthropicBaseURL = cfg.AnthropicAPIBaseURL;
  c.UnsplashBaseURL = cfg.UnsplashAPIBaseURL;
  return c;
}

// An empty model setting means the default from the settings table, so the check asks about a real
// model name. The key has to name a known setting, because the result of field is dereferenced
// directly.
std::string orDefault(const std::string& value, std::string_view key) {
  if (!value.empty()) return value;
  return field(key)->Default.AsString();
}

using Auth = std::function<netguard::Headers(const std::string& key)>;

netguard::Headers bearer(const std::string& key) { return {{"Authorization", "Bearer " + key}}; }

// The address to ask, with the model name escaped into it, and the same name unescaped for the
// messages.
struct ModelCheck {
  std::string url;
  std::string model;
};

// One row of the probe table.
struct probe {
  std::string_view provider;
  std::string_view setting;  // the settings key of the provider's key
  std::function<std::string(const providers::Clients&)> url;
  Auth auth;
  // The model check, for the providers that have one.
  std::function<ModelCheck(const config::Config&, const providers::Clients&)> model;
};

// The table is built on the first call and shared afterwards. Test relies on that: it searches one
// call's result and compares with the end of another's, which works because both are the same
// vector.
const std::vector<probe>& probes() {
  static const std::vector<probe> table = {
      {"gemini", "gemini_api_key",
       [](const providers::Clients& c) { return c.GeminiAPIBase() + "/v1beta/models?pageSize=1"; },
       [](const std::string& key) { return netguard::Headers{{"x-goog-api-key", key}}; },
       [](const config::Config& cfg, const providers::Clients& c) {
         const std::string m = orDefault(cfg.GeminiImageModel, "gemini_image_model");
         // The name must stay a single path segment: "tuned/model one" is sent as
         // "tuned%2Fmodel%20one", while the second member keeps the readable form.
         return ModelCheck{c.GeminiAPIBase() + "/v1beta/models/" + pathSegment(m), m};
       }},
      {"openai", "openai_api_key",
       [](const providers::Clients& c) { return c.OpenAIAPIBase() + "/v1/models"; }, bearer,
       [](const config::Config& cfg, const providers::Clients& c) {
         const std::string m = orDefault(cfg.OpenAIImageModel, "openai_image_model");
         return ModelCheck{c.OpenAIAPIBase() + "/v1/models/" + pathSegment(m), m};
       }},
      {"recraft", "recraft_api_key",
       [](const providers::Clients& c) { return c.RecraftAPIBase() + "/v1/users/me"; }, bearer,
       nullptr},
      {"anthropic", "anthropic_api_key",
       [](const providers::Clients& c) { return c.AnthropicAPIBase() + "/v1/models?limit=1"; },
       [](const std::string& key) {
         // This API takes the key in its own header and wants a version header beside it.
         return netguard::Headers{{"x-api-key", key}, {"anthropic-version", "2023-06-01"}};
       },
       nullptr},
      {"unsplash", "unsplash_access_key",
       [](const providers::Clients& c) { return c.UnsplashAPIBase() + "/photos?per_page=1"; },
       [](const std::string& key) {
         return netguard::Headers{{"Authorization", "Client-ID " + key}};
       },
       nullptr},
  };
  return table;
}

// The flags are ok and then warning. A warned result is still ok, so a caller that looks only at
// ok treats it as a pass.
TestResult failed(std::string message) { return {false, false, std::move(message)}; }
TestResult passed(std::string message) { return {true, false, std::move(message)}; }
TestResult warned(std::string message) { return {true, true, std::move(message)}; }

bool success(int status) { return status >= 200 && status <= 299; }

// The verdict a status gives on its own, or none.
std::optional<TestResult> keyStatus(int status) {
  // No verdict leaves the status to the caller, and the callers differ: a 404 fails a provider's
  // probe in Test, but on the /key route of checkEndpoint it just leaves the key unconfirmed. Out
  // of credit is a failure even though the key itself is good.
  switch (status) {
    case 401:
    case 403:
      return failed(fmt::format("The provider refused this key (HTTP {}).", status));
    case 402:
      return failed("The key is valid but the account is out of credit.");
    case 429:
      return failed("The provider is rate limiting this key; try again shortly.");
    default:
      return std::nullopt;
  }
}

// One model of an OpenRouter-style model list.
struct imageAPIModel {
  std::string id;
  std::string name;
  std::string description;
  // Empty means the list does not say what the model makes, which is not the same as making no
  // images.
  std::vector<std::string> outputModalities;
};

// Also false for a model that states nothing, so a caller that wants to let such a model through
// must test for the empty list first.
bool makesImages(const imageAPIModel& m) {
  return std::ranges::find(m.outputModalities, "image") != m.outputModalities.end();
}

// A guess from the wording, as the list has no field for SVG. Lower-casing lets "Returns Vector
// art" match, and the spaces keep the end of one field and the start of the next from forming a
// word together.
bool mentionsSVG(const imageAPIModel& m) {
  const std::string text = base::ToLower(m.id + " " + m.name + " " + m.description);
  return text.find("svg") != std::string::npos || text.find("vector") != std::string::npos;
}

// A text member: absent and null read as "", any other kind fails.
bool textMember(const json::Value& obj, std::string_view key, std::string& out) {
  // An absent or null member leaves out as it was, so it reads as "" only when the caller passes a
  // fresh string, as decodeModels does.
  const json::Value* v = obj.Find(key);
  if (v == nullptr || v->IsNull()) return true;
  if (!v->IsString()) return false;
  out = v->AsString();
  return true;
}

// {"data": [models]}, or nothing when the body is not of that shape.
std::optional<std::vector<imageAPIModel>> decodeModels(std::string_view body) {
  // One member of the wrong kind discards the whole list, so a partly understood answer cannot
  // lead to the claim that a model is missing.
  auto doc = json::Parse(body);
  if (!doc || !doc->IsObject()) return std::nullopt;
  std::vector<imageAPIModel> models;
  const json::Value* data = doc->Find("data");
  if (data == nullptr || data->IsNull()) return models;
  if (!data->IsArray()) return std::nullopt;
  for (const json::Value& item : data->Items()) {
    // A null entry becomes a blank model. It still makes the list non-empty, so {"data": [null]}
    // counts as a list that lacks the wanted model.
    if (item.IsNull()) {
      models.emplace_back();
      continue;
    }
    if (!item.IsObject()) return std::nullopt;
    imageAPIModel m;
    if (!textMember(item, "id", m.id) || !textMember(item, "name", m.name) ||
        !textMember(item, "description", m.description)) {
      return std::nullopt;
    }
    // A missing or null architecture, or missing modalities inside it, leaves the vector empty,
    // which checkEndpoint reads as unstated.
    if (const json::Value* arch = item.Find("architecture"); arch && !arch->IsNull()) {
      if (!arch->IsObject()) return std::nullopt;
      if (const json::Value* out = arch->Find("output_modalities"); out && !out->IsNull()) {
        if (!out->IsArray()) return std::nullopt;
        for (const json::Value& mod : out->Items()) {
          if (!mod.IsString() && !mod.IsNull()) return std::nullopt;
          // A null modality is added too, so the model then counts as having said what it makes.
          m.outputModalities.push_back(mod.AsString());
        }
      }
    }
    models.push_back(std::move(m));
  }
  return models;
}

// The models worth suggesting instead, as a text to append (possibly empty).
std::string suggest(const std::vector<imageAPIModel>& models, bool svg) {
  std::vector<std::string> ids;
  for (const imageAPIModel& m : models) {
    // Models that state nothing are not suggested, although checkEndpoint accepts one when it is
    // the model asked for.
    if (m.outputModalities.empty() || !makesImages(m)) continue;
    if (svg && !mentionsSVG(m)) continue;
    ids.push_back(m.id);
  }
  if (ids.empty()) return "";
  // Sorting makes the text independent of the order in which the endpoint lists its models.
  std::ranges::sort(ids);
  const std::string_view what = svg ? "Vector" : "Image";
  const auto join = [](auto first, auto last) {
    std::string out;
    for (auto it = first; it != last; ++it) {
      if (it != first) out += ", ";
      out += *it;
    }
    return out;
  };
  // Up to four names are written out in full. With six, the first four are named and the rest
  // become "and 2 more"; the offset of four below is valid because at least five are left here.
  if (ids.size() < 5) {
    return fmt::format(" {} models it offers: {}.", what, join(ids.begin(), ids.end()));
  }
  return fmt::format(" {} models it offers include {} and {} more.", what,
                     join(ids.begin(), ids.begin() + 4), ids.size() - 4);
}

// Begins with a space because it is appended to a finished sentence.
constexpr std::string_view kConfirmedLater = " The key is confirmed on the first generation.";

}  // namespace

// Fetches one address and returns status and body for whatever HTTP status came back; an error
// means that no usable answer arrived. Judging the status is left to the caller.
base::Result<Service::Answer> Service::get(const base::Context& ctx, const std::string& url,
                                           const netguard::Headers& auth) const {
  netguard::Request req;
  req.method = "GET";
  req.url = url;
  req.headers = auth;
  req.headers.push_back({"User-Agent", std::string(kUserAgent)});
  Answer answer;
  req.on_body = [&answer](const netguard::Response& head,
                          std::string_view chunk) -> base::Status {
    // Stored with each chunk, because a cut ends Do with an error and leaves no response to read
    // the status from.
    answer.status = head.status;
    // Cannot wrap around: no more than the remaining room is ever appended, so the body stays at
    // or below the limit. A body of exactly the limit is not treated as cut.
    const size_t room = kMaxAnswerBytes - answer.body.size();
    answer.body.append(chunk.substr(0, room));
    if (chunk.size() > room) return base::Fail(errCut);
    return base::Ok();
  };
  auto res = tester_.Do(ctx, req);
  if (!res) {
    // The cut was made by the callback above, so the part read so far is returned as a normal
    // answer.
    if (base::Is(res.error(), errCut)) return answer;
    return base::Fail(res.error());
  }
  // Also covers an answer for which no chunk was delivered.
  answer.status = res->status;
  return answer;
}

// Asks about the key first and the model second, and needs a base without a trailing slash. What
// the endpoint leaves unsaid gives a warning, while a refusal or a list that rules the model out
// gives a failure.
TestResult Service::checkEndpoint(const base::Context& ctx, const std::string& base,
                                  const std::string& key, const std::string& model,
                                  bool svg) const {
  if (key.empty()) return failed("No key is set.");
  const std::string host = hostOf(base);
  const netguard::Headers auth = bearer(key);

  auto keyAnswer = get(ctx, base + "/key", auth);
  if (!keyAnswer) return failed("Could not reach " + host + ".");
  if (auto verdict = keyStatus(keyAnswer->status)) return *verdict;
  // An endpoint without a /key route answers 404, for example. That does not speak against the
  // key, so it only changes the wording of the later messages.
  const bool confirmed = success(keyAnswer->status);

  auto list = get(ctx, base + "/models?output_modalities=all", auth);
  // A failed connection is tolerated here, unlike above: the list then counts as unknown.
  if (list) {
    if (auto verdict = keyStatus(list->status)) return *verdict;
  }
  std::optional<std::vector<imageAPIModel>> models;
  if (list && success(list->status)) models = decodeModels(list->body);

  // An empty list says nothing about the model, so it is handled like an unreadable one.
  if (models && !models->empty()) {
    auto it = std::ranges::find_if(*models, [&](const imageAPIModel& m) { return m.id == model; });
    if (it == models->end()) {
      return failed(host + " does not offer " + model + "." + suggest(*models, svg));
    }
    // A model that states no modalities gets the benefit of the doubt.
    if (!it->outputModalities.empty() && !makesImages(*it)) {
      return failed(model + " does not make images on " + host + "." + suggest(*models, svg));
    }
    // Only a warning, because mentionsSVG goes by wording and a model may return SVG without
    // saying so.
    if (svg && !mentionsSVG(*it)) {
      return warned(host + " offers " + model +
                    ", but nothing says it returns SVG. Pick a vector model, or generate once "
                    "to see." +
                    (confirmed ? "" : std::string(kConfirmedLater)));
    }
    if (confirmed) return passed("Key works and " + host + " offers " + model + ".");
    return warned(host + " offers " + model + "." + std::string(kConfirmedLater));
  }
  return warned(std::string(confirmed ? "Key works. " : "") + host + " lists no models, so " +
                model + " is confirmed on the first generation.");
}

// The settings are loaded anew on each call, so a changed config file takes effect at once and a
// broken one is returned as an error. A typed key wins over the configured one after trimming;
// spaces alone count as no key.
base::Result<TestResult> Service::Test(const base::Context& ctx, std::string_view provider,
                                       std::string_view key) const {
  const config::Config cfg = TRY(load());
  std::string typed(base::TrimSpace(key));
  const providers::Clients clients = clientsFor(cfg);

  if (provider == "vector") {
    // With its own address, the vector endpoint does not fall back to the OpenRouter key.
    if (typed.empty()) typed = clients.VectorAPIKey();
    return checkEndpoint(ctx, clients.VectorAPIBase(), typed,
                         orDefault(cfg.OpenRouterVectorModel, "openrouter_vector_model"), true);
  }
  if (provider == "image" || provider == "openrouter") {
    if (typed.empty()) typed = cfg.OpenRouterKey;
    return checkEndpoint(ctx, clients.ImageAPIBase(), typed,
                         orDefault(cfg.OpenRouterImageModel, "openrouter_image_model"), false);
  }

  auto p = std::ranges::find_if(probes(), [&](const probe& r) { return r.provider == provider; });
  if (p == probes().end()) {
    // An unknown provider is an error of the call, not a failed test. Wrapping ErrUnknownProvider
    // lets callers recognize it with base::Is.
    return base::Fail(base::Errorw(ErrUnknownProvider, "{} {}", ErrUnknownProvider.Text(),
                                   base::Quote(provider)));
  }
  if (typed.empty()) typed = values(cfg).Get(p->setting).AsString();
  if (typed.empty()) return failed("No key is set.");

  const std::string url = p->url(clients);
  const netguard::Headers auth = p->auth(typed);
  auto answer = get(ctx, url, auth);
  if (!answer) return failed("Could not reach " + hostOf(url) + ".");
  if (auto verdict = keyStatus(answer->status)) return *verdict;
  // Redirects end up here as well: a 302 is reported by its number.
  if (!success(answer->status)) {
    return failed(fmt::format("Unexpected answer from the provider (HTTP {}).", answer->status));
  }
  if (!p->model) return passed("Key works.");

  const ModelCheck check = p->model(cfg, clients);
  // From here on the key has proved itself, so trouble with this second request is a warning
  // unless the answer speaks against the model.
  auto model = get(ctx, check.url, auth);
  if (!model || model->status >= 500) {
    return warned("Key works. Could not check the model " + check.model + ".");
  }
  if (model->status == 400 || model->status == 404) {
    return failed("Key works, but the model " + check.model + " is not available to it.");
  }
  if (success(model->status)) {
    return passed("Key works and " + check.model + " is available.");
  }
  // A 401 or 429 lands here instead of in keyStatus, since the same key was accepted a moment ago.
  return warned(fmt::format("Key works. Checking the model {} answered HTTP {}.", check.model,
                            model->status));
}

}  // namespace vantle::settings
