#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "agent/backends/builtin/builtin.h"
#include "base/scoped_env.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A Pi folder whose only provider is usable.
void writePi(const fsx::TestDir& dir) {
  fsx::TestDir::Write(dir / "models.json", R"({"providers": {"local": {
      "baseUrl": "https://pi.test/v1/", "apiKey": "pi-key",
      "models": [{"id": "pm", "input": ["text", "image"]}]}}})");
}

TEST(BuiltinEndpoint, SettingsWinOverPi) {
  fsx::TestDir pi;
  writePi(pi);
  struct Case {
    std::string name;
    Builtin b;
    std::string wantErr;
    std::string wantURL;
    std::vector<std::string> wantModels;
  };
  std::vector<Case> cases;
  {
    Builtin b;
    b.baseURL = "http://svc.test/v1";
    b.piHome = pi.Path();
    cases.push_back({"address without key fails even with Pi usable",
                     b,
                     "agent_base_url is set without agent_api_key in ~/.vantle/config.json",
                     "",
                     {}});
  }
  {
    Builtin b;
    b.baseURL = "http://svc.test/v1///";
    b.apiKey = "k";
    b.model = "solo";
    cases.push_back({"trailing slashes go; agent_model alone is the one model",
                     b,
                     "",
                     "http://svc.test/v1",
                     {"solo"}});
  }
  {
    Builtin b;
    b.baseURL = "http://svc.test";
    b.apiKey = "k";
    b.model = "x";
    b.models = {Model{.id = "a", .name = "a"}, Model{.id = "b", .name = "b"}};
    cases.push_back({"agent_models listed", b, "", "http://svc.test", {"a", "b"}});
  }
  {
    Builtin b;
    b.piHome = pi.Path();
    cases.push_back({"Pi's provider without an address", b, "", "https://pi.test/v1", {"pm"}});
  }
  for (Case& c : cases) {
    auto ep = c.b.endpoint();
    if (!c.wantErr.empty()) {
      ASSERT_FALSE(ep) << c.name;
      EXPECT_EQ(ep.error().Text(), c.wantErr) << c.name;
      continue;
    }
    ASSERT_TRUE(ep) << c.name << ": " << ep.error().Text();
    EXPECT_EQ(ep->url, c.wantURL) << c.name;
    std::vector<std::string> ids;
    for (const Model& m : ep->models) ids.push_back(m.id);
    EXPECT_EQ(ids, c.wantModels) << c.name;
  }
}

TEST(BuiltinProbe, ReportsModelsAndWhereTheyCameFrom) {
  Builtin b;
  b.baseURL = "https://user:secret@svc.test/v1/?key=secret#frag";
  b.apiKey = "k";
  b.model = "solo";
  BackendStatus st = b.Probe(base::Context{});
  EXPECT_EQ(st.id, "builtin");
  EXPECT_EQ(st.name, "Vantle Agent");
  EXPECT_TRUE(st.available);
  EXPECT_EQ(st.defaultModel, "solo");
  ASSERT_EQ(st.models.size(), 1u);
  EXPECT_EQ(st.models[0].id, "solo");
  EXPECT_EQ(st.detail, "config.json · svc.test/v1/");
  EXPECT_THAT(st.detail, Not(HasSubstr("secret")));
  EXPECT_EQ(b.DefaultModel(), "solo");

  b.baseURL = "http://127.0.0.1:8080";
  b.models = {Model{.id = "first", .name = "first"}, Model{.id = "second", .name = "second"}};
  b.model = "";
  st = b.Probe(base::Context{});
  EXPECT_TRUE(st.available);
  EXPECT_EQ(st.defaultModel, "first");
  EXPECT_EQ(st.detail, "config.json · 127.0.0.1:8080");
  EXPECT_EQ(b.DefaultModel(), "first");

  b.models.clear();
  st = b.Probe(base::Context{});
  EXPECT_FALSE(st.available);
  EXPECT_EQ(st.detail, "config.json lists no model; set agent_model in ~/.vantle/config.json.");
  EXPECT_EQ(b.DefaultModel(), "");
}

TEST(BuiltinProbe, PiSettingsAndTheirFailures) {
  fsx::TestDir pi;
  Builtin b;
  b.piHome = pi.Path();
  BackendStatus st = b.Probe(base::Context{});
  EXPECT_FALSE(st.available);
  EXPECT_THAT(st.detail, StartsWith("cannot read Pi's models.json ("));
  EXPECT_THAT(st.detail, HasSubstr(pi / "models.json"));
  EXPECT_EQ(b.DefaultModel(), "");

  writePi(pi);
  st = b.Probe(base::Context{});
  EXPECT_TRUE(st.available);
  EXPECT_EQ(st.detail, "Pi local · pi.test/v1");
  EXPECT_EQ(st.defaultModel, "pm");
  EXPECT_EQ(b.DefaultModel(), "pm");

  // The environment names Pi's folder when the backend does not.
  base::ScopedEnv env("PI_CODING_AGENT_DIR", pi.Path());
  Builtin fromEnv;
  EXPECT_TRUE(fromEnv.Probe(base::Context{}).available);
}

TEST(ShownURL, DropsUserInfoQueryAndFragment) {
  struct Case {
    std::string in, want;
  };
  for (const Case& c : std::vector<Case>{
           {"https://svc.test/v1", "https://svc.test/v1"},
           {"https://u:p@svc.test/v1?key=k#x", "https://svc.test/v1"},
           {"http://u@127.0.0.1:9/a@b", "http://127.0.0.1:9/a@b"},
           {"https://svc.test?x=1", "https://svc.test"},
       }) {
    EXPECT_EQ(shownURL(c.in), c.want) << c.in;
  }
}

}  // namespace
}  // namespace vantle::agent
