// The settings service: the view of config.json and validated, atomic changes to it.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/strings.h"
#include "config/decode.h"
#include "json/parse.h"
#include "json/write.h"
#include "settings/settings.h"
#include "settings/url.h"
#include "trace/find.h"

namespace vantle::settings {
namespace {

// Key tests get one cheap answer from a service; 15 seconds is plenty and bounds a stuck one.
constexpr auto kTestTimeout = std::chrono::seconds(15);
// Longer texts are no setting anyone types.
constexpr size_t kMaxText = 2048;

// The text a value is compared by for "restart"; an absent value has a form of its own.
std::string textForm(const json::Value* v) {
  if (v == nullptr) return std::string("\0absent", 7);
  return json::Write(*v).value_or("?");
}

// The last four characters of s (whole UTF-8 sequences), when s has at least twelve.
std::string hintOf(std::string_view s) {
  size_t chars = 0;
  for (char c : s) chars += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  if (chars < 12) return "";
  size_t start = s.size();
  for (int n = 0; n < 4 && start > 0;) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xc0) != 0x80) ++n;
  }
  return std::string(s.substr(start));
}

// A JSON integer as written: an optional minus and digits, no fraction, no exponent.
bool integerText(std::string_view s) {
  if (s.starts_with('-')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string joinOptions(const std::vector<std::string_view>& options) {
  std::string out;
  for (size_t i = 0; i < options.size(); ++i) {
    if (i > 0) out += ", ";
    out += options[i];
  }
  return out;
}

// The host an endpoint value points at, for telling whether it moved: an empty value stands
// for the field's default, the host keeps its port and is compared in lower case, and a value
// that is no URL is compared whole.
std::string endpointHost(const Field& f, std::string value) {
  if (value.empty()) value = f.Default.AsString();
  auto u = parseURL(value);
  if (!u) return value;
  return base::AsciiToLower(u->host);
}

std::string textValue(const json::Value& values, std::string_view key) {
  const json::Value* v = values.Find(key);
  return v != nullptr ? v->AsString() : "";
}

// Loopback endpoints are valid settings, so private addresses are allowed. A redirect is
// answered as it is: the key headers would travel with it to whatever host it names.
netguard::ClientOptions testerOptions() {
  netguard::ClientOptions o;
  o.timeout = kTestTimeout;
  o.allow_private = true;
  o.follow_redirects = false;
  return o;
}

}  // namespace

json::Value values(const config::Config& cfg) { return config::Encode(cfg); }

Service::Service(std::string home, ApplyFunc apply, config::Getenv getenv, json::Value boot)
    : home_(std::move(home)),
      apply_(std::move(apply)),
      getenv_(std::move(getenv)),
      tester_(testerOptions()),
      boot_(std::move(boot)) {}

base::Result<std::unique_ptr<Service>> Service::New(std::string home, ApplyFunc apply,
                                                    config::Getenv getenv) {
  auto cfg = config::LoadFrom(home, getenv);
  if (!cfg) return base::Fail(base::Wrap("load settings", cfg.error()));
  json::Value boot = values(*cfg);
  return std::unique_ptr<Service>(
      new Service(std::move(home), std::move(apply), std::move(getenv), std::move(boot)));
}

base::Result<config::Config> Service::load() const {
  auto cfg = config::LoadFrom(home_, getenv_);
  if (!cfg) return base::Fail(base::Wrap("load settings", cfg.error()));
  return cfg;
}

base::Result<View> Service::View() const {
  std::lock_guard lock(mu_);
  return view();
}

std::string Service::envFor(std::string_view key) const {
  std::string name;
  for (const config::SecretVar& s : config::SecretEnv) {
    if (s.key != key) continue;
    for (std::string_view var : s.vars) {
      if (!base::TrimSpace(getenv_(var)).empty()) name = std::string(var);
    }
  }
  return name;
}

Secret Service::secret(std::string_view key, std::string_view value) const {
  Secret s;
  s.Set = !value.empty();
  s.Env = envFor(key);
  if (!s.Env.empty()) {
    s.Source = "env";
  } else if (s.Set) {
    s.Source = "config";
  }
  s.Hint = hintOf(value);
  return s;
}

base::Result<View> Service::view() const {
  const config::Config cfg = TRY(load());
  const json::Value current = values(cfg);
  settings::View v;
  v.Path = config::Path(home_);
  v.Values = json::Value::Object();
  for (const Field& f : Fields()) {
    FieldInfo info{.Kind = f.Kind, .Live = f.Live, .Min = f.Min, .Max = f.Max,
                   .Default = f.Default};
    for (std::string_view o : f.Options) info.Options.emplace_back(o);
    v.FieldInfos.emplace(std::string(f.Key), std::move(info));

    const json::Value* now = current.Find(f.Key);
    if (f.Kind == Kind::Secret) {
      v.Secrets.emplace(std::string(f.Key), secret(f.Key, now ? now->AsString() : ""));
      continue;
    }
    v.Values.Set(f.Key, now ? *now : json::Value());
    if (!f.Live && textForm(now) != textForm(boot_.Find(f.Key))) {
      v.Restart.emplace_back(f.Key);
    }
  }
  if (auto tracer = trace::Find()) v.Vectorizer = tracer->Name;
  return v;
}

base::Result<json::Value> Service::parse(const Field& f, std::string_view raw) const {
  raw = base::TrimSpace(raw);
  auto parsed = json::Parse(raw);
  if (parsed && parsed->IsNull()) return json::Value();  // removes the key, for every kind
  const auto refuse = [&](std::string message) {
    return base::Fail(fieldError(f.Key, std::move(message)));
  };

  switch (f.Kind) {
    case Kind::Number: {
      int64_t n = 0;
      if (!parsed || !parsed->IsNumber() || !integerText(raw)) return refuse("want a whole number");
      auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), n);
      if (ec != std::errc() || end != raw.data() + raw.size()) {
        return refuse("want a whole number");
      }
      if (n < f.Min || n > f.Max) return refuse(fmt::format("want {} to {}", f.Min, f.Max));
      return json::Value(static_cast<double>(n));
    }
    case Kind::Toggle:
      if (!parsed || !parsed->IsBool()) return refuse("want true or false");
      return parsed->AsBool() ? json::Value(true) : json::Value();
    default:
      break;
  }

  if (!parsed || !parsed->IsString()) return refuse("want a string");
  const std::string text(base::TrimSpace(parsed->AsString()));
  switch (f.Kind) {
    case Kind::Text:
      if (text.size() > kMaxText) return refuse("too long");
      if (!text.empty() && f.Check != nullptr) {
        if (std::string msg = f.Check(text); !msg.empty()) return refuse(std::move(msg));
      }
      break;
    case Kind::Choice: {
      bool listed = false;
      for (std::string_view o : f.Options) listed = listed || o == text;
      if (!listed && !(text.empty() && !f.Default.IsNull())) {
        return refuse("want one of " + joinOptions(f.Options));
      }
      break;
    }
    case Kind::Secret:
      if (std::string var = envFor(f.Key); !var.empty()) {
        return refuse("set by the " + var + " environment variable; change it there");
      }
      if (text.find_first_of(" \t\r\n") != std::string::npos) {
        return refuse("an API key has no spaces");
      }
      break;
    default:
      break;
  }
  if (text.empty()) return json::Value();
  return json::Value(text);
}

