/*
 * Checks the path from a folder holding models.json and auth.json to a ready endpoint: expanding
 * single values, locating the folder, parsing the providers, then judging and choosing among them.
 * Tests that read files write their own into a temporary directory, and scoped environment
 * variables supply the values that references resolve to. Many errors are compared word for word,
 * because their text tells the user which setting to change.
 */
#include "agent/backends/piproviders/pi_provider_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/scoped_env.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A provider entry of models.json with a base URL, the given extra members and one model.
std::string providerJSON(const std::string& extra) {
  // The base URL ends in two slashes so that the raw value kept by readPiModels can be told from
  // the trimmed one in an endpoint. The extra members stand directly before "models", so extra
  // must be empty or end in a comma. The models cover image input, text only and no "input" at
  // all; m2 and m3 also lack a name.
  return R"({"baseUrl": "http://svc.test/v1//", )" + extra +
         R"( "models": [{"id": "m1", "name": "Model One", "input": ["text", "image"]},
                        {"id": "m2", "input": ["text"]}, {"id": "m3"}]})";
}

TEST(PiValue, ExpandsEnvironmentAndRefusesCommands) {
  base::ScopedEnv a("VANTLE_PI_TEST_A", "alpha");
  struct Case {
    std::string in;
    std::string want;
  };
  // A reference ends at the first character that cannot belong to a name: in
  // "k-$VANTLE_PI_TEST_A.b" the dot stops it, giving "k-alpha.b". A "$" with no name after it
  // stays as plain text, both at the end of the value and before a space.
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"plain", "plain"},
           {"$VANTLE_PI_TEST_A", "alpha"},
           {"${VANTLE_PI_TEST_A}-x", "alpha-x"},
           {"k-$VANTLE_PI_TEST_A.b", "k-alpha.b"},
           {"$VANTLE_PI_TEST_SURELY_UNSET", ""},
           {"cost $", "cost $"},
           {"a$ b", "a$ b"},
       }) {
    auto got = piValue(c.in);
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
  // piEndpoint puts the provider's name in front of this same message, so a change of wording here
  // also changes the "cmd" and "authother" cases of PiEndpoint.
  auto refused = piValue("!security find-generic-password -s pi");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(),
            "Vantle does not run key commands; set agent_api_key in ~/.vantle/config.json");
}

TEST(PiHome, OverrideThenEnvironmentThenHome) {
  base::ScopedEnv home("HOME", "/home/someone");
  {
    // Set to empty rather than unset: an empty value must count as absent, so the lookup falls
    // through to HOME. The block ends this setting before the next one is made.
    base::ScopedEnv dir("PI_CODING_AGENT_DIR", "");
    EXPECT_EQ(piHome(""), "/home/someone/.pi/agent");
  }
  base::ScopedEnv dir("PI_CODING_AGENT_DIR", "/elsewhere/pi");
  EXPECT_EQ(piHome(""), "/elsewhere/pi");
  // Both variables are still set here, so this shows that the override beats them.
  EXPECT_EQ(piHome("/given"), "/given");
}

TEST(ReadPiModels, ReadsProvidersAndReportsErrors) {
  fsx::TestDir dir;
  auto missing = readPiModels(dir.Path());
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Text(), HasSubstr(dir / "models.json"));
  // A null result means the error carries no piParseError, which is how a caller tells a file that
  // could not be read from one that could not be parsed.
  EXPECT_EQ(base::As<piParseError>(missing.error()), nullptr);

  fsx::TestDir::Write(dir / "models.json", "{not json");
  auto bad = readPiModels(dir.Path());
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().Text(), StartsWith("parse Pi's models.json: "));

  // The unknown member "other" must not make reading fail. The api "x" is accepted too: reading
  // only reports what the file says, and piEndpoint decides whether the protocol is usable.
  fsx::TestDir::Write(dir / "models.json", R"({"other": 1, "providers": {"p": )" +
                                               providerJSON(R"("api": "x",)") + "}}");
  auto ok = readPiModels(dir.Path());
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(ok->path, dir / "models.json");
  ASSERT_EQ(ok->providers.count("p"), 1u);
  const piProvider& p = ok->providers.at("p");
  EXPECT_EQ(p.baseURL, "http://svc.test/v1//");
  EXPECT_EQ(p.api, "x");
  ASSERT_EQ(p.models.size(), 3u);
  EXPECT_EQ(p.models[0].input, (std::vector<std::string>{"text", "image"}));
}

