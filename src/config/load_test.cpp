/*
 * Checks how the settings are put together from defaults, config.json and the environment, and
 * where the home folder is looked for. The tests that load make a temporary home, write a
 * config.json there if they need one, and pass a made-up environment to LoadFrom or Load, so the
 * variables of the person running them do not matter. Tables tie each JSON key to the Config field
 * it should fill, and the same tables build the files and check the results. The failure tests
 * compare whole error texts, so the wording and the wrapping order are fixed here as well.
 */
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "fsx/testdir.h"

namespace vantle::config {
namespace {

using fsx::TestDir;

// The returned function owns the map, so it can outlive the argument it was made from. A name that
// is not in the map gives an empty text, which means an unset variable and an empty one look the
// same to the loader.
Getenv Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::string {
    auto it = vars.find(std::string(name));
    return it != vars.end() ? it->second : "";
  };
}

// The text fields and their keys in config.json.
struct TextKey {
  const char* key;
  std::string Config::*field;
};
// Used both to write files and to check fields, so a text setting missing here escapes both
// checks. The five web service addresses are left out on purpose: their defaults are not empty,
// which the defaults test below would reject, and they have a test of their own.
const TextKey kTextKeys[] = {
    {"listen", &Config::Listen},
    {"gemini_api_key", &Config::GeminiAPIKey},
    {"openai_api_key", &Config::OpenAIAPIKey},
    {"unsplash_access_key", &Config::UnsplashKey},
    {"recraft_api_key", &Config::RecraftAPIKey},
    {"anthropic_api_key", &Config::AnthropicKey},
    {"svg_model", &Config::SVGModel},
    {"image_provider", &Config::ImageProvider},
    {"svg_provider", &Config::SVGProvider},
    {"openrouter_api_key", &Config::OpenRouterKey},
    {"image_api_base_url", &Config::ImageAPIBaseURL},
    {"openrouter_image_model", &Config::OpenRouterImageModel},
    {"openrouter_vector_model", &Config::OpenRouterVectorModel},
    {"vector_api_base_url", &Config::VectorAPIBaseURL},
    {"vector_api_key", &Config::VectorAPIKey},
    {"gemini_image_model", &Config::GeminiImageModel},
    {"openai_image_model", &Config::OpenAIImageModel},
    {"renderer", &Config::Renderer},
    {"chrome_path", &Config::ChromePath},
    {"codex_path", &Config::CodexPath},
    {"claude_path", &Config::ClaudePath},
    {"cursor_path", &Config::CursorPath},
    {"antigravity_path", &Config::AntigravityPath},
    {"pi_path", &Config::PiPath},
    {"agent_base_url", &Config::AgentBaseURL},
    {"agent_api_key", &Config::AgentAPIKey},
    {"agent_pi_provider", &Config::AgentPiProvider},
    {"agent_model", &Config::AgentModel},
    {"user_name", &Config::UserName},
    {"gemini_api_base_url", &Config::GeminiAPIBaseURL},
    {"openai_api_base_url", &Config::OpenAIAPIBaseURL},
    {"recraft_api_base_url", &Config::RecraftAPIBaseURL},
    {"anthropic_api_base_url", &Config::AnthropicAPIBaseURL},
    {"unsplash_api_base_url", &Config::UnsplashAPIBaseURL},
    {"openverse_api_base_url", &Config::OpenverseAPIBaseURL},
};

// Finds the field through the table, so the environment tests can name settings by key. An unknown
// key marks the test as failed but lets it run on with an empty text.
std::string Field(const Config& c, std::string_view key) {
  for (const TextKey& k : kTextKeys) {
    if (k.key == key) return c.*(k.field);
  }
  ADD_FAILURE() << "no text field for " << key;
  return "";
}

TEST(LoadFrom, DefaultsWithoutASettingsFile) {
  TestDir dir;
  const std::string home = dir / "a/b/home";  // parents are made too
  // The mask belongs to the whole process, so it is put back right after the load. With 022, the
  // requested 0755 stays 0755, and the mode check below does not depend on the mask the tests were
  // started with.
  const mode_t mask = ::umask(022);
  const Config c = LoadFrom(home, Env({})).value();
  ::umask(mask);
  EXPECT_EQ(TestDir::Mode(home), 0755);
  EXPECT_EQ(c.Home, home);
  EXPECT_EQ(c.Listen, "127.0.0.1:9373");
  EXPECT_EQ(c.ImageProvider, "gemini");
  EXPECT_EQ(c.MaxUndoHistory, 50);
  EXPECT_EQ(c.Renderer, "chrome");
  for (const TextKey& k : kTextKeys) {
    const std::string_view key = k.key;
    // These three have defaults that are not empty and were checked above; every other text in the
    // table must start out empty.
    if (key == "listen" || key == "image_provider" || key == "renderer") continue;
    EXPECT_EQ(c.*(k.field), "") << key;
  }
  EXPECT_EQ(c.Token, "");
  EXPECT_EQ(c.TokenFile, "");
  EXPECT_FALSE(c.DisableWebFonts);
  EXPECT_FALSE(c.AllowPrivateFetch);
  EXPECT_FALSE(c.BuiltinAgent);
  EXPECT_EQ(c.GenerateConcurrency, 0);
  EXPECT_EQ(c.GenerateMaxPending, 0);
  EXPECT_EQ(c.AgentMaxSteps, 0);
  EXPECT_EQ(c.AgentMaxTokens, 0);
  EXPECT_TRUE(c.AllowedOrigins.empty());
  EXPECT_TRUE(c.AgentModels.empty());
  // Loading creates only the home folder itself.
  EXPECT_TRUE(dir.Names("a/b/home").empty());
}

TEST(LoadFrom, EveryKeyOfTheFileFillsItsField) {
  TestDir dir;
  std::string file = "{";
  // Each value is made from its own key, such as "svg_model-value" for svg_model, so a key wired
  // to the wrong field shows up in the comparison. The comma after each pair is needed because
  // more members follow.
  for (const TextKey& k : kTextKeys) file += fmt::format("\"{}\": \"{}-value\",", k.key, k.key);
  file += R"("max_undo_history": 7, "generate_concurrency": 3, "generate_max_pending": 9,
    "agent_max_steps": 11, "agent_max_tokens": 4096, "disable_web_fonts": true,
    "allow_private_fetch": true, "builtin_agent": true,
    "allowed_origins": ["http://a.test", "http://b.test"], "agent_models": ["m1", null, "m3"]})";
  TestDir::Write(dir / "config.json", file);

  const Config c = LoadFrom(dir.Path(), Env({})).value();
  for (const TextKey& k : kTextKeys) EXPECT_EQ(c.*(k.field), std::string(k.key) + "-value");
  EXPECT_EQ(c.MaxUndoHistory, 7);
  EXPECT_EQ(c.GenerateConcurrency, 3);
  EXPECT_EQ(c.GenerateMaxPending, 9);
  EXPECT_EQ(c.AgentMaxSteps, 11);
  EXPECT_EQ(c.AgentMaxTokens, 4096);
  EXPECT_TRUE(c.DisableWebFonts);
  EXPECT_TRUE(c.AllowPrivateFetch);
  EXPECT_TRUE(c.BuiltinAgent);
  EXPECT_EQ(c.AllowedOrigins, (std::vector<std::string>{"http://a.test", "http://b.test"}));
  // A null item becomes an empty text instead of being dropped, so "m3" keeps its place as the
  // third entry.
  EXPECT_EQ(c.AgentModels, (std::vector<std::string>{"m1", "", "m3"}));
}

