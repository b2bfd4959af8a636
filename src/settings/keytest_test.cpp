/*
 * Runs Service::Test end to end against an HTTP server on the loopback address, checking the exact
 * result and the requests that arrived. Each fixture starts its own server, writes a config.json
 * that points the service addresses at it, and then creates the service. A test registers answers
 * by path, runs the key test and reads the recorded requests back. A path without an answer gives
 * 404, which several cases use as their model check or missing route. Expected messages contain
 * default model names, so changing a default in the settings changes these tests too.
 */
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "base/context.h"
#include "fsx/testdir.h"
#include "json/write.h"
#include "settings/settings.h"

namespace vantle::settings {
namespace {

using fsx::TestDir;

// A stand-in for a provider's API on a loopback port: fixed answers by path, and a record of
// every request it received.
class FakeAPI {
 public:
  struct Seen {
    std::string target;  // path and query as sent
    httplib::Headers headers;
    // Gives the first value of the header, or "" when it was not sent, so an absent header and an
    // empty one look alike.
    std::string Header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? "" : it->second;
    }
  };
  // The defaults describe a plain success, so Set(path, {}) registers a 200 with an empty JSON
  // object.
  struct Answer {
    int status = 200;
    std::string body = "{}";
    httplib::Headers headers = {};
  };

  FakeAPI() {
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's threads while the test calls Set and Requests from its
      // own.
      std::lock_guard lock(mu_);
      // Recorded before the lookup, so requests to unknown paths are seen as well.
      seen_.push_back({req.target, req.headers});
      // Looks up the decoded path without its query. "/v1/models?limit=1" therefore finds the
      // answer for "/v1/models", while the recorded target keeps the query.
      auto it = answers_.find(req.path);
      if (it == answers_.end()) {
        res.status = 404;
        res.set_content(R"({"error": "no such route"})", "application/json");
        return;
      }
      res.status = it->second.status;
      for (const auto& [k, v] : it->second.headers) res.set_header(k, v);
      res.set_content(it->second.body, "application/json");
    };
    http_.Get(".*", serve);
    // Binding happens before the thread starts, so the port is known by the time the constructor
    // returns and can go into the config.
    port_ = http_.bind_to_any_port("127.0.0.1");
    // Listening blocks, so it needs a thread of its own. The wait that follows keeps a test from
    // going on before the server runs.
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::yield();
  }
  ~FakeAPI() {
    // Stopping makes the listening call return; without it the join would wait forever. The join
    // must come before the members go, as the thread uses them.
    http_.stop();
    thread_.join();
  }

  void Set(const std::string& path, Answer a) {
    std::lock_guard lock(mu_);
    answers_[path] = std::move(a);
  }
  std::vector<Seen> Requests() {
    // Returns a copy taken under the lock, so the caller can go through it while the server is
    // still running.
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::string Base() const { return fmt::format("http://127.0.0.1:{}", port_); }
  // The form in which the messages name the endpoint, without scheme or path.
  std::string Host() const { return fmt::format("127.0.0.1:{}", port_); }

 private:
  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
  // Guards answers_ and seen_, which the test and the server threads share.
  std::mutex mu_;
  std::map<std::string, Answer> answers_;
  std::vector<Seen> seen_;
};

// A loopback port that nothing listens on.
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroing leaves the port at 0, which asks the system to pick a free one.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  // The chosen port is known only after the bind, so it is read back from the socket before the
  // socket is closed.
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  // The port is stored in network byte order and has to be converted before it is printed into an
  // address.
  return ntohs(sa.sin_port);
}

// A service whose five provider addresses and image endpoint point at one fake API.
struct KeyTestFixture {
  TestDir home;
  FakeAPI api;
  std::map<std::string, std::string> env;
  std::unique_ptr<Service> svc;

  // The extra text is raw JSON members without a leading comma, and vars stands in for environment
  // variables.
  explicit KeyTestFixture(std::string extra = "", std::map<std::string, std::string> vars = {})
      : env(std::move(vars)) {
    std::string file = "{";
    for (const char* key : {"gemini_api_base_url", "openai_api_base_url", "recraft_api_base_url",
                            "anthropic_api_base_url", "unsplash_api_base_url"}) {
      // The trailing slash has to be dropped by the code under test: the expected targets, such as
      // "/v1/models", would otherwise begin with two slashes.
      file += fmt::format(R"("{}": "{}/",)", key, api.Base());
    }
    file += fmt::format(R"("image_api_base_url": "{}/api/v1/")", api.Base());
    // Extra members come last, so one that repeats an address above replaces it. The test of the
    // unreachable service depends on this.
    if (!extra.empty()) file += "," + extra;
    file += "}";
    TestDir::Write(home / "config.json", file);
    // Variables are looked up in the map, and an unset one reads as an empty string, so a test can
    // supply a key without touching the process environment.
    auto made = Service::New(home.Path(), nullptr, [this](std::string_view name) {
      auto it = env.find(std::string(name));
      return it == env.end() ? std::string() : it->second;
    });
    EXPECT_TRUE(made) << made.error().Text();
    if (made) svc = std::move(*made);
  }

