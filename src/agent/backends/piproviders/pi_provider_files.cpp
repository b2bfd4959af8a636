/*
 * Turns the models.json and auth.json in Pi's folder into an endpoint with URL, key, headers and
 * models that the built-in agent can use. readPiProvider reads and decodes the file, then lets
 * piEndpoint check one provider and find its key, first in auth.json and then in the provider's
 * apiKey. Problems with models.json come back as errors, while an auth.json that cannot be used
 * just means no key there. Nothing is cached, so each call reads the files again.
 */
#include "agent/backends/piproviders/pi_provider_files.h"

#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "agent/json_decode.h"
#include "base/gofmt.h"
#include "base/strings.h"
#include "fsx/file.h"
#include "fsx/path.h"
#include "json/parse.h"

namespace vantle::agent {
namespace {

// An unset variable and an empty one look the same to callers: both give "".
std::string envValue(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v == nullptr ? "" : v;
}

std::string userHome() {
  if (std::string home = envValue("HOME"); !home.empty()) return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  // The strings that pw points to live in this buffer, so the folder has to be copied out before
  // the function returns. An entry too large for it makes the call fail, and the result is then
  // "".
  std::vector<char> buf(16384);
  // The call returns 0 even when the user has no entry, so found must be checked as well.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "";
}

// Removes all slashes at the end, not just one: "/v1//" becomes "/v1".
std::string withoutTrailingSlashes(std::string_view url) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

base::Result<piModel> decodeModel(const json::Value& v) {
  piModel m;
  detail::Fields f(v, "piModel");
  f.Str("id", m.id);
  f.Str("name", m.name);
  f.Strings("input", m.input);
  TRY(f.Done());
  return m;
}

base::Result<piProvider> decodeProvider(const json::Value& v) {
  piProvider p;
  detail::Fields f(v, "piProvider");
  f.Str("baseUrl", p.baseURL);
  f.Str("api", p.api);
  f.Str("apiKey", p.apiKey);
  f.StringMap("headers", p.headers);
  json::Value models;
  // Taken undecoded, because each item goes through decodeModel below.
  f.Raw("models", models);
  TRY(f.Done());
  if (models.IsNull()) return p;
  if (!models.IsArray()) {
    return base::Failf("json: cannot decode {} as piProvider.models of type list",
                       json::KindName(models));
  }
  // One model that does not decode fails its provider, and with it the whole file.
  for (const json::Value& item : models.Items()) p.models.push_back(TRY(decodeModel(item)));
  return p;
}

base::Result<piProviders> decodeModelsFile(std::string_view text) {
  const json::Value root = TRY(json::Parse(text));
  if (!root.IsObject() && !root.IsNull()) {
    return base::Failf("json: cannot decode {} as piModelsFile", json::KindName(root));
  }
  piProviders out;
  const json::Value* providers = root.Find("providers");
  // A file without providers is valid and gives an empty map; readPiProvider words that case
  // itself.
  if (providers == nullptr || providers->IsNull()) return out;
  if (!providers->IsObject()) {
    return base::Failf("json: cannot decode {} as piModelsFile.providers of type object",
                       json::KindName(*providers));
  }
  for (const json::Member& kv : providers->Members()) {
    // A null entry keeps its name with an empty record, which piEndpoint later refuses for lack of
    // a baseUrl.
    if (kv.second.IsNull()) {
      out[kv.first] = piProvider{};
      continue;
    }
    out[kv.first] = TRY(decodeProvider(kv.second));
  }
  return out;
}

// The parameters a shell names by one character: "$*", "$#", "$1" and the like.
bool isOneCharParameter(char c) {
  return c == '*' || c == '#' || c == '$' || c == '@' || c == '!' || c == '?' || c == '-' ||
         (c >= '0' && c <= '9');
}

bool isNameChar(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The variable name after a "$" and how many bytes it takes; an empty name with a width
// means bad syntax that is dropped, an empty name with width 0 a "$" that stays.
std::pair<std::string_view, size_t> shellName(std::string_view s) {
  // Reads the first byte unchecked, so s must not be empty; expandEnv calls this only when
  // something follows the "$".
  if (s[0] == '{') {
    if (s.size() > 2 && isOneCharParameter(s[1]) && s[2] == '}') return {s.substr(1, 1), 3};
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] == '}') {
        if (i == 1) return {"", 2};  // "${}"
        // The width counts both braces: for "{HOME}" the closing brace is at index 5, so the name
        // is "HOME" and the width 6. What stands between the braces is not checked.
        return {s.substr(1, i - 1), i + 1};
      }
    }
    // Only the brace is dropped and the rest stays as text: "${AB" becomes "AB".
    return {"", 1};  // "${" without its closing brace
  }
  // One character only, so "$12" is the parameter "1" followed by the text "2".
  if (isOneCharParameter(s[0])) return {s.substr(0, 1), 1};
  size_t i = 0;
  while (i < s.size() && isNameChar(s[i])) ++i;
  return {s.substr(0, i), i};
}

