/*
 * Drives the settings service against a real temporary home folder and checks what comes out at
 * three ends: the view as JSON, the bytes of config.json, and the records handed to the apply
 * callback. Key variables come from a map in the fixture, so a test decides which keys the
 * environment supplies. Most comparisons are of exact text, so a changed message, key order or
 * omitted member shows up as a failure. The service remembers the values it loaded at construction
 * for its restart list, so a test's starting file has to exist before the service does.
 */
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/scoped_env.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "json/write.h"
#include "settings/settings.h"

namespace vantle::settings {
namespace {

using fsx::TestDir;

// A home folder with its own environment and a service over them; the apply callback records
// every record it receives.
struct Fixture {
  TestDir home;
  // Looked up through the callback at the moment the service asks, so the map stands in for the
  // process environment during loads and key source checks alike.
  std::map<std::string, std::string> env;
  std::vector<config::Config> applied;
  // Declared last and so destroyed first: the service's callbacks reach env and applied through
  // the fixture's address.
  std::unique_ptr<Service> svc;

  // Both callbacks capture this, so a fixture has to stay where it was built; moving one would
  // leave its service pointing at the old object.
  explicit Fixture(std::string_view file = "", std::map<std::string, std::string> vars = {})
      : env(std::move(vars)) {
    // Empty text means no config.json at all, not an empty file; some tests go on to check that
    // the file still does not exist.
    if (!file.empty()) TestDir::Write(path(), file);
    // The file has to be in place by now, because New loads it and keeps the values as the
    // baseline for "restart".
    auto made = Service::New(
        home.Path(), [this](const config::Config& c) { applied.push_back(c); },
        [this](std::string_view name) {
          // An unset name answers with an empty string, which envFor treats the same as a blank
          // variable.
          auto it = env.find(std::string(name));
          return it == env.end() ? std::string() : it->second;
        });
    // The streamed operand is evaluated only when the expectation fails, so error() is not touched
    // on a good result.
    EXPECT_TRUE(made) << made.error().Text();
    if (made) svc = std::move(*made);
  }
  std::string path() const { return home / "config.json"; }
  std::string file() const { return TestDir::Read(path()); }