TEST(LoadFrom, FileValuesThatNeedCare) {
  TestDir dir;
  TestDir::Write(dir / "config.json", R"({
    "image_provider": "", "max_undo_history": -3, "renderer": "", "listen": "",
    "User_Name": "Ada", "svg_model": null, "mystery": {"deep": [1]},
    "token": "from-file", "home": "/elsewhere", "token_file": "/nope"
  })");
  const Config c = LoadFrom(dir.Path(), Env({})).value();
  EXPECT_EQ(c.ImageProvider, "gemini");  // emptied defaults come back
  // The file says -3; the loader puts 50 back for anything at or below zero, not just for zero.
  EXPECT_EQ(c.MaxUndoHistory, 50);
  EXPECT_EQ(c.Renderer, "chrome");
  EXPECT_EQ(c.Listen, "");          // but an empty listen address stays empty
  EXPECT_EQ(c.UserName, "Ada");     // keys match in any letter case
  EXPECT_EQ(c.SVGModel, "");        // null leaves the field alone
  EXPECT_EQ(c.Token, "");           // never read from the file
  // The file names another home, but the folder passed to LoadFrom stays.
  EXPECT_EQ(c.Home, dir.Path());
  // Were token_file alone taken from the file, the loader would go on to read a token from /nope.
  EXPECT_EQ(c.TokenFile, "");

  // A settings file that cannot be read is no failure: the defaults apply.
  TestDir other;
  // A folder under the file's name makes the read fail even for root, whom permission bits would
  // not stop.
  ASSERT_TRUE(std::filesystem::create_directory(other / "config.json"));
  const Config d = LoadFrom(other.Path(), Env({{"VANTLE_RENDERER", "none"}})).value();
  EXPECT_EQ(d.Listen, "127.0.0.1:9373");
  // The environment is applied whether or not a settings file was read.
  EXPECT_EQ(d.Renderer, "none");
}

