// The settings service behind the settings screen: the editable part of config.json as a view
// (current values, masked provider keys with their source, a description of every field, the
// fields that wait for a restart), validated and atomic changes to the file, and tests of
// provider keys against the services they belong to.
//
// No key ever leaves the service: a view shows at most a key's last four characters, and
// neither errors nor test results repeat what was typed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "config/config.h"
#include "json/value.h"
#include "netguard/client.h"

namespace vantle::settings {

// How a field is edited: "text", "secret", "choice", "number" or "toggle".
enum class Kind { Text, Secret, Choice, Number, Toggle };
std::string_view KindName(Kind k);

// One editable setting.
struct Field {
  std::string_view Key;  // its config.json key
  settings::Kind Kind = Kind::Text;
  bool Live = false;  // applied to the running daemon at once; else after a restart
  std::vector<std::string_view> Options = {};  // the values a choice allows
  int Min = 0;  // bounds of a number
  int Max = 0;
  json::Value Default = {};  // the value in effect when the key is absent; null: none
  // Tests a non-empty text value: an error message, or "" when the value is fine.
  std::string (*Check)(std::string_view text) = nullptr;
};

// The editable settings, in the order the screen lists them. Every other config.json key
// (listen, agent programs, service addresses and the rest) cannot be changed here.
const std::vector<Field>& Fields();

// The field of this config.json key, or nullptr.
const Field* field(std::string_view key);

// The image endpoint's default: the OpenRouter API.
std::string DefaultImageEndpoint();

// An acceptable base address is https, or plain http on localhost or a loopback address, with
// a host and without user information, query or fragment. The message for text, or "".
std::string checkBaseURL(std::string_view text);

// Which saved key belongs to which endpoint setting: moving the endpoint to another host drops
// the key, which was meant for the old one.
struct EndpointKey {
  std::string_view endpoint;
  std::string_view key;
};
inline constexpr EndpointKey endpointKeys[] = {
    {"image_api_base_url", "openrouter_api_key"},
    {"vector_api_base_url", "vector_api_key"},
};

// How the screen presents a field. JSON {"kind", "live", "options", "min", "max", "default"};
// options, min, max and default are left out when empty, zero or absent.
struct FieldInfo {
  settings::Kind Kind = Kind::Text;
  bool Live = false;
  std::vector<std::string> Options = {};
  int Min = 0;
  int Max = 0;
  json::Value Default = {};  // null: none
  json::Value ToJSON() const;
};

// A provider key as the screen may see it. JSON {"set", "hint", "source", "env"}; hint, source
// and env are left out when empty.
struct Secret {
  bool Set = false;
  std::string Hint;    // the key's last four characters, only for a key of 12 or more
  std::string Source;  // "env" or "config"; "" when no key is set
  std::string Env;     // the environment variable that supplies the key
  json::Value ToJSON() const;
};

// The settings screen's picture of config.json. JSON {"path", "values", "secrets", "fields",
// "restart", "vectorizer"}; objects in sorted key order, "vectorizer" left out when empty.
struct View {
  std::string Path;     // config.json
  json::Value Values;   // every non-secret field: its current value or null
  std::map<std::string, Secret> Secrets;
  std::map<std::string, FieldInfo> FieldInfos;
  std::vector<std::string> Restart;  // keys of changed fields that wait for a restart
  std::string Vectorizer;            // "vtracer", "potrace" or ""
  json::Value ToJSON() const;
};

// A value refused for one field; the error's text is "<key>: <message>". Found in an error
// chain with base::As<FieldError>.
struct FieldError {
  std::string Key;
  std::string Message;
  std::string Text() const { return Key + ": " + Message; }
};
base::Error fieldError(std::string_view key, std::string message);

// The outcome of a key test. JSON {"ok", "warning" (left out when false), "message"}.
struct TestResult {
  bool OK = false;
  bool Warning = false;  // the key works, but something was not confirmed
  std::string Message;
  json::Value ToJSON() const;
};

inline const base::Error ErrUnknownProvider{"unknown provider"};

// A settings change: config.json keys to their new values as raw JSON text (null removes).
using Patch = std::map<std::string, std::string>;

// Receives the settings as reloaded after a change.
using ApplyFunc = std::function<void(const config::Config&)>;

class Service {
 public:
  // Loads the settings of home once; their values are what "restart" compares with. getenv
  // is the environment the settings and key sources are read from. Error: "load settings: ...".
  static base::Result<std::unique_ptr<Service>> New(std::string home, ApplyFunc apply,
                                                    config::Getenv getenv = config::ProcessEnv());

  // The current view, read from disk.
  base::Result<settings::View> View() const;

  // Validates the whole patch, drops keys whose endpoint moves to another host, writes the
  // changes to config.json, hands the reloaded settings to the apply callback and returns the
  // new view. Nothing is written when any entry is refused (a FieldError) or nothing changes.
  // Errors: a FieldError, "load settings: ...", "save settings: ...", "reload settings: ...".
  base::Result<settings::View> Update(const Patch& patch);

  // Tests a provider key ("gemini", "openai", "recraft", "anthropic", "unsplash") or image
  // endpoint ("image", "openrouter", "vector") with one cheap request, using key or, when it is
  // blank, the key in effect. Errors: "load settings: ...", or ErrUnknownProvider followed by
  // the quoted name. Every other outcome is a result. Takes no lock.
  base::Result<TestResult> Test(const base::Context& ctx, std::string_view provider,
                                std::string_view key) const;

 private:
  Service(std::string home, ApplyFunc apply, config::Getenv getenv, json::Value boot);

  base::Result<config::Config> load() const;
  base::Result<settings::View> view() const;
  Secret secret(std::string_view key, std::string_view value) const;
  // The variable that supplies key (the last non-blank one), or "".
  std::string envFor(std::string_view key) const;
  base::Result<json::Value> parse(const Field& f, std::string_view raw) const;
  base::Status dropMovedKeys(json::Value& changes) const;
  TestResult checkEndpoint(const base::Context& ctx, const std::string& base,
                           const std::string& key, const std::string& model, bool svg) const;
  struct Answer {
    int status = 0;
    std::string body;
  };
  base::Result<Answer> get(const base::Context& ctx, const std::string& url,
                           const netguard::Headers& auth) const;

  std::string home_;
  ApplyFunc apply_;
  config::Getenv getenv_;
  netguard::Client tester_;
  mutable std::mutex mu_;
  json::Value boot_;  // the values at construction, for "restart"
};

// The settings record as a generic object under its config.json keys; empty, zero and false
// members are absent, numbers are plain numbers.
json::Value values(const config::Config& cfg);

}  // namespace vantle::settings