  // Goes through ToJSON, so the tests see the names and omissions the screen gets and not the C++
  // members. A failed view is reported here and yields a null value.
  json::Value view() {
    auto v = svc->View();
    EXPECT_TRUE(v) << v.error().Text();
    return v ? v->ToJSON() : json::Value();
  }
  base::Result<View> update(const Patch& p) { return svc->Update(p); }
  // The fields of a refused patch: key and message.
  std::pair<std::string, std::string> refusal(const Patch& p) {
    // The three outcomes stay distinguishable: an accepted patch and an error of another type
    // return marker texts in parentheses, which match no expected key.
    auto r = svc->Update(p);
    if (r) return {"(accepted)", ""};
    const FieldError* fe = base::As<FieldError>(r.error());
    if (fe == nullptr) return {"(not a field error)", r.error().Text()};
    // The whole error text must be the key and message, with nothing wrapped around it; Update
    // passes a parse refusal on without adding a prefix.
    EXPECT_EQ(r.error().Text(), fe->Key + ": " + fe->Message);
    return {fe->Key, fe->Message};
  }
};

// Compact JSON with keys in sorted order, which is what lets whole objects be compared as
// literals.
std::string text(const json::Value& v) { return json::Write(v).value(); }

TEST(SettingsView, OverTheDefaults) {
  Fixture f;
  const json::Value v = f.view();
  EXPECT_EQ(v.Get("path").AsString(), f.path());
  // Without a file, three fields still have a value because the loaded record carries their
  // defaults: image_provider, max_undo_history and renderer. The others read null, and their
  // defaults appear under "fields" instead.
  EXPECT_EQ(text(v.Get("values")),
            R"({"agent_max_steps":null,"agent_max_tokens":null,"allow_private_fetch":null,)"
            R"("disable_web_fonts":null,"gemini_image_model":null,"generate_concurrency":null,)"
            R"("generate_max_pending":null,"image_api_base_url":null,"image_provider":"gemini",)"
            R"("max_undo_history":50,"openai_image_model":null,"openrouter_image_model":null,)"
            R"("openrouter_vector_model":null,"renderer":"chrome","svg_provider":null,)"
            R"("user_name":null,"vector_api_base_url":null})");
  const json::Value secrets = v.Get("secrets");
  // These seven keys and the seventeen values above make up the 24 rows of the field table; view()
  // puts a secret here and skips adding it to the values.
  EXPECT_EQ(secrets.Keys(),
            (std::vector<std::string>{"anthropic_api_key", "gemini_api_key", "openai_api_key",
                                      "openrouter_api_key", "recraft_api_key",
                                      "unsplash_access_key", "vector_api_key"}));
  // With no key set, the hint, source and variable are all empty and are left out of the JSON.
  for (const auto& [key, s] : secrets.Members()) EXPECT_EQ(text(s), R"({"set":false})") << key;
  EXPECT_EQ(text(v.Get("restart")), "[]");
  EXPECT_EQ(f.file(), "") << "a view writes nothing";
}

TEST(SettingsView, FieldsDescribeEveryRow) {
  Fixture f;
  const json::Value fields = f.view().Get("fields");
  EXPECT_EQ(fields.Size(), 24u);
  // The field descriptions go into a map, where a repeated key is inserted once. Comparing with
  // the table's own size therefore also catches two rows with the same key.
  EXPECT_EQ(fields.Size(), Fields().size());
  // A default that is empty or false is still a default and is written, as for svg_provider and
  // disable_web_fonts. Only a null default is left out, as for vector_api_base_url, and bounds of
  // zero are left out too.
  const std::pair<const char*, const char*> rows[] = {
      {"user_name", R"({"kind":"text","live":true})"},
      {"gemini_api_key", R"({"kind":"secret","live":true})"},
      {"image_provider",
       R"({"kind":"choice","live":true,"options":["gemini","openai","openrouter","codex"],)"
       R"("default":"gemini"})"},
      {"svg_provider",
       R"({"kind":"choice","live":true,"options":["","openrouter","claude","anthropic","codex"],)"
       R"("default":""})"},
      {"image_api_base_url",
       R"({"kind":"text","live":true,"default":"https://openrouter.ai/api/v1"})"},
      {"openrouter_vector_model",
       R"({"kind":"text","live":true,"default":"recraft/recraft-v4.1-vector"})"},
      {"vector_api_base_url", R"({"kind":"text","live":true})"},
      {"agent_max_steps", R"({"kind":"number","live":false,"min":1,"max":500,"default":40})"},
      {"agent_max_tokens",
       R"({"kind":"number","live":false,"min":10000,"max":50000000,"default":2000000})"},
      {"disable_web_fonts", R"({"kind":"toggle","live":false,"default":false})"},
      {"renderer",
       R"({"kind":"choice","live":false,"options":["chrome","none"],"default":"chrome"})"},
      {"max_undo_history", R"({"kind":"number","live":false,"min":10,"max":1000,"default":50})"},
  };
  for (const auto& [key, want] : rows) EXPECT_EQ(text(fields.Get(key)), want) << key;
}

TEST(SettingsView, ValuesAndSecretsFromTheFileAndTheEnvironment) {
  const std::string configKey = "sk-config-key-ABCD";    // 18 characters
  const std::string shortKey = "short-key11";            // 11 characters
  const std::string geminiVar = "gemini-from-env-WXYZ";  // loses to the later variable
  const std::string googleVar = "google-from-env-9876";
  // The Gemini key has three candidates: the file and two variables. The three blanks for
  // Anthropic test that a variable is trimmed before it counts as supplying a key.
  Fixture f(fmt::format(R"({{"openai_api_key": "{}", "recraft_api_key": "{}",
                             "gemini_api_key": "gemini-in-file-0000", "user_name": "Ada",
                             "generate_concurrency": 3, "disable_web_fonts": true,
                             "listen": "127.0.0.1:1", "chrome_path": "/opt/c"}})",
                        configKey, shortKey),
            {{"GEMINI_API_KEY", geminiVar},
             {"GOOGLE_API_KEY", googleVar},
             {"ANTHROPIC_API_KEY", "   "},
             {"VANTLE_RENDERER", "none"}});
  const json::Value v = f.view();
  const json::Value values = v.Get("values");
  EXPECT_EQ(values.Get("user_name").AsString(), "Ada");
  EXPECT_EQ(values.Get("generate_concurrency").AsNumber(), 3);
  EXPECT_TRUE(values.Get("disable_web_fonts").AsBool());
  EXPECT_EQ(values.Get("renderer").AsString(), "none") << "the environment shows through";
  // Both are in the file, but the view walks the field table, so a config.json key without a row
  // there stays out.
  EXPECT_FALSE(values.Has("listen"));
  EXPECT_FALSE(values.Has("chrome_path"));
  EXPECT_FALSE(values.Has("openai_api_key")) << "secrets are never values";

