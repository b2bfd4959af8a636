#include <string>
#include <string_view>

#include "base/strings.h"
#include "config/config.h"
#include "config/decode.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/path.h"
#include "json/parse.h"

namespace vantle::config {
namespace {

struct EnvField {
  std::string_view var;
  std::string Config::*field;
};

// Variables that replace one setting whatever the file says. Of two variables for one field
// the later wins, which must agree with the order of SecretEnv.
const EnvField kEnvFields[] = {
    {"VANTLE_LISTEN", &Config::Listen},
    {"GEMINI_API_KEY", &Config::GeminiAPIKey},
    {"GOOGLE_API_KEY", &Config::GeminiAPIKey},
    {"OPENAI_API_KEY", &Config::OpenAIAPIKey},
    {"UNSPLASH_ACCESS_KEY", &Config::UnsplashKey},
    {"RECRAFT_API_KEY", &Config::RecraftAPIKey},
    {"OPENROUTER_API_KEY", &Config::OpenRouterKey},
    {"ANTHROPIC_API_KEY", &Config::AnthropicKey},
    {"VANTLE_RENDERER", &Config::Renderer},
    {"VANTLE_CHROME", &Config::ChromePath},
    {"VANTLE_TOKEN", &Config::Token},
    {"VANTLE_TOKEN_FILE", &Config::TokenFile},
};

// A variable counts only when it holds more than white space, and then without the white
// space around it.
void ApplyEnv(Config& c, const Getenv& env) {
  for (const EnvField& e : kEnvFields) {
    const std::string raw = env(e.var);
    const std::string_view v = base::TrimSpace(raw);
    if (!v.empty()) c.*(e.field) = std::string(v);
  }
}

// The switches that the environment can turn on but never off.
bool SwitchedOn(const Getenv& env, std::string_view var) {
  const std::string raw = env(var);
  const std::string_view v = base::TrimSpace(raw);
  return v == "1" || base::EqualFold(v, "true");
}

}  // namespace

base::Result<Config> LoadFrom(std::string_view home, const Getenv& env) {
  if (auto made = fsx::MkdirAll(home, 0755); !made) {
    return base::Fail(base::Wrapf(made.error(), "create home {}", home));
  }

  Config c;
  c.Home = std::string(home);

  // A settings file that cannot be read (missing, a folder, no permission) leaves the
  // defaults; one that can be read must be valid.
  if (auto data = fsx::ReadFile(Path(home))) {
    auto doc = json::Parse(*data);
    if (!doc) return base::Fail(base::Wrap("parse config.json", doc.error()));
    TRY_WRAP("parse config.json", Decode(*doc, c));
  }

  ApplyEnv(c, env);

  if (c.Token.empty() && !c.TokenFile.empty()) {
    auto token = fsx::ReadFile(c.TokenFile);
    if (!token) return base::Fail(base::Wrap("read token file", token.error()));
    c.Token = std::string(base::TrimSpace(*token));
  }

  if (SwitchedOn(env, "VANTLE_ALLOW_PRIVATE_FETCH")) c.AllowPrivateFetch = true;
  if (SwitchedOn(env, "VANTLE_DISABLE_WEB_FONTS")) c.DisableWebFonts = true;

  // Settings that must never be empty get their defaults back. The listen address is not one
  // of them: an empty one is the user's choice.
  if (c.ImageProvider.empty()) c.ImageProvider = "gemini";
  if (c.MaxUndoHistory <= 0) c.MaxUndoHistory = 50;
  if (c.Renderer.empty()) c.Renderer = "chrome";
  if (c.WebFontsCSSURL.empty()) c.WebFontsCSSURL = kWebFontsCSSURL;
  if (c.WebFontsOrigin.empty()) c.WebFontsOrigin = kWebFontsOrigin;
  if (c.WebFontsFilesOrigin.empty()) c.WebFontsFilesOrigin = kWebFontsFilesOrigin;
  if (c.HeadlessShellVersionsURL.empty()) c.HeadlessShellVersionsURL = kHeadlessShellVersionsURL;
  if (c.TailwindScriptURL.empty()) c.TailwindScriptURL = kTailwindScriptURL;
  return c;
}

base::Result<Config> Load(const Getenv& env) {
  std::string home = env("VANTLE_HOME");
  if (base::TrimSpace(home).empty()) {
    const std::string user = env("HOME");
    if (user.empty()) {
      return base::Fail(base::Wrap("resolve home dir", base::Error("$HOME is not defined")));
    }
    home = fsx::Join({user, ".vantle"});
  }
  return LoadFrom(home, env);
}

}  // namespace vantle::config