base::Status Service::dropMovedKeys(json::Value& changes) const {
  const config::Config cfg = TRY(load());
  const json::Value current = values(cfg);
  for (const EndpointKey& ek : endpointKeys) {
    const json::Value* next = changes.Find(ek.endpoint);
    if (next == nullptr) continue;
    const Field& f = *field(ek.endpoint);
    if (endpointHost(f, next->AsString()) == endpointHost(f, textValue(current, ek.endpoint))) {
      continue;
    }
    if (changes.Has(ek.key)) continue;  // a key for the new endpoint comes with it
    if (std::string var = envFor(ek.key); !var.empty()) {
      return base::Fail(fieldError(ek.endpoint, "the key for this endpoint comes from " + var +
                                                    "; change the endpoint where it is set"));
    }
    std::vector<std::string_view> drop = {ek.key};
    // With no vector endpoint of its own, the vector service sends its key to the image
    // endpoint, so that key was meant for the old host too.
    if (ek.endpoint == "image_api_base_url" && !changes.Has("vector_api_key")) {
      auto vec = parseURL(textValue(current, "vector_api_base_url"));
      if (!vec || vec->host.empty()) drop.push_back("vector_api_key");
    }
    for (std::string_view key : drop) {
      if (!textValue(current, key).empty()) changes.Set(key, json::Value());
    }
  }
  return base::Ok();
}

base::Result<View> Service::Update(const Patch& patch) {
  std::lock_guard lock(mu_);
  json::Value changes = json::Value::Object();
  for (const auto& [key, raw] : patch) {
    const Field* f = field(key);
    if (f == nullptr) return base::Fail(fieldError(key, "not a setting"));
    changes.Set(key, TRY(parse(*f, raw)));
  }
  TRY(dropMovedKeys(changes));
  if (changes.Size() == 0) return view();

  if (auto saved = config::Update(home_, changes); !saved) {
    return base::Fail(base::Wrap("save settings", saved.error()));
  }
  auto reloaded = config::LoadFrom(home_, getenv_);
  if (!reloaded) return base::Fail(base::Wrap("reload settings", reloaded.error()));
  if (apply_) apply_(*reloaded);
  return view();
}

}  // namespace vantle::settings