  const json::Value secrets = v.Get("secrets");
  EXPECT_EQ(text(secrets.Get("openai_api_key")),
            R"({"set":true,"hint":"ABCD","source":"config"})");
  // Eleven characters is one short of the twelve a hint needs, so the key is reported as set
  // without showing any of it.
  EXPECT_EQ(text(secrets.Get("recraft_api_key")), R"({"set":true,"source":"config"})");
  // The hint comes from the loaded value, the variable's name from envFor, which keeps the last
  // non-blank match. The two lookups must agree on GOOGLE_API_KEY, or the hint would belong to a
  // different key than the one named.
  EXPECT_EQ(text(secrets.Get("gemini_api_key")),
            R"({"set":true,"hint":"9876","source":"env","env":"GOOGLE_API_KEY"})");
  EXPECT_EQ(text(secrets.Get("anthropic_api_key")), R"({"set":false})")
      << "a blank variable supplies nothing";

  // No key text, nor a long piece of one, anywhere in what the screen receives.
  const std::string all = text(v);
  // Eight leading characters are enough to spot a leak, as a hint shows four from the end. The
  // pieces run past the hyphen, such as "gemini-f", so field names like gemini_api_key cannot
  // match by accident.
  for (const std::string& key : {configKey, shortKey, geminiVar, googleVar,
                                 std::string("gemini-in-file-0000")}) {
    EXPECT_EQ(all.find(key.substr(0, 8)), std::string::npos) << key;
  }
}

TEST(SettingsView, TheVectorizerFoundOnThePath) {
  TestDir bin;
  Fixture f;
  {
    // The real PATH is replaced here because trace::Find takes no environment callback; the
    // fixture's map would have no effect on it.
    base::ScopedEnv path("PATH", bin.Path());
    EXPECT_FALSE(f.view().Has("vectorizer"));
    TestDir::Write(bin / "potrace", "#!/bin/sh\n");
    ::chmod((bin / "potrace").c_str(), 0755);
    // The same service now reports the tool, so the search has to run again for each view and not
    // once at construction.
    EXPECT_EQ(f.view().Get("vectorizer").AsString(), "potrace");
    TestDir::Write(bin / "vtracer", "#!/bin/sh\n");
    ::chmod((bin / "vtracer").c_str(), 0755);
    // With both tools present vtracer is reported, although potrace was there first.
    EXPECT_EQ(f.view().Get("vectorizer").AsString(), "vtracer");
  }
}