  // For calls that should give a result. An error is recorded as a test failure and replaced by a
  // result that matches no expected text; tests that expect an error call svc->Test themselves.
  TestResult test(std::string_view provider, std::string_view key = "the-key") {
    auto r = svc->Test(base::Background(), provider, key);
    EXPECT_TRUE(r) << r.error().Text();
    return r ? *r : TestResult{false, false, "(error)"};
  }
};

// Comparing the written JSON also checks that the warning member is left out when it is not set.
std::string resultText(const TestResult& r) { return json::Write(r.ToJSON()).value(); }
// The message is pasted in without escaping, so it must not contain quotes or backslashes.
std::string failed(const std::string& m) { return R"({"ok":false,"message":")" + m + "\"}"; }
std::string passed(const std::string& m) { return R"({"ok":true,"message":")" + m + "\"}"; }
std::string warned(const std::string& m) {
  return R"({"ok":true,"warning":true,"message":")" + m + "\"}";
}

TEST(KeyTest, EachProviderSendsItsOneRequest) {
  struct Case {
    std::string provider;
    std::string target;  // of the test request
    std::map<std::string, std::string> headers;
  };
  const std::vector<Case> cases = {
      {"gemini", "/v1beta/models?pageSize=1", {{"x-goog-api-key", "the-key"}}},
      {"openai", "/v1/models", {{"Authorization", "Bearer the-key"}}},
      {"recraft", "/v1/users/me", {{"Authorization", "Bearer the-key"}}},
      {"anthropic", "/v1/models?limit=1",
       {{"x-api-key", "the-key"}, {"anthropic-version", "2023-06-01"}}},
      {"unsplash", "/photos?per_page=1", {{"Authorization", "Client-ID the-key"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    KeyTestFixture f;
    // All the probe routes are answered for each provider, so a request sent to the wrong one
    // shows up in the target comparison below.
    f.api.Set("/v1beta/models", {});
    f.api.Set("/v1/models", {});
    f.api.Set("/v1/users/me", {});
    f.api.Set("/photos", {});
    // The spaces and the line break must be trimmed away, since the headers are compared with the
    // bare key.
    const TestResult r = f.test(c.provider, "  the-key\n");
    const auto seen = f.api.Requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].target, c.target);
    EXPECT_EQ(seen[0].Header("User-Agent"), "vantle/0.1");
    for (const auto& [name, value] : c.headers) EXPECT_EQ(seen[0].Header(name), value) << name;
    // These three have no model check, so one request is all they send. The other two go on to ask
    // about their model, which has no answer here, so their result is not compared.
    if (c.provider == "recraft" || c.provider == "anthropic" || c.provider == "unsplash") {
      EXPECT_EQ(resultText(r), passed("Key works."));
      EXPECT_EQ(seen.size(), 1u);
    }
  }
}

TEST(KeyTest, StatusesOfTheTestRequest) {
  const std::pair<int, std::string> cases[] = {
      {401, failed("The provider refused this key (HTTP 401).")},
      {403, failed("The provider refused this key (HTTP 403).")},
      {402, failed("The key is valid but the account is out of credit.")},
      {429, failed("The provider is rate limiting this key; try again shortly.")},
      {404, failed("Unexpected answer from the provider (HTTP 404).")},
      {500, failed("Unexpected answer from the provider (HTTP 500).")},
      {204, passed("Key works.")},
  };
  for (const auto& [status, want] : cases) {
    KeyTestFixture f;
    // Recraft has no model check, so the status of this single request decides the whole result.
    f.api.Set("/v1/users/me", {.status = status});
    EXPECT_EQ(resultText(f.test("recraft")), want) << status;
  }
}

TEST(KeyTest, ARedirectIsNotFollowed) {
  KeyTestFixture f;
  f.api.Set("/v1/models", {.status = 302, .body = "", .headers = {{"Location", "/elsewhere"}}});
  // The target would answer 200, so following the redirect would show both in the result and in
  // the number of requests.
  f.api.Set("/elsewhere", {});
  EXPECT_EQ(resultText(f.test("openai")), failed("Unexpected answer from the provider (HTTP 302)."));
  const auto seen = f.api.Requests();
  ASSERT_EQ(seen.size(), 1u) << "the key never travels to the redirect's address";
  EXPECT_EQ(seen[0].target, "/v1/models");
}

TEST(KeyTest, TheModelCheckAfterAWorkingKey) {
  const std::string model = "gpt-image-1";
  // Here 401 and 429 give warnings, not the refusals of the previous test, because the key has
  // already passed its own request.
  const std::pair<int, std::string> cases[] = {
      {200, passed("Key works and gpt-image-1 is available.")},
      {404, failed("Key works, but the model gpt-image-1 is not available to it.")},
      {400, failed("Key works, but the model gpt-image-1 is not available to it.")},
      {500, warned("Key works. Could not check the model gpt-image-1.")},
      {401, warned("Key works. Checking the model gpt-image-1 answered HTTP 401.")},
      {429, warned("Key works. Checking the model gpt-image-1 answered HTTP 429.")},
  };
  for (const auto& [status, want] : cases) {
    KeyTestFixture f;
    f.api.Set("/v1/models", {});
    // The list and the single model are separate paths, so the key can succeed while the model
    // check gets the status under test.
    f.api.Set("/v1/models/" + model, {.status = status});
    EXPECT_EQ(resultText(f.test("openai")), want) << status;
    const auto seen = f.api.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].target, "/v1/models/gpt-image-1");
    EXPECT_EQ(seen[1].Header("Authorization"), "Bearer the-key") << "the same key";
  }
}

