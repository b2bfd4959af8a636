/*
 * Exercises the settings routes over HTTP and checks the three places where a change shows: the
 * answer, config.json on disk and the daemon's log. Each route test builds its own SettingsDaemon,
 * so file contents and engine state don't carry over between tests, while the steps within a test
 * build on each other. Two kinds of failure are kept apart: a config.json that is bad before the
 * start makes the routes answer 503, and one that goes bad later makes single requests answer 500.
 * The raw member splitter is tested directly, without a server.
 */
#include "api/settings.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "api/daemon_testing.h"
#include "api/new_server.h"
#include "engine/engine.h"
#include "engine/engine_testing.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::api {
namespace {

using ::testing::HasSubstr;
using testing::errorOf;

// The settings routes over the shared daemon fixture, with the config.json the test may write
// before the server is built.
class SettingsDaemon : public testing::Daemon {
 public:
  // With no argument there is no config.json at the start, which ReadAndChange needs to show that
  // a refused change creates none.
  explicit SettingsDaemon(std::optional<std::string> file = std::nullopt)
      : testing::Daemon(testing::DaemonOptions{.configFile = std::move(file)}) {}
  std::string path() const { return configPath(); }
  httplib::Result get() { return Get("/api/settings"); }
  httplib::Result patch(const std::string& body) {
    return Client().Patch("/api/settings", Auth(), body, "application/json");
  }
  httplib::Result test(const std::string& body) { return Post("/api/settings/test", body); }
};

// A failed request or a body that is not JSON gives a default value, so the test fails on a
// comparison instead of dereferencing an empty result.
json::Value parse(const httplib::Result& r) {
  if (!r) return {};
  auto v = json::Parse(r->body);
  return v ? *v : json::Value();
}

TEST(RawMembers, KeepsEachValueAsWritten) {
  auto p = rawMembers(R"( { "a" : 12.0 , "b":"x,}\"y", "c" : {"d": [1, {"e": "]"}]},
                          "f":null,"g":1e1,"a\u0062":true, "b": "later" } )");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (settings::Patch{{"a", "12.0"},
                                 {"ab", "true"},
                                 {"b", R"("later")"},
                                 {"c", R"({"d": [1, {"e": "]"}]})"},
                                 {"f", "null"},
                                 {"g", "1e1"}}));
  EXPECT_EQ(rawMembers("null"), settings::Patch{});
  EXPECT_EQ(rawMembers("{}"), settings::Patch{});
  // Besides non-objects, the list has an unclosed object, a trailing comma and a second value
  // after a complete first one.
  for (const char* bad : {"", "[]", "12", R"("x")", "{", R"({"a": 1,})", "{} {}"}) {
    EXPECT_FALSE(rawMembers(bad)) << bad;
  }
}

TEST(SettingsRoutes, ReadAndChange) {
  SettingsDaemon d;
  auto got = d.get();
  ASSERT_TRUE(got);
  ASSERT_EQ(got->status, 200) << got->body;
  EXPECT_EQ(got->get_header_value("Content-Type"), "application/json");
  const json::Value view = parse(got);
  EXPECT_EQ(view.Get("path").AsString(), d.path());
  // Checked on the raw body, since looking members up by name would not show their order.
  EXPECT_THAT(got->body, ::testing::StartsWith(R"({"path":)")) << "members in their order";

  // A number is read as written.
  auto refused = d.patch(R"({"user_name": "Zed", "agent_max_steps": 12.0})");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(refused->body,
            R"({"error":"agent_max_steps: want a whole number","field":"agent_max_steps"})"
            "\n");
  // One bad member refuses the whole patch: the valid user_name sent beside it must not be saved
  // either.
  EXPECT_FALSE(std::filesystem::exists(d.path()));

  auto changed = d.patch(R"({"user_name": "Zed", "agent_max_steps": 12})");
  ASSERT_TRUE(changed);
  ASSERT_EQ(changed->status, 200) << changed->body;
  const json::Value after = parse(changed);
  // Only agent_max_steps is listed as needing a restart; user_name takes effect at once, as the
  // engine check below confirms.
  EXPECT_EQ(json::Write(after.Get("restart")).value(), R"(["agent_max_steps"])");
  EXPECT_EQ(after.Get("values").Get("user_name").AsString(), "Zed");
  EXPECT_EQ(d.eng().UserName(), "Zed") << "the engine took the change";
  // The file holds just the two settings that were sent, with agent_max_steps first although the
  // patch named user_name first.
  EXPECT_EQ(fsx::TestDir::Read(d.path()), "{\n  \"agent_max_steps\": 12,\n  \"user_name\": \"Zed\"\n}\n");

  auto unknown = d.patch(R"({"listen": "0.0.0.0:1"})");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 400);
  EXPECT_EQ(parse(unknown).Get("field").AsString(), "listen");
  EXPECT_EQ(errorOf(unknown), "listen: not a setting");
}

