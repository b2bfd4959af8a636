// The table of editable settings and how the screen presents each one.
#include <string>
#include <string_view>
#include <vector>

#include "netguard/addr.h"
#include "providers/clients.h"
#include "settings/settings.h"
#include "settings/url.h"

namespace vantle::settings {

// The switch has no default, so a compiler that checks enum switches can report a Kind added
// without a name; the return after it covers a value outside the enumerators.
std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::Text: return "text";
    case Kind::Secret: return "secret";
    case Kind::Choice: return "choice";
    case Kind::Number: return "number";
    case Kind::Toggle: return "toggle";
  }
  return "text";
}

// Serves both as the default of "image_api_base_url" and as the example in checkBaseURL's message,
// so the two cannot drift apart.
std::string DefaultImageEndpoint() { return std::string(providers::kDefaultAPIBase); }

namespace {

// Decides whether checkBaseURL lets plain http through. Apart from the exact name "localhost",
// only literal addresses can pass: text that does not parse as one is refused.
bool loopbackHost(const std::string& hostname) {
  if (hostname == "localhost") return true;
  // An IPv6 zone ("::1%eth0") makes no loopback address.
  if (hostname.find('%') != std::string::npos) return false;
  auto addr = netguard::Addr::Parse(hostname);
  if (!addr) return false;
  const netguard::Addr a = addr->Unmap();
  if (a.Is4()) return a.In(netguard::Addr::From4({127, 0, 0, 0}), 8);
  std::array<uint8_t, 16> one{};
  one[15] = 1;
  return a == netguard::Addr::From16(one);
}

// The helpers fix Live by kind: text and secrets are live, numbers and toggles are not. Choices
// are written out in full, and each Default must be among its Options, which is why "svg_provider"
// lists "".
std::vector<Field> makeFields() {
  using K = Kind;
  const auto text = [](std::string_view key, json::Value def = {},
                       std::string (*check)(std::string_view) = nullptr) {
    return Field{.Key = key, .Kind = K::Text, .Live = true, .Default = std::move(def),
                 .Check = check};
  };
  const auto secret = [](std::string_view key) {
    return Field{.Key = key, .Kind = K::Secret, .Live = true};
  };
  // Argument order is min, max, default: (1, 500, 40) allows 1 to 500 and starts at 40.
  const auto number = [](std::string_view key, int min, int max, int def) {
    return Field{.Key = key, .Kind = K::Number, .Live = false, .Min = min, .Max = max,
                 .Default = json::Value(def)};
  };
  const auto toggle = [](std::string_view key) {
    return Field{.Key = key, .Kind = K::Toggle, .Live = false, .Default = json::Value(false)};
  };
  return {
      text("user_name"),
      secret("gemini_api_key"),
      secret("openai_api_key"),
      secret("openrouter_api_key"),
      secret("recraft_api_key"),
      secret("anthropic_api_key"),
      secret("unsplash_access_key"),
      Field{.Key = "image_provider", .Kind = K::Choice, .Live = true,
            .Options = {"gemini", "openai", "openrouter", "codex"}, .Default = "gemini"},
      Field{.Key = "svg_provider", .Kind = K::Choice, .Live = true,
            .Options = {"", "openrouter", "claude", "anthropic", "codex"}, .Default = ""},
      text("image_api_base_url", DefaultImageEndpoint(), checkBaseURL),
      text("openrouter_image_model", "recraft/recraft-v4.1"),
      text("openrouter_vector_model", "recraft/recraft-v4.1-vector"),
      text("vector_api_base_url", {}, checkBaseURL),
      secret("vector_api_key"),
      text("gemini_image_model", "gemini-2.5-flash-image"),
      text("openai_image_model", "gpt-image-1"),
      number("agent_max_steps", 1, 500, 40),
      number("agent_max_tokens", 10000, 50000000, 2000000),
      toggle("disable_web_fonts"),
      toggle("allow_private_fetch"),
      Field{.Key = "renderer", .Kind = K::Choice, .Live = false, .Options = {"chrome", "none"},
            .Default = "chrome"},
      number("generate_concurrency", 1, 16, 2),
      number("generate_max_pending", 1, 100, 8),
      number("max_undo_history", 10, 1000, 50),
  };
}

}  // namespace