TEST(KeyTest, GeminiModelCheck) {
  {
    KeyTestFixture f;  // the default model, 404 on its check
    f.api.Set("/v1beta/models", {});
    EXPECT_EQ(resultText(f.test("gemini")),
              failed("Key works, but the model gemini-2.5-flash-image is not available to it."));
  }
  {
    KeyTestFixture f(R"("gemini_image_model": "tuned/model one")");
    f.api.Set("/v1beta/models", {});
    // Registered under the decoded path, which is how the fake server looks it up; the escaped
    // form is visible in the recorded target alone.
    f.api.Set("/v1beta/models/tuned/model one", {});
    EXPECT_EQ(resultText(f.test("gemini")), passed("Key works and tuned/model one is available."))
        << "escaped as one segment, then decoded by the server";
    EXPECT_EQ(f.api.Requests().at(1).target, "/v1beta/models/tuned%2Fmodel%20one");
  }
  {
    KeyTestFixture f;  // the model check cannot be made: the service is gone
    f.api.Set("/v1beta/models", {.status = 200});
    f.api.Set("/v1beta/models/gemini-2.5-flash-image", {.status = 503});
    EXPECT_EQ(resultText(f.test("gemini")),
              warned("Key works. Could not check the model gemini-2.5-flash-image."));
  }
}

TEST(KeyTest, WhichKeyIsTested) {
  {
    // No key typed: the variable's key.
    KeyTestFixture f("", {{"OPENAI_API_KEY", "sk-from-env"}});
    // Even a refusal proves the point, as the request carries the key that was chosen.
    f.api.Set("/v1/models", {.status = 401});
    EXPECT_EQ(resultText(f.test("openai", "   ")),
              failed("The provider refused this key (HTTP 401)."));
    EXPECT_EQ(f.api.Requests().at(0).Header("Authorization"), "Bearer sk-from-env");
  }
  {
    // No key typed: the saved key.
    KeyTestFixture f(R"("unsplash_access_key": "saved-access")");
    f.api.Set("/photos", {});
    EXPECT_EQ(resultText(f.test("unsplash", "")), passed("Key works."));
    EXPECT_EQ(f.api.Requests().at(0).Header("Authorization"), "Client-ID saved-access");
  }
  {
    // None at all: nothing is sent.
    KeyTestFixture f;
    // Covers both ways through Test: the first five names use the probe table, the last three go
    // to checkEndpoint, and each has its own test for a missing key.
    for (const char* provider : {"gemini", "openai", "recraft", "anthropic", "unsplash",
                                 "image", "openrouter", "vector"}) {
      EXPECT_EQ(resultText(f.test(provider, "")), failed("No key is set.")) << provider;
    }
    // The check for a missing key has to come before the first request for this to hold.
    EXPECT_TRUE(f.api.Requests().empty());
  }
}