TEST(SettingsUpdate, RefusedValues) {
  // As in a patch, raw is JSON text, so a string value brings its own quotes.
  struct Case {
    std::string key;
    std::string raw;
    std::string message;
  };
  const std::string url = "want a URL such as https://openrouter.ai/api/v1";
  const std::string plainHTTP = "use https; plain http is allowed only for localhost";
  // The number rows reach different checks with one message. 12.0 and 1e1 are whole in value but
  // fail on their spelling, while twenty nines are all digits and fail in from_chars, being beyond
  // 64 bits. The 2049 letters are one over the text limit. The escapes \t and \n become real
  // blanks inside the key once the JSON is parsed, where trimming the ends does not reach them.
  const std::vector<Case> cases = {
      {"agent_max_steps", "0", "want 1 to 500"},
      {"agent_max_steps", "501", "want 1 to 500"},
      {"agent_max_tokens", "9999", "want 10000 to 50000000"},
      {"agent_max_steps", "12.5", "want a whole number"},
      {"agent_max_steps", "12.0", "want a whole number"},
      {"agent_max_steps", "1e1", "want a whole number"},
      {"agent_max_steps", R"("12")", "want a whole number"},
      {"agent_max_steps", "true", "want a whole number"},
      {"agent_max_steps", "99999999999999999999", "want a whole number"},
      {"disable_web_fonts", "1", "want true or false"},
      {"disable_web_fonts", R"("true")", "want true or false"},
      {"user_name", "5", "want a string"},
      {"image_provider", "[]", "want a string"},
      {"user_name", "\"" + std::string(2049, 'x') + "\"", "too long"},
      {"image_provider", R"("midjourney")", "want one of gemini, openai, openrouter, codex"},
      {"renderer", R"("firefox")", "want one of chrome, none"},
      {"gemini_api_key", R"("abc def")", "an API key has no spaces"},
      {"vector_api_key", R"("abc\tdef")", "an API key has no spaces"},
      {"openai_api_key", R"("abc\ndef")", "an API key has no spaces"},
      {"image_api_base_url", R"("http://example.com/api")", plainHTTP},
      {"image_api_base_url", R"("http://LOCALHOST:8080/api")", plainHTTP},
      {"image_api_base_url", R"("http://127.0.0.1.example/api")", plainHTTP},
      {"vector_api_base_url", R"("http://10.0.0.1/api")", plainHTTP},
      {"image_api_base_url", R"("ftp://example.com/api")", "want an https URL"},
      {"image_api_base_url", R"("https://example.com/api?x=1")", url},
      {"image_api_base_url", R"("https://example.com/api#top")", url},
      {"image_api_base_url", R"("https://user:pw@example.com/api")", url},
      {"image_api_base_url", R"("example.com/api")", url},
      {"image_api_base_url", R"("https://exa mple.com/")", url},
      {"image_api_base_url", R"("https://example.com:44x/")", url},
      {"listen", R"("127.0.0.1:1")", "not a setting"},
      {"chrome_path", R"("/bin/sh")", "not a setting"},
  };
  // One fixture serves all the rows, since a refused patch must leave nothing behind for the next.
  Fixture f;
  for (const Case& c : cases) {
    EXPECT_EQ(f.refusal({{c.key, c.raw}}), std::make_pair(c.key, c.message)) << c.raw;
  }
  EXPECT_FALSE(std::filesystem::exists(f.path()));
  EXPECT_TRUE(f.applied.empty());
}

TEST(SettingsUpdate, AcceptedValuesAreSavedAndUnknownKeysKept) {
  Fixture f(R"({"image_provider": "openai", "svg_provider": "claude",
                "disable_web_fonts": true, "renderer": "none", "mystery": {"deep": [1, 2]},
                "listen": "127.0.0.1:7"})");
  // An empty choice is accepted for two reasons: image_provider has a default to fall back to, and
  // svg_provider lists "" among its options. Both end as a null change, which removes the key.
  // 1000 is the upper bound itself, and its blanks are trimmed before parsing.
  auto v = f.update({
      {"image_provider", R"("")"},                // back to its default: removed
      {"svg_provider", R"("")"},                  // an option of its own: removed as well
      {"disable_web_fonts", "false"},             // false is no value: removed
      {"allow_private_fetch", "true"},
      {"renderer", "null"},                       // null removes any kind
      {"user_name", R"("  Ada  ")"},
      {"agent_max_steps", "12"},
      {"max_undo_history", " 1000 "},
      {"gemini_api_key", R"(" key-with-blanks-around ")"},
      {"image_api_base_url", R"("http://127.0.0.1:8080/v1")"},
      {"vector_api_base_url", R"("HTTPS://Vectors.Example/api")"},
      {"gemini_image_model", R"("   ")"},          // blank: removed (was absent anyway)
  });
  ASSERT_TRUE(v) << v.error().Text();
  // Four keys of the starting file are gone, while listen and mystery, which cannot be edited
  // here, come through unchanged. The endpoint keeps the letter case it was typed in; lower case
  // is used just for comparing hosts.
  EXPECT_EQ(f.file(), R"({
  "agent_max_steps": 12,
  "allow_private_fetch": true,
  "gemini_api_key": "key-with-blanks-around",
  "image_api_base_url": "http://127.0.0.1:8080/v1",
  "listen": "127.0.0.1:7",
  "max_undo_history": 1000,
  "mystery": {
    "deep": [
      1,
      2
    ]
  },
  "user_name": "Ada",
  "vector_api_base_url": "HTTPS://Vectors.Example/api"
}
)");
  // The file holds provider keys, so only its owner may read or write it.
  EXPECT_EQ(TestDir::Mode(f.path()), 0600);
  EXPECT_EQ(f.home.Names(), std::vector<std::string>{"config.json"}) << "no temporary file left";

  // The answer is the view after the change; other loopback forms are accepted too.
  EXPECT_EQ(v->Values.Get("image_provider").AsString(), "gemini");
  EXPECT_EQ(v->Values.Get("agent_max_steps").AsNumber(), 12);
  // These addresses move the endpoint from host to host. That is accepted here because no
  // OpenRouter key is saved or supplied by the environment, so there is nothing to drop or
  // protect.
  for (const char* address : {"http://localhost:3000", "http://[::1]:9/v1", "http://127.9.9.9",
                              "https://example.com/v1/"}) {
    EXPECT_TRUE(f.update({{"image_api_base_url", fmt::format("\"{}\"", address)}})) << address;
  }
}

TEST(SettingsUpdate, APatchIsAppliedWholeOrNotAtAll) {
  const std::string before = R"({"user_name": "Ada"})";
  Fixture f(before);
  // A patch is a sorted map, so agent_max_steps is parsed and accepted before renderer is refused.
  // This shows that an entry already accepted is discarded with the rest.
  EXPECT_EQ(f.refusal({{"user_name", R"("Bob")"},
                       {"agent_max_steps", "7"},
                       {"renderer", R"("opera")"}}),
            std::make_pair(std::string("renderer"), std::string("want one of chrome, none")));
  EXPECT_EQ(f.refusal({{"user_name", R"("Bob")"}, {"nonsense", "1"}}),
            std::make_pair(std::string("nonsense"), std::string("not a setting")));
  // The starting text is on one line without a final newline, so even a rewrite with the same
  // content would be noticed.
  EXPECT_EQ(f.file(), before);
  EXPECT_TRUE(f.applied.empty());
}

TEST(SettingsUpdate, AnEmptyPatchWritesNothing) {
  Fixture f;
  // With no changes collected, Update returns the view before it gets to saving, so the callback
  // is not run either.
  auto v = f.update({});
  ASSERT_TRUE(v) << v.error().Text();
  EXPECT_EQ(v->Path, f.path());
  EXPECT_FALSE(std::filesystem::exists(f.path()));
  EXPECT_TRUE(f.applied.empty());
}

TEST(SettingsUpdate, TheApplyCallbackReceivesTheReloadedRecord) {
  Fixture f(R"({"image_provider": "openai"})", {{"OPENAI_API_KEY", "sk-env"}});
  ASSERT_TRUE(f.update({{"user_name", R"("Bea")"}, {"svg_provider", R"("claude")"}}));
  // Two settings in one patch are saved together and lead to a single call.
  ASSERT_EQ(f.applied.size(), 1u);
  const config::Config& c = f.applied[0];
  EXPECT_EQ(c.UserName, "Bea");
  EXPECT_EQ(c.SVGProvider, "claude");
  EXPECT_EQ(c.ImageProvider, "openai") << "the rest of the file";
  EXPECT_EQ(c.OpenAIAPIKey, "sk-env") << "and the environment";
  EXPECT_EQ(c.Home, f.home.Path());
}

TEST(SettingsUpdate, SecretsSuppliedByTheEnvironment) {
  Fixture f(R"({"gemini_api_key": "saved-key"})", {{"GEMINI_API_KEY", "from-env"}});
  // Replacing the key and blanking it are both refused, because the variable would still decide
  // the key in effect. A null returns from parse before that check, which is why the removal below
  // goes through.
  for (const char* raw : {R"("new-key")", R"("")"}) {
    EXPECT_EQ(f.refusal({{"gemini_api_key", raw}}),
              std::make_pair(std::string("gemini_api_key"),
                             std::string("set by the GEMINI_API_KEY environment variable; change "
                                         "it there")))
        << raw;
  }
  // Removing the saved key is fine.
  ASSERT_TRUE(f.update({{"gemini_api_key", "null"}}));
  // Removing the last key leaves an empty object; the file itself stays.
  EXPECT_EQ(f.file(), "{}\n");
}

TEST(SettingsUpdate, RestartListsChangedFieldsThatAreNotLive) {
  Fixture f(R"({"generate_max_pending": 8})");
  // Asks for a new view each time, so the file as it is now is compared with the values from
  // construction.
  auto restart = [&] { return text(f.view().Get("restart")); };
  EXPECT_EQ(restart(), "[]");

  ASSERT_TRUE(f.update({{"renderer", R"("none")"}, {"user_name", R"("Ann")"}}));
  EXPECT_EQ(restart(), R"(["renderer"])") << "live fields never wait";
  // This writes "chrome" to the file, where there was no entry at the start. The comparison is
  // between loaded values, and the baseline already had "chrome" as the default, so the two are
  // equal.
  ASSERT_TRUE(f.update({{"renderer", R"("chrome")"}}));
  EXPECT_EQ(restart(), "[]") << "changed back";

  // Absent and the default differ; a value removed differs from the one loaded at start.
  ASSERT_TRUE(f.update({{"generate_concurrency", "2"}, {"generate_max_pending", "null"}}));
  EXPECT_EQ(restart(), R"(["generate_concurrency","generate_max_pending"])");

  // A change by hand counts as well, in table order.
  TestDir::Write(f.path(), R"({"generate_max_pending": 8, "max_undo_history": 70,
                               "disable_web_fonts": true})");
  // The rewritten file has generate_max_pending at 8 again and no generate_concurrency, as at the
  // start, so both leave the list. The undo history went from 50 to 70 and the toggle from absent
  // to true.
  EXPECT_EQ(restart(), R"(["disable_web_fonts","max_undo_history"])");
}

TEST(SettingsUpdate, MovingAnEndpointDropsItsSavedKeys) {
  struct Case {
    std::string name;
    std::string file;
    Patch patch;
    std::string want;  // config.json afterwards, compact
  };
  const std::string keys = R"("openrouter_api_key": "or-key", "vector_api_key": "vec-key")";
  // With no endpoint saved, the old host is that of the default, openrouter.ai. Moving to
  // images.example drops the OpenRouter key, and the vector key too when there is no vector
  // endpoint of its own. A new OpenRouter key in the patch skips the whole step for that endpoint,
  // so the saved vector key survives. A null endpoint is compared as the default, so it counts as
  // a move when images.example was saved.
  const std::vector<Case> cases = {
      {"another host drops both keys", "{" + keys + "}",
       {{"image_api_base_url", R"("https://images.example/api/v1")"}},
       R"({"image_api_base_url":"https://images.example/api/v1"})"},
      {"a new key in the same patch is kept (and the step ends there)", "{" + keys + "}",
       {{"image_api_base_url", R"("https://images.example/api/v1")"},
        {"openrouter_api_key", R"("new-key")"}},
       R"({"image_api_base_url":"https://images.example/api/v1","openrouter_api_key":"new-key",)"
       R"("vector_api_key":"vec-key"})"},
      {"a new vector key in the patch is kept", "{" + keys + "}",
       {{"image_api_base_url", R"("https://images.example/api/v1")"},
        {"vector_api_key", R"("new-vec")"}},
       R"({"image_api_base_url":"https://images.example/api/v1","vector_api_key":"new-vec"})"},
      {"another path on the same host (any letter case) is no move", "{" + keys + "}",
       {{"image_api_base_url", R"("https://OPENROUTER.ai/api/v2/")"}},
       R"({"image_api_base_url":"https://OPENROUTER.ai/api/v2/","openrouter_api_key":"or-key",)"
       R"("vector_api_key":"vec-key"})"},
      {"back to the default from elsewhere is a move",
       R"({"image_api_base_url": "https://images.example", )" + keys + "}",
       {{"image_api_base_url", "null"}}, "{}"},
      {"a vector endpoint of its own keeps the vector key",
       R"({"vector_api_base_url": "https://vectors.example", )" + keys + "}",
       {{"image_api_base_url", R"("https://images.example")"}},
       R"({"image_api_base_url":"https://images.example","vector_api_base_url":)"
       R"("https://vectors.example","vector_api_key":"vec-key"})"},
      {"moving the vector endpoint drops only the vector key", "{" + keys + "}",
       {{"vector_api_base_url", R"("https://vectors.example")"}},
       R"({"openrouter_api_key":"or-key","vector_api_base_url":"https://vectors.example"})"},
      {"another port is another host", "{" + keys + "}",
       {{"image_api_base_url", R"("https://openrouter.ai:8443/api/v1")"}},
       R"({"image_api_base_url":"https://openrouter.ai:8443/api/v1"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case, since the outcome depends on which keys and endpoints were saved
    // before.
    Fixture f(c.file);
    auto v = f.update(c.patch);
    ASSERT_TRUE(v) << v.error().Text();
    // Parsed and written again, so the comparison is of content and not of the file's indentation.
    EXPECT_EQ(text(json::Parse(f.file()).value()), c.want);
  }
}

TEST(SettingsUpdate, AnEndpointWhoseKeyComesFromTheEnvironmentCannotMove) {
  Fixture f(R"({"vector_api_key": "vec-key"})", {{"OPENROUTER_API_KEY", "or-env"}});
  // The service can remove a saved key but not a variable, so it refuses the move, and names the
  // endpoint as the field at fault since that is what the patch tried to change.
  EXPECT_EQ(f.refusal({{"image_api_base_url", R"("https://images.example/api/v1")"}}),
            std::make_pair(std::string("image_api_base_url"),
                           std::string("the key for this endpoint comes from OPENROUTER_API_KEY; "
                                       "change the endpoint where it is set")));
  // The refusal comes before any removal, so the vector key, which a permitted move would have
  // dropped, is still there.
  EXPECT_EQ(f.file(), R"({"vector_api_key": "vec-key"})");
  // On the same host it may change.
  EXPECT_TRUE(f.update({{"image_api_base_url", R"("https://openrouter.ai/api/v2")"}}));
}

TEST(SettingsService, BrokenSettingsFiles) {
  TestDir home;
  TestDir::Write(home / "config.json", "{");
  auto none = Service::New(home.Path(), nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "load settings: parse config.json: unexpected end of JSON input");

  Fixture f;
  // The file is damaged after the service was built; the view reads from disk again and has to
  // report it, not fall back on the values it started with.
  TestDir::Write(f.path(), R"({"max_undo_history": "many"})");
  auto v = f.svc->View();
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().Text(),
            "load settings: parse config.json: json: cannot unmarshal string into field "
            "max_undo_history of type int");
  auto u = f.update({{"user_name", R"("x")"}});
  ASSERT_FALSE(u) << "the file is read before it is changed";
  // The patch itself is valid, and the failure comes from the load that looks for moved endpoints.
  // That is why the text begins with "load settings" and not "save settings".
  EXPECT_EQ(u.error().Text(), v.error().Text());

  // A settings file that cannot be read as a file still gives a view (the defaults), but no
  // change can be saved.
  Fixture g;
  // A directory by that name exists but cannot be read as a file.
  std::filesystem::create_directory(g.path());
  EXPECT_TRUE(g.svc->View());
  auto saved = g.update({{"user_name", R"("x")"}});
  ASSERT_FALSE(saved);
  // Only the beginning is compared, as the rest is the reason given for the failed read.
  EXPECT_TRUE(saved.error().Text().starts_with("save settings: read config.json: "))
      << saved.error().Text();
  // The callback comes after saving and reloading, so a failed save must not hand out a record.
  EXPECT_TRUE(g.applied.empty());
}

}  // namespace
}  // namespace vantle::settings