TEST(ReadPiProvider, MissingFileNamesItAndSuggestsSettings) {
  fsx::TestDir dir;
  auto ep = readPiProvider(dir.Path(), "");
  ASSERT_FALSE(ep);
  // The text is matched in three pieces because the file system's own message stands between the
  // brackets, and its wording is not fixed here.
  EXPECT_THAT(ep.error().Text(), StartsWith("cannot read Pi's models.json ("));
  EXPECT_THAT(ep.error().Text(), HasSubstr(dir / "models.json"));
  EXPECT_THAT(ep.error().Text(), HasSubstr("); set agent_base_url and agent_api_key instead"));
}

TEST(ReadPiProvider, ChoosesFirstUsableProviderByName) {
  fsx::TestDir dir;
  // "a" has no key, "b" has one; without a provider name "b" is chosen.
  fsx::TestDir::Write(dir / "models.json", R"({"providers": {"b": )" +
                                               providerJSON(R"("apiKey": "kb",)") + R"(, "a": )" +
                                               providerJSON("") + "}}");
  auto ep = readPiProvider(dir.Path(), "");
  ASSERT_TRUE(ep) << ep.error().Text();
  EXPECT_EQ(ep->source, "Pi b");
  EXPECT_EQ(ep->key, "kb");
  // Both trailing slashes are gone, so a request path can be appended without doubling one.
  EXPECT_EQ(ep->url, "http://svc.test/v1");
  ASSERT_EQ(ep->models.size(), 3u);
  EXPECT_EQ(ep->models[0].name, "Model One");
  // A model without a name is shown by its id, and its description is the provider's name.
  EXPECT_EQ(ep->models[1].name, "m2");
  EXPECT_EQ(ep->models[0].description, "b");
  EXPECT_EQ(ep->models[0].definedIn, dir / "models.json");
  EXPECT_FALSE(ep->models[0].textOnly);
  EXPECT_TRUE(ep->models[1].textOnly);
  EXPECT_TRUE(ep->models[2].textOnly);  // no "input" at all
  // The set repeats the per-model flags as ids: m1 lists "image" and stays out, while m2 and m3 do
  // not list it and are in.
  EXPECT_EQ(ep->textOnly, (std::set<std::string>{"m2", "m3"}));

  // Naming "a" gives its own error.
  auto named = readPiProvider(dir.Path(), "a");
  // A named provider is never swapped for another: "b" is usable in this very file, yet asking for
  // "a" fails.
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error().Text(), "Pi has no key for \"a\"");

  // Neither usable: the error wraps the one of "a", the first tried.
  fsx::TestDir::Write(dir / "models.json", R"({"providers": {"b": )" + providerJSON("") +
                                               R"(, "a": )" + providerJSON("") + "}}");
  // "b" stands first in the file, but the error quotes "a". This proves that providers are tried
  // by name and not by their position in the file.
  auto none = readPiProvider(dir.Path(), "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(),
            "no usable provider in Pi's models.json (Pi has no key for \"a\"); set "
            "agent_pi_provider, or agent_base_url and agent_api_key");

  // With no provider to try there is no inner error to quote, so the brackets hold a fixed reason
  // instead.
  fsx::TestDir::Write(dir / "models.json", R"({"providers": {}})");
  auto empty = readPiProvider(dir.Path(), "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(),
            "no usable provider in Pi's models.json (it lists no providers); set "
            "agent_pi_provider, or agent_base_url and agent_api_key");
}