TEST(SettingsRoutes, BadBodies) {
  SettingsDaemon d;
  // The array and the number are valid JSON but not objects; they get the same answer as the
  // broken text.
  for (const std::string& body : {std::string("[1]"), std::string("{"), std::string("7")}) {
    auto r = d.patch(body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << body.substr(0, 20);
    EXPECT_EQ(errorOf(r), "invalid json body");
  }
  auto empty = d.patch("null");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200) << "an empty change";

  // For the key test, a member of the wrong type also counts as a bad body, even when the provider
  // beside it is fine.
  for (const std::string& body : {std::string("[]"), std::string(R"({"provider": 5})"),
                                  std::string(R"({"provider": "openai", "key": false})")}) {
    auto r = d.test(body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << body.substr(0, 30);
    EXPECT_EQ(errorOf(r), "invalid json body");
  }
  // Bodies over the route's limit.
  auto longName = d.patch("{\"user_name\": \"" + std::string(70000, 'x') + "\"}");
  ASSERT_TRUE(longName);
  EXPECT_EQ(longName->status, 413);
  EXPECT_EQ(errorOf(longName), "request body is larger than 65536 bytes");
  // This route has a lower limit of its own: 17000 characters would fit the 65536 bytes allowed
  // for a patch but exceed 16384.
  auto longKey = d.test(R"({"provider": "openai", "key": ")" + std::string(17000, 'k') + "\"}");
  ASSERT_TRUE(longKey);
  EXPECT_EQ(longKey->status, 413);
  EXPECT_EQ(errorOf(longKey), "request body is larger than 16384 bytes");
}

TEST(SettingsRoutes, KeyTests) {
  SettingsDaemon d;
  auto unknown = d.test(R"({"provider": "midjourney", "key": "k"})");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 400);
  EXPECT_EQ(errorOf(unknown), R"(unknown provider "midjourney")");

  // A missing key is a result of the test, not a bad request, so the status stays 200 and ok
  // carries the outcome.
  auto none = d.test(R"({"provider": "recraft"})");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 200);
  EXPECT_EQ(none->body, R"({"ok":false,"message":"No key is set."})"
                        "\n");
}

TEST(SettingsRoutes, UnavailableWithoutAService) {
  // The file is unreadable before the server is built, yet the daemon still starts and logs the
  // cause.
  SettingsDaemon d("{not json");
  EXPECT_THAT(d.logs(), HasSubstr("level=ERROR msg=\"settings unavailable\" err=\"load settings: "
                                  "parse config.json:"));
  const std::string want = "settings are unavailable: config.json could not be read";
  auto got = d.get();
  auto patched = d.patch(R"({"user_name": "x"})");
  auto tested = d.test(R"({"provider": "openai"})");
  // Pointers, because httplib::Result can be moved but not copied into the list.
  for (const httplib::Result* r : {&got, &patched, &tested}) {
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->status, 503);
    EXPECT_EQ(errorOf(*r), want);
  }
}

TEST(SettingsRoutes, FailuresAreLoggedNotAnswered) {
  SettingsDaemon d;
  // Broken only after the start, so the service exists and the failure belongs to the request: 500
  // rather than 503.
  fsx::TestDir::Write(d.path(), R"({"max_undo_history": "many"})");
  auto got = d.get();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 500);
  EXPECT_EQ(errorOf(got), "could not read config.json");
  // The request brings its own key, but the test still loads config.json and fails there.
  auto tested = d.test(R"({"provider": "recraft", "key": "rk-secret-value"})");
  ASSERT_TRUE(tested);
  EXPECT_EQ(tested->status, 500);
  EXPECT_EQ(errorOf(tested), "could not test the key");

  // A directory in the file's place makes the read that comes before saving fail.
  std::filesystem::remove(d.path());
  std::filesystem::create_directory(d.path());
  auto saved = d.patch(R"({"user_name": "x"})");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 500);
  EXPECT_EQ(errorOf(saved), "could not save config.json");

  const std::string logs = d.logs();
  EXPECT_THAT(logs, HasSubstr("level=ERROR msg=\"read settings\" err=\"load settings: parse "
                              "config.json: json: cannot unmarshal string into field "
                              "max_undo_history of type int\""));
  EXPECT_THAT(logs, HasSubstr("level=ERROR msg=\"test key\" provider=recraft err=\"load "
                              "settings: parse config.json:"));
  EXPECT_THAT(logs, HasSubstr("level=ERROR msg=\"save settings\" err=\"save settings: read "
                              "config.json:"));
  // The key from the failed test above must not reach the log, not even as part of the error.
  EXPECT_THAT(logs, ::testing::Not(HasSubstr("rk-secret-value")));
}

}  // namespace
}  // namespace vantle::api