// Environment references replaced as a POSIX shell would for plain "$NAME" and "${NAME}".
std::string expandEnv(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  // i marks the start of the text not yet copied and j scans ahead. With HOME set to "/r",
  // "a$HOME/b" copies "a", adds "/r", moves i to 6 and ends as "a/r/b".
  for (size_t j = 0; j < s.size(); ++j) {
    // A "$" at the very end is no reference; it is copied with the remaining text after the loop.
    if (s[j] != '$' || j + 1 >= s.size()) continue;
    out.append(s.substr(i, j - i));
    auto [name, width] = shellName(s.substr(j + 1));
    if (name.empty() && width > 0) {
      // bad syntax: dropped
    } else if (name.empty()) {
      out.push_back('$');
    } else {
      // The value goes straight to the output and is not expanded again. An unset name adds
      // nothing, and "$1" is looked up as a variable like any other.
      out += envValue(std::string(name));
    }
    // Leaves j on the last byte of the reference; the loop's own step then moves past it.
    j += width;
    i = j + 1;
  }
  if (i < s.size()) out.append(s.substr(i));
  return out;
}

}  // namespace

std::string piHome(std::string_view override) {
  if (!override.empty()) return std::string(override);
  if (std::string dir = envValue("PI_CODING_AGENT_DIR"); !dir.empty()) return dir;
  return fsx::Join({userHome(), ".pi", "agent"});
}

std::string piModelsPath(std::string_view folder) { return fsx::Join({folder, "models.json"}); }

base::Result<piModels> readPiModels(std::string_view folder) {
  piModels out;
  out.path = piModelsPath(folder);
  const std::string text = TRY(fsx::ReadFile(out.path));
  auto providers = decodeModelsFile(text);
  if (!providers) {
    const base::Error& cause = providers.error();
    // The piParseError detail lets readPiProvider tell a broken file from one that cannot be read.
    return base::Fail(base::Error::WithDetail("parse Pi's models.json: " + cause.Text(),
                                              piParseError{}, {cause}));
  }
  out.providers = std::move(*providers);
  return out;
}

base::Result<endpoint> readPiProvider(std::string_view folder, std::string_view provider) {
  auto file = readPiModels(folder);
  if (!file) {
    // A broken file is reported as it is; only a failed read gets the advice to set the URL and
    // key by hand.
    if (base::As<piParseError>(file.error()) != nullptr) return base::Fail(file.error());
    return base::Failf(
        "cannot read Pi's models.json ({}); set agent_base_url and agent_api_key instead",
        file.error().Text());
  }
  if (!provider.empty()) return piEndpoint(folder, file->path, file->providers, provider);
  std::optional<base::Error> first;
  // With no provider named, the first in map order that gives an endpoint wins. The error of the
  // first one refused is kept for the final message.
  for (const auto& [name, p] : file->providers) {
    auto ep = piEndpoint(folder, file->path, file->providers, name);
    if (ep) return ep;
    if (!first) first = ep.error();
  }
  const base::Error cause = first ? *first : base::Error("it lists no providers");
  return base::Fail(base::Errorw(cause,
                                 "no usable provider in Pi's models.json ({}); set "
                                 "agent_pi_provider, or agent_base_url and agent_api_key",
                                 cause.Text()));
}