TEST(LoadFrom, ServiceAddressesDefaultToThePublicServices) {
  struct Key {
    const char* key;
    std::string Config::*field;
    std::string_view byDefault;
  };
  const Key keys[] = {
      {"web_fonts_css_url", &Config::WebFontsCSSURL, "https://fonts.googleapis.com/css2"},
      {"web_fonts_origin", &Config::WebFontsOrigin, "https://fonts.googleapis.com"},
      {"web_fonts_files_origin", &Config::WebFontsFilesOrigin, "https://fonts.gstatic.com"},
      {"headless_shell_versions_url", &Config::HeadlessShellVersionsURL,
       "https://googlechromelabs.github.io/chrome-for-testing/"
       "last-known-good-versions-with-downloads.json"},
      {"tailwind_script_url", &Config::TailwindScriptURL,
       "https://cdn.jsdelivr.net/npm/@tailwindcss/browser@4"},
  };
  TestDir none;
  const Config d = LoadFrom(none.Path(), Env({})).value();
  // With no settings file, all five must hold their public addresses.
  for (const Key& k : keys) EXPECT_EQ(d.*(k.field), k.byDefault) << k.key;

  TestDir set;
  // Four addresses are replaced and one is emptied, which shows that each falls back by itself and
  // does not disturb the others.
  TestDir::Write(set / "config.json",
                 R"({"web_fonts_css_url": "http://127.0.0.1:1/css2", "web_fonts_origin": "",
                     "web_fonts_files_origin": "http://127.0.0.1:2",
                     "headless_shell_versions_url": "http://127.0.0.1:3/list.json",
                     "tailwind_script_url": "http://127.0.0.1:4/tw.js"})");
  const Config c = LoadFrom(set.Path(), Env({})).value();
  EXPECT_EQ(c.WebFontsCSSURL, "http://127.0.0.1:1/css2");
  EXPECT_EQ(c.WebFontsOrigin, "https://fonts.googleapis.com");  // emptied: the default again
  EXPECT_EQ(c.WebFontsFilesOrigin, "http://127.0.0.1:2");
  EXPECT_EQ(c.HeadlessShellVersionsURL, "http://127.0.0.1:3/list.json");
  EXPECT_EQ(c.TailwindScriptURL, "http://127.0.0.1:4/tw.js");
}

TEST(LoadFrom, Failures) {
  // The first case fails in the parser and the others in Decode, yet all carry the same prefix
  // because LoadFrom wraps both. For 1.5 and 3000000000 the message quotes the number: the kind is
  // right, but one has a fraction and the other is above 2147483647, the largest 32-bit int. For
  // lists, the type named is "[]string" when the value is no list, and "string" when one item is
  // wrong.
  const std::pair<const char*, const char*> cases[] = {
      {"{", "parse config.json: unexpected end of JSON input"},
      {"[1]", "parse config.json: json: cannot unmarshal array into the settings object"},
      {R"({"listen": 9373})",
       "parse config.json: json: cannot unmarshal number into field listen of type string"},
      {R"({"max_undo_history": 1.5})",
       "parse config.json: json: cannot unmarshal number 1.5 into field max_undo_history of "
       "type int"},
      {R"({"agent_max_tokens": 3000000000})",
       "parse config.json: json: cannot unmarshal number 3000000000 into field agent_max_tokens "
       "of type int"},
      {R"({"builtin_agent": "yes"})",
       "parse config.json: json: cannot unmarshal string into field builtin_agent of type bool"},
      {R"({"allowed_origins": "http://a.test"})",
       "parse config.json: json: cannot unmarshal string into field allowed_origins of type "
       "[]string"},
      {R"({"agent_models": ["a", 2]})",
       "parse config.json: json: cannot unmarshal number into field agent_models of type string"},
  };
  for (const auto& [file, want] : cases) {
    // A new folder for each case, so no settings file is carried over to the next.
    TestDir dir;
    TestDir::Write(dir / "config.json", file);
    const auto c = LoadFrom(dir.Path(), Env({}));
    ASSERT_FALSE(c.has_value()) << file;
    EXPECT_EQ(c.error().Text(), want);
  }

  TestDir dir;
  // A plain file where a parent folder is needed makes the creation fail for root too. The inner
  // message names that file, while the outer one names the home that was asked for.
  TestDir::Write(dir / "file", "x");
  const auto c = LoadFrom(dir / "file/home", Env({}));
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().Text(),
            "create home " + (dir / "file/home") + ": mkdir " + (dir / "file") +
                ": not a directory");
}