TEST(PiEndpoint, ChecksEachProvider) {
  fsx::TestDir dir;
  base::ScopedEnv key("VANTLE_PI_TEST_KEY", "from-env");
  base::ScopedEnv hdr("VANTLE_PI_TEST_HDR", "hv");
  fsx::TestDir::Write(dir / "models.json", R"({"providers": {
      "noapi": )" + providerJSON(R"("apiKey": "k",)") +
                                               R"(,
      "oai": )" + providerJSON(R"("api": "openai-completions", "apiKey": "k",)") +
                                               R"(,
      "anth": )" + providerJSON(R"("api": "anthropic-messages", "apiKey": "k",)") +
                                               R"(,
      "nourl": {"apiKey": "k"},
      "env": )" + providerJSON(R"("apiKey": "$VANTLE_PI_TEST_KEY",)") +
                                               R"(,
      "unset": )" + providerJSON(R"("apiKey": "${VANTLE_PI_TEST_SURELY_UNSET}",)") +
                                               R"(,
      "cmd": )" + providerJSON(R"("apiKey": "!pass show pi",)") +
                                               R"(,
      "authwins": )" + providerJSON(R"("apiKey": "!pass show pi",)") +
                                               R"(,
      "authother": )" + providerJSON(R"("apiKey": "!pass show pi",)") +
                                               R"(,
      "hdrs": )" + providerJSON(R"("apiKey": "k", "headers": {"X-Cmd": "!echo no",
          "X-Empty": "$VANTLE_PI_TEST_SURELY_UNSET", "X-Env": "v-$VANTLE_PI_TEST_HDR",
          "X-Plain": "p"},)") + R"(}})");
  // Both entries belong to providers whose apiKey is a refused command, so the outcome shows which
  // source was used. "authwins" succeeds, so a key in auth.json spares the apiKey from being
  // evaluated; "authother" has another type, is passed over, and the refusal of the apiKey comes
  // through.
  fsx::TestDir::Write(dir / "auth.json", R"({"authwins": {"type": "api_key", "key": "auth-key"},
      "authother": {"type": "oauth", "key": "nope"}})");
  auto file = readPiModels(dir.Path());
  ASSERT_TRUE(file) << file.error().Text();

  struct Case {
    std::string provider;
    std::string wantKey;  // empty: an error is expected
    std::string wantErr;
  };
  // A missing api counts as openai-completions. A provider without a baseUrl gives the same error
  // as one that does not exist, and a key that expands to nothing gives the same error as having
  // no key.
  for (const Case& c : std::vector<Case>{
           {"noapi", "k", ""},
           {"oai", "k", ""},
           {"anth", "",
            "Pi's \"anth\" provider uses the anthropic-messages API; the built-in agent speaks "
            "openai-completions"},
           {"nourl", "", "Pi's models.json has no \"nourl\" provider with a baseUrl"},
           {"absent", "", "Pi's models.json has no \"absent\" provider with a baseUrl"},
           {"env", "from-env", ""},
           {"unset", "", "Pi has no key for \"unset\""},
           {"cmd", "",
            "Pi's \"cmd\" apiKey: Vantle does not run key commands; set agent_api_key in "
            "~/.vantle/config.json"},
           {"authwins", "auth-key", ""},
           {"authother", "",
            "Pi's \"authother\" apiKey: Vantle does not run key commands; set agent_api_key in "
            "~/.vantle/config.json"},
       }) {
    auto ep = piEndpoint(dir.Path(), file->path, file->providers, c.provider);
    // An empty wantKey can stand for failure because an endpoint with an empty key is itself an
    // error, as "unset" shows.
    if (c.wantKey.empty()) {
      ASSERT_FALSE(ep) << c.provider;
      EXPECT_EQ(ep.error().Text(), c.wantErr) << c.provider;
    } else {
      ASSERT_TRUE(ep) << c.provider << ": " << ep.error().Text();
      EXPECT_EQ(ep->key, c.wantKey) << c.provider;
    }
  }

  auto hdrs = piEndpoint(dir.Path(), file->path, file->providers, "hdrs");
  ASSERT_TRUE(hdrs) << hdrs.error().Text();
  // Four headers go in and two come out. Unlike an apiKey, a header that holds a command does not
  // fail the endpoint: it is dropped, as is one that expands to nothing. "v-$VANTLE_PI_TEST_HDR"
  // becomes "v-hv".
  EXPECT_EQ(hdrs->headers,
            (std::map<std::string, std::string>{{"X-Env", "v-hv"}, {"X-Plain", "p"}}));
}

TEST(PiAuthKey, EmptyInEveryOtherCase) {
  fsx::TestDir dir;
  EXPECT_EQ(piAuthKey(dir.Path(), "p"), "");  // no file
  fsx::TestDir::Write(dir / "auth.json", "[broken");
  // The function returns a plain string, so a broken file looks just like a missing one and the
  // caller can go on to the provider's apiKey.
  EXPECT_EQ(piAuthKey(dir.Path(), "p"), "");
  fsx::TestDir::Write(dir / "auth.json", R"({"p": {"type": "api_key", "key": "$NOT_EXPANDED"}})");
  EXPECT_EQ(piAuthKey(dir.Path(), "p"), "$NOT_EXPANDED");  // taken unchanged
  EXPECT_EQ(piAuthKey(dir.Path(), "q"), "");
}

}  // namespace
}  // namespace vantle::agent