base::Result<endpoint> piEndpoint(std::string_view folder, std::string_view modelsPath,
                                  const piProviders& providers, std::string_view provider) {
  auto it = providers.find(std::string(provider));
  if (it == providers.end() || it->second.baseURL.empty()) {
    return base::Failf("Pi's models.json has no {} provider with a baseUrl", base::Quote(provider));
  }
  const piProvider& p = it->second;
  // An empty api is accepted as openai-completions.
  if (!p.api.empty() && p.api != "openai-completions") {
    return base::Failf(
        "Pi's {} provider uses the {} API; the built-in agent speaks openai-completions",
        base::Quote(provider), p.api);
  }
  // A key in auth.json wins and is used as it stands, without expansion. apiKey is then not looked
  // at, so a "!" command there does no harm.
  std::string key = piAuthKey(folder, provider);
  if (key.empty()) {
    auto v = piValue(p.apiKey);
    if (!v) {
      return base::Fail(
          base::Errorw(v.error(), "Pi's {} apiKey: {}", base::Quote(provider), v.error().Text()));
    }
    key = std::move(*v);
  }
  // Reached when apiKey is empty or names a variable that is not set.
  if (key.empty()) return base::Failf("Pi has no key for {}", base::Quote(provider));

  endpoint ep;
  ep.url = withoutTrailingSlashes(p.baseURL);
  ep.key = std::move(key);
  ep.source = "Pi " + std::string(provider);
  for (const auto& [name, value] : p.headers) {
    auto v = piValue(value);
    // A header that cannot be resolved or comes out empty is left out without an error, unlike
    // apiKey, which fails the provider.
    if (v && !v->empty()) ep.headers[name] = std::move(*v);
  }
  for (const piModel& m : p.models) {
    // A model has to list "image" among its inputs; one without any input list counts as
    // text-only.
    const bool textOnly = std::find(m.input.begin(), m.input.end(), "image") == m.input.end();
    ep.models.push_back(Model{.id = m.id,
                              .name = m.name.empty() ? m.id : m.name,
                              .description = std::string(provider),
                              .textOnly = textOnly,
                              .definedIn = std::string(modelsPath)});
    if (textOnly) ep.textOnly.insert(m.id);
  }
  return ep;
}

std::string piAuthKey(std::string_view folder, std::string_view provider) {
  auto text = fsx::ReadFile(fsx::Join({folder, "auth.json"}));
  if (!text) return "";
  auto root = json::Parse(*text);
  if (!root || !root->IsObject()) return "";
  const json::Value* entry = root->Find(provider);
  if (entry == nullptr || !entry->IsObject()) return "";
  const json::Value* type = entry->Find("type");
  const json::Value* key = entry->Find("key");
  // Entries of another type are ignored, even if they hold a key. As with the other early exits,
  // the empty result sends piEndpoint on to apiKey.
  if (type == nullptr || !type->IsString() || type->AsString() != "api_key") return "";
  if (key == nullptr || !key->IsString()) return "";
  return key->AsString();
}

base::Result<std::string> piValue(std::string_view value) {
  // Only a "!" at the very start marks a command. Everything else is expanded, so a "$" inside a
  // literal key is read as a reference.
  if (value.starts_with("!")) {
    return base::Fail(
        "Vantle does not run key commands; set agent_api_key in ~/.vantle/config.json");
  }
  return expandEnv(value);
}

}  // namespace vantle::agent