TEST(LoadFrom, EnvironmentOverridesTheFile) {
  struct Case {
    const char* var;
    const char* key;
  };
  // VANTLE_TOKEN and VANTLE_TOKEN_FILE are absent because they have no key in config.json, so
  // there is no file value to override. The AccessToken test covers them.
  const Case cases[] = {
      {"VANTLE_LISTEN", "listen"},
      {"GEMINI_API_KEY", "gemini_api_key"},
      {"GOOGLE_API_KEY", "gemini_api_key"},
      {"OPENAI_API_KEY", "openai_api_key"},
      {"UNSPLASH_ACCESS_KEY", "unsplash_access_key"},
      {"RECRAFT_API_KEY", "recraft_api_key"},
      {"OPENROUTER_API_KEY", "openrouter_api_key"},
      {"ANTHROPIC_API_KEY", "anthropic_api_key"},
      {"VANTLE_RENDERER", "renderer"},
      {"VANTLE_CHROME", "chrome_path"},
  };
  TestDir dir;
  std::string file = "{";
  // Two variables lead to gemini_api_key, so that key is written twice. Both times it holds
  // "file", so it makes no difference which one is kept.
  for (const Case& c : cases) file += fmt::format("\"{}\": \"file\",", c.key);
  // Turns the comma after the last pair into the closing brace.
  file.back() = '}';
  TestDir::Write(dir / "config.json", file);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.var);
    // Set: replaces the file's value, without the white space around it.
    const Config set = LoadFrom(dir.Path(), Env({{c.var, " \tenv\n"}})).value();
    EXPECT_EQ(Field(set, c.key), "env");
    // Blank: as if unset.
    const Config blank = LoadFrom(dir.Path(), Env({{c.var, " \t\r\n"}})).value();
    EXPECT_EQ(Field(blank, c.key), "file");
  }
  // Variables of other settings change nothing else.
  const Config c = LoadFrom(dir.Path(), Env({{"OPENAI_API_KEY", "o"}})).value();
  // The file gave every listed key the value "file", so a variable that reached a wrong field
  // would show here.
  EXPECT_EQ(c.GeminiAPIKey, "file");
  EXPECT_EQ(c.Listen, "file");
}

TEST(LoadFrom, TheLaterVariableOfAKeyWins) {
  TestDir dir;
  const Config both =
      LoadFrom(dir.Path(), Env({{"GEMINI_API_KEY", "gemini"}, {"GOOGLE_API_KEY", "google"}}))
          .value();
  // Both variables write to the same field in the order of the loader's table, so GOOGLE_API_KEY
  // overwrites what GEMINI_API_KEY put there.
  EXPECT_EQ(both.GeminiAPIKey, "google");
  const Config blankGoogle =
      LoadFrom(dir.Path(), Env({{"GEMINI_API_KEY", "gemini"}, {"GOOGLE_API_KEY", "  "}})).value();
  // A blank variable is skipped, not stored, so it cannot wipe out the value set by an earlier
  // one.
  EXPECT_EQ(blankGoogle.GeminiAPIKey, "gemini");

  // The table that names a key's source agrees with the loader: of all its variables set at
  // once, the last one listed is the value loaded.
  for (const SecretVar& s : SecretEnv) {
    std::map<std::string, std::string> vars;
    // Each variable holds its own name, as in "from-OPENAI_API_KEY", so the loaded text tells
    // which one won.
    for (std::string_view v : s.vars) vars[std::string(v)] = "from-" + std::string(v);
    const Config c = LoadFrom(dir.Path(), Env(vars)).value();
    // Calls back() on the list, so each entry of SecretEnv needs at least one variable. Its key
    // must also be in kTextKeys, or Field reports a failure.
    EXPECT_EQ(Field(c, s.key), "from-" + std::string(s.vars.back())) << s.key;
  }
}