TEST(KeyTest, UnreachableServiceAndUnknownProvider) {
  const int port = closedPort();
  // This repeats an address that the fixture has already written, and the later one counts.
  KeyTestFixture f(fmt::format(R"("recraft_api_base_url": "http://127.0.0.1:{}")", port));
  EXPECT_EQ(resultText(f.test("recraft")), failed(fmt::format("Could not reach 127.0.0.1:{}.", port)));

  auto unknown = f.svc->Test(base::Background(), "midjourney", "k");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(base::Is(unknown.error(), ErrUnknownProvider));
  EXPECT_EQ(unknown.error().Text(), R"(unknown provider "midjourney")");
  // Neither call reached the fake server: one went to the closed port, the other stopped at the
  // provider name.
  EXPECT_TRUE(f.api.Requests().empty());

  // The service already exists when the file is broken, so the error shows that the settings are
  // read again for each test.
  TestDir::Write(f.home / "config.json", "{");
  auto broken = f.svc->Test(base::Background(), "recraft", "k");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Text(), "load settings: parse config.json: unexpected end of JSON input");
}

// A model list entry.
std::string model(const std::string& id, const std::string& modalities = R"(["image"])",
                  const std::string& description = "") {
  // Doubled braces are literal ones for fmt. The modalities go in as raw JSON, so "null" and "[]"
  // can be passed to describe a model that does not say what it makes.
  return fmt::format(
      R"({{"id": "{}", "name": "{}", "description": "{}", "architecture": {{"output_modalities": {}}}}})",
      id, id, description, modalities);
}
std::string list(const std::vector<std::string>& models) {
  std::string out = R"({"data": [)";
  // Each entry after the first gets a comma in front; no models at all give {"data": []}.
  for (size_t i = 0; i < models.size(); ++i) out += (i ? "," : "") + models[i];
  return out + "]}";
}

TEST(KeyTest, ImageEndpoint) {
  // The default image model, which applies because the fixtures below do not set another.
  const std::string m = "recraft/recraft-v4.1";
  struct Case {
    std::string name;
    int keyStatus;
    int listStatus;
    std::string body;
    std::string want;  // "<host>" stands for the fake API's host
  };
  // Where the model is missing, the lists are out of order so that sorting shows. In the case with
  // four candidates, the text model and the one with no modalities must not be suggested.
  const std::vector<Case> cases = {
      {"confirmed key, model offered", 200, 200, list({model("a/b"), model(m)}),
       passed("Key works and <host> offers " + m + ".")},
      {"no /key route", 404, 200, list({model(m)}),
       warned("<host> offers " + m + ". The key is confirmed on the first generation.")},
      {"a model that does not say what it makes", 200, 200,
       list({model(m, "null")}), passed("Key works and <host> offers " + m + ".")},
      {"empty list", 200, 200, list({}),
       warned("Key works. <host> lists no models, so " + m +
              " is confirmed on the first generation.")},
      {"not JSON", 404, 200, "<html>",
       warned("<host> lists no models, so " + m + " is confirmed on the first generation.")},
      {"list refused", 404, 500, list({model(m)}),
       warned("<host> lists no models, so " + m + " is confirmed on the first generation.")},
      {"model missing, four candidates", 200, 200,
       list({model("z/one"), model("a/two"), model("text/only", R"(["text"])"),
             model("m/three"), model("b/four"), model("none/listed", "[]")}),
       failed("<host> does not offer " + m +
              ". Image models it offers: a/two, b/four, m/three, z/one.")},
      {"model missing, six candidates", 200, 200,
       list({model("f"), model("e"), model("d"), model("c"), model("b"), model("a")}),
       failed("<host> does not offer " + m +
              ". Image models it offers include a, b, c, d and 2 more.")},
      {"model missing, no candidate", 200, 200, list({model("t", R"(["text"])")}),
       failed("<host> does not offer " + m + ".")},
      {"model makes no images", 200, 200, list({model(m, R"(["text"])"), model("img")}),
       failed(m + " does not make images on <host>. Image models it offers: img.")},
      {"key refused", 401, 200, list({model(m)}),
       failed("The provider refused this key (HTTP 401).")},
      {"list says out of credit", 200, 402, list({model(m)}),
       failed("The key is valid but the account is out of credit.")},
      {"key rate limited", 429, 200, list({model(m)}),
       failed("The provider is rate limiting this key; try again shortly.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyTestFixture f;
    // These paths carry the /api/v1 prefix of the configured address, so the code must append its
    // routes to the base path and not replace it.
    f.api.Set("/api/v1/key", {.status = c.keyStatus});
    f.api.Set("/api/v1/models", {.status = c.listStatus, .body = c.body});
    std::string want = c.want;
    // The host contains the port, which is known only once the fixture exists, so it is filled in
    // here. Six is the length of the placeholder.
    for (size_t at; (at = want.find("<host>")) != std::string::npos;) {
      want.replace(at, 6, f.api.Host());
    }
    EXPECT_EQ(resultText(f.test("openrouter")), want);
    const auto seen = f.api.Requests();
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, "/api/v1/key");
    EXPECT_EQ(seen[0].Header("Authorization"), "Bearer the-key");
    // When /key answers 401 or 429 the test ends there, and no list is requested.
    if (seen.size() > 1) {
      EXPECT_EQ(seen[1].target, "/api/v1/models?output_modalities=all");
    }
  }
}

TEST(KeyTest, ImageEndpointKeyAndModelFromTheSettings) {
  // With no key typed, both the key and the model have to come from the config file.
  KeyTestFixture f(R"("openrouter_api_key": "or-saved", "openrouter_image_model": "my/model")");
  f.api.Set("/api/v1/key", {});
  f.api.Set("/api/v1/models", {.body = list({model("my/model")})});
  EXPECT_EQ(resultText(f.test("image", "")), passed("Key works and " + f.api.Host() + " offers my/model."));
  EXPECT_EQ(f.api.Requests().at(0).Header("Authorization"), "Bearer or-saved");
}

TEST(KeyTest, AnAnswerPastTheLimitIsCut) {
  KeyTestFixture f;
  f.api.Set("/api/v1/key", {});
  std::string body = list({model("recraft/recraft-v4.1")});
  // The padding goes in before the closing brace, so the whole body is valid JSON that offers the
  // model. The 16 MiB of padding plus the list exceed the limit, so the cut falls inside the
  // object and leaves it unparsable.
  body.insert(body.size() - 1, R"(, "pad": ")" + std::string(size_t{16} << 20, 'x') + "\"");
  f.api.Set("/api/v1/models", {.body = body});
  // The cut answer is no longer a whole list, so the list counts as unknown, not as a failure.
  EXPECT_EQ(resultText(f.test("image")),
            warned("Key works. " + f.api.Host() +
                   " lists no models, so recraft/recraft-v4.1 is confirmed on the first "
                   "generation."));
}

TEST(KeyTest, VectorEndpoint) {
  // The default vector model. Its id contains "vector", which is enough for it to pass as an SVG
  // model.
  const std::string v = "recraft/recraft-v4.1-vector";
  {
    // The vector service shares the image endpoint and its key.
    KeyTestFixture f(R"("openrouter_api_key": "or-saved")");
    f.api.Set("/api/v1/key", {});
    f.api.Set("/api/v1/models", {.body = list({model(v), model("plain/raster")})});
    EXPECT_EQ(resultText(f.test("vector", "")),
              passed("Key works and " + f.api.Host() + " offers " + v + "."));
    EXPECT_EQ(f.api.Requests().at(0).Header("Authorization"), "Bearer or-saved");
  }
  {
    // A model that never says SVG; a vector endpoint of its own gets no OpenRouter key.
    KeyTestFixture f(R"("openrouter_api_key": "or-saved", "openrouter_vector_model": "plain/raster",
                 "vector_api_base_url": "http://localhost:1/v")");
    // The saved OpenRouter key must not be sent to another address, so the test ends before any
    // request is made.
    EXPECT_EQ(resultText(f.test("vector", "")), failed("No key is set."));
  }
  {
    KeyTestFixture f(R"("openrouter_vector_model": "plain/raster")");
    // Without a /key route the key stays unconfirmed, so the warning ends with the sentence about
    // the first generation.
    f.api.Set("/api/v1/key", {.status = 404});
    f.api.Set("/api/v1/models",
              {.body = list({model("plain/raster"), model("x/svg-maker"),
                             model("y/pen", R"(["image"])", "Returns Vector art")})});
    EXPECT_EQ(resultText(f.test("vector")),
              warned(f.api.Host() +
                     " offers plain/raster, but nothing says it returns SVG. Pick a vector "
                     "model, or generate once to see. The key is confirmed on the first "
                     "generation."));
  }
  {
    KeyTestFixture f(R"("openrouter_vector_model": "missing")");
    f.api.Set("/api/v1/key", {});
    // All three make images, but plain/raster is not suggested because nothing in its entry
    // mentions SVG. The other two qualify through the id and the description.
    f.api.Set("/api/v1/models",
              {.body = list({model("plain/raster"), model("x/svg-maker"),
                             model("y/pen", R"(["image"])", "Returns Vector art")})});
    EXPECT_EQ(resultText(f.test("vector")),
              failed(f.api.Host() + " does not offer missing. Vector models it offers: "
                                    "x/svg-maker, y/pen."));
  }
}

}  // namespace
}  // namespace vantle::settings