// Built once on the first call and const afterwards, so pointers into the table stay valid while
// the program runs.
const std::vector<Field>& Fields() {
  static const std::vector<Field> fields = makeFields();
  return fields;
}

// Null for an unknown key; otherwise a pointer into the shared table, which the caller does not
// own.
const Field* field(std::string_view key) {
  for (const Field& f : Fields()) {
    if (f.Key == key) return &f;
  }
  return nullptr;
}

std::string checkBaseURL(std::string_view text) {
  auto u = parseURL(text);
  // A path appended after a query or fragment would become part of it, so a base URL may have
  // neither.
  if (!u || u->host.empty() || u->hasUser || u->hasQuery || u->hasFragment) {
    return "want a URL such as " + DefaultImageEndpoint();
  }
  if (u->scheme == "https") return "";
  if (u->scheme == "http") {
    if (loopbackHost(u->Hostname())) return "";
    return "use https; plain http is allowed only for localhost";
  }
  return "want an https URL";
}

// A bound of 0 counts as no bound and is left out, so a real limit of 0 would not reach the
// reader. A Default of "" is still written, since only null is skipped.
json::Value FieldInfo::ToJSON() const {
  json::Value out = json::Value::Record();
  out.Set("kind", KindName(Kind));
  out.Set("live", Live);
  if (!Options.empty()) {
    json::Value list = json::Value::Array();
    for (const std::string& o : Options) list.Push(o);
    out.Set("options", std::move(list));
  }
  if (Min != 0) out.Set("min", Min);
  if (Max != 0) out.Set("max", Max);
  if (!Default.IsNull()) out.Set("default", Default);
  return out;
}

// Only "set" is written in every case; an absent member means its string was empty.
json::Value Secret::ToJSON() const {
  json::Value out = json::Value::Record();
  out.Set("set", Set);
  if (!Hint.empty()) out.Set("hint", Hint);
  if (!Source.empty()) out.Set("source", Source);
  if (!Env.empty()) out.Set("env", Env);
  return out;
}

// Record is used where the code fixes the member names, Object where the setting keys become the
// names.
json::Value View::ToJSON() const {
  json::Value secrets = json::Value::Object();
  for (const auto& [key, s] : Secrets) secrets.Set(key, s.ToJSON());
  json::Value fields = json::Value::Object();
  for (const auto& [key, info] : FieldInfos) fields.Set(key, info.ToJSON());
  json::Value restart = json::Value::Array();
  for (const std::string& key : Restart) restart.Push(key);
  json::Value out = json::Value::Record();
  out.Set("path", Path);
  // Null becomes {}, so a reader finds "values" present even with nothing stored.
  out.Set("values", Values.IsNull() ? json::Value::Object() : Values);
  out.Set("secrets", std::move(secrets));
  out.Set("fields", std::move(fields));
  out.Set("restart", std::move(restart));
  if (!Vectorizer.empty()) out.Set("vectorizer", Vectorizer);
  return out;
}

json::Value TestResult::ToJSON() const {
  json::Value out = json::Value::Record();
  out.Set("ok", OK);
  if (Warning) out.Set("warning", true);
  out.Set("message", Message);
  return out;
}

base::Error fieldError(std::string_view key, std::string message) {
  FieldError fe{std::string(key), std::move(message)};
  // Taken before fe is moved from; calling Text() inside the next call could read an emptied
  // object, as argument order is unspecified.
  std::string text = fe.Text();
  return base::Error::WithDetail(std::move(text), std::move(fe));
}

}  // namespace vantle::settings