TEST(LoadFrom, EnvironmentCanOnlySwitchOn) {
  TestDir off;
  TestDir on;
  TestDir::Write(on / "config.json", R"({"allow_private_fetch": true, "disable_web_fonts": true})");
  // The value is trimmed and must then be exactly "1", or "true" in any letter case. Anything
  // else, "yes" and "11" included, counts as not given and is no error.
  const std::pair<const char*, bool> values[] = {
      {"1", true},  {"true", true},  {"TRUE", true},  {" 1 ", true},   {"\ttRuE\n", true},
      {"0", false}, {"false", false}, {"yes", false}, {"", false},     {"11", false},
  };
  for (const auto& [value, turnsOn] : values) {
    SCOPED_TRACE(value);
    const auto env =
        Env({{"VANTLE_ALLOW_PRIVATE_FETCH", value}, {"VANTLE_DISABLE_WEB_FONTS", value}});
    const Config a = LoadFrom(off.Path(), env).value();
    EXPECT_EQ(a.AllowPrivateFetch, turnsOn);
    EXPECT_EQ(a.DisableWebFonts, turnsOn);
    // This file has both switches on, so "0" and "false" here prove that the environment cannot
    // turn a setting off again.
    const Config b = LoadFrom(on.Path(), env).value();
    EXPECT_TRUE(b.AllowPrivateFetch);
    EXPECT_TRUE(b.DisableWebFonts);
  }
  // Each variable switches its own setting only.
  const Config one = LoadFrom(off.Path(), Env({{"VANTLE_DISABLE_WEB_FONTS", "1"}})).value();
  EXPECT_TRUE(one.DisableWebFonts);
  EXPECT_FALSE(one.AllowPrivateFetch);
}

TEST(LoadFrom, AccessToken) {
  TestDir dir;
  // This path is never created, so any attempt to read it makes the load fail. That is how the
  // first load below shows that the token file was skipped.
  const std::string missing = dir / "missing.token";

  // The variable wins and the file is not even read.
  const Config byVar =
      LoadFrom(dir.Path(), Env({{"VANTLE_TOKEN", "t0k"}, {"VANTLE_TOKEN_FILE", missing}}))
          .value();
  EXPECT_EQ(byVar.Token, "t0k");
  // The path is still recorded, though the token came from the variable.
  EXPECT_EQ(byVar.TokenFile, missing);

  // Unlike a missing config.json, a token file that was named but cannot be read fails the whole
  // load instead of leaving the token empty.
  const auto failed = LoadFrom(dir.Path(), Env({{"VANTLE_TOKEN_FILE", missing}}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Text(),
            "read token file: open " + missing + ": no such file or directory");

  // The file's contents without the white space around them.
  for (const char* contents : {"abc123\n", " \tabc123 \r\n", "abc123"}) {
    TestDir::Write(dir / "daemon.token", contents);
    // The blank VANTLE_TOKEN counts as unset; otherwise its spaces would pass for a token and the
    // file would be ignored.
    const Config c = LoadFrom(dir.Path(), Env({{"VANTLE_TOKEN_FILE", dir / "daemon.token"},
                                               {"VANTLE_TOKEN", "   "}}))
                         .value();
    EXPECT_EQ(c.Token, "abc123") << contents;
  }
}

TEST(Load, FindsTheHomeFolder) {
  TestDir dir;
  // Both variables are set, so this also shows that VANTLE_HOME goes first and is used as it is,
  // without ".vantle" added.
  const Config byVar = Load(Env({{"VANTLE_HOME", dir / "custom"}, {"HOME", dir / "user"}})).value();
  EXPECT_EQ(byVar.Home, dir / "custom");

  // A VANTLE_HOME of nothing but spaces falls through to HOME, where ".vantle" is added.
  const Config byHome = Load(Env({{"VANTLE_HOME", "  "}, {"HOME", dir / "user"}})).value();
  EXPECT_EQ(byHome.Home, dir / "user/.vantle");
  // Both loads worked below the same folder: "custom" comes from the first and "user" from the
  // second. The first load left no "user" behind, or a stray entry would be listed here.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"custom", "user"}));
  EXPECT_EQ(dir.Names("user"), std::vector<std::string>{".vantle"});

  // Without either variable there is no folder to fall back on, so Load fails before it creates
  // anything.
  const auto none = Load(Env({}));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Text(), "resolve home dir: $HOME is not defined");
}

TEST(Config, FoldersBelowTheHome) {
  Config c;
  // The slash at the end must not be doubled in the joined paths.
  c.Home = "/srv/vantle/";
  EXPECT_EQ(c.DocumentsDir(), "/srv/vantle/documents");
  EXPECT_EQ(c.BackupDir(), "/srv/vantle/backup");
  EXPECT_EQ(c.SkillsDir(), "/srv/vantle/skills");
  EXPECT_EQ(Path("/srv/vantle/"), "/srv/vantle/config.json");
  // A relative home stays relative; Path does not turn it into an absolute one.
  EXPECT_EQ(Path("rel"), "rel/config.json");
}

}  // namespace
}  // namespace vantle::config
