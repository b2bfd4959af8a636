/*
 * Runs RemoteBackend against a small HTTP server inside the test process and checks the requests
 * it sends and how it reads the answers. Each test gives fakeDaemon an answering function, points
 * a backend at its base(), makes calls and then compares the list from seen() by position, so both
 * the order and the number of requests are part of what is tested. The answering function runs on
 * server threads while the test body runs on its own, so data that both change needs a lock. The
 * last test uses a real file on disk, because reuse of a document id depends on whether the
 * daemon's file still exists.
 */
#include "mcp/remote.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "json/parse.h"
#include "json/write.h"

namespace vantle::mcp {
namespace {

using ::testing::HasSubstr;

// One request as the server received it. The target is kept undecoded with its query, so tests can
// compare the exact escaping the backend produced.
struct seenRequest {
  std::string method, target, body;
  httplib::Headers headers;
  // Gives "(none)" for a header that was not sent, which keeps it apart from one sent with an
  // empty value. The lookup ignores letter case, as httplib's header map does.
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "(none)" : it->second;
  }
};

// A daemon stand-in on 127.0.0.1: records every request and answers through answer().
class fakeDaemon {
 public:
  using Answer = std::function<void(const seenRequest&, httplib::Response&)>;

  // Returns only once the server is accepting requests, so a test may call the backend straight
  // away. The handler keeps a pointer to this object, which therefore has to stay in place while
  // the server runs.
  explicit fakeDaemon(Answer answer) : answer_(std::move(answer)) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      seenRequest s{req.method, req.target, req.body, req.headers};
      {
        // The request is recorded before it is answered, so once a backend call has returned with
        // its answer, seen() already holds the request. The lock covers only the list and is
        // released before answer_ runs, so a slow answer does not block seen().
        std::lock_guard lock(mu_);
        seen_.push_back(s);
      }
      answer_(s, res);
    };
    srv_.Get(".*", handle);
    srv_.Post(".*", handle);
    // The system picks a free port, so several daemons can exist without agreeing on numbers;
    // base() passes the choice on.
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~fakeDaemon() {
    // Stopping comes first because it makes listen_after_bind return; without it join would wait
    // forever. Joining before the members go away also keeps the handler from using a destroyed
    // list or mutex.
    srv_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy taken under the lock. Requests that arrive later do not show up in it, so a
  // test calls this again after more backend calls.
  std::vector<seenRequest> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  Answer answer_;
  httplib::Server srv_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<seenRequest> seen_;
};

void reply(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

// Opens every document as "d1" and answers other routes with {"ok": true}.
void daemonAnswers(const seenRequest& r, httplib::Response& res) {
  if (r.method == "POST" && r.target == "/api/documents") {
    reply(res, 200, R"({"id":"d1","path":"/x.vnt","name":"x","revision":1,"dirty":false})");
  } else {
    reply(res, 200, R"({"ok":true})");
  }
}

// The path an open request asked for. A body that does not parse gives "", so the comparison in
// the test fails instead of reading a missing value.
std::string postedPath(const seenRequest& r) {
  auto body = json::Parse(r.body);
  return body ? body->Get("path").AsString() : "";
}

// Covers the three ways a path becomes absolute: joined to Dir, kept because it already is
// absolute, and joined to the working directory when Dir is empty.
TEST(RemoteBackend, ResolvesDocumentPaths) {
  fakeDaemon daemon(daemonAnswers);
  RemoteBackend withDir = NewRemoteBackend(daemon.base(), "", "");
  withDir.Dir = "/work/site";
  ASSERT_TRUE(withDir.State(base::Background(), "designs/home.vnt"));
  ASSERT_TRUE(withDir.State(base::Background(), "/abs/other.vnt"));
  RemoteBackend noDir = NewRemoteBackend(daemon.base(), "", "");
  ASSERT_TRUE(noDir.State(base::Background(), "designs/../home.vnt"));
  auto seen = daemon.seen();
  // Three state reads, each an open followed by a GET, make six requests: the opens are at 0, 2
  // and 4, the reads at 1, 3 and 5.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(postedPath(seen[0]), "/work/site/designs/home.vnt");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].target, "/api/documents/d1/state");
  EXPECT_EQ(postedPath(seen[2]), "/abs/other.vnt");
  // The path is also normalised: "designs/../home.vnt" arrives as "home.vnt" under the working
  // directory.
  EXPECT_EQ(postedPath(seen[4]), (std::filesystem::current_path() / "home.vnt").string());
}

// An empty token or agent id must leave its header out entirely, not send it blank. Skill needs no
// document, so each backend makes exactly one request and the two can be told apart by index.
TEST(RemoteBackend, Headers) {
  fakeDaemon daemon(daemonAnswers);
  RemoteBackend bare = NewRemoteBackend(daemon.base(), "", "");
  ASSERT_TRUE(bare.Skill(base::Background(), "vantle"));
  RemoteBackend agent = NewRemoteBackend(daemon.base(), "s3cret", "0123456789abcdef");
  ASSERT_TRUE(agent.Skill(base::Background(), "vantle"));
  auto seen = daemon.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].header("Authorization"), "(none)");
  EXPECT_EQ(seen[0].header("X-Vantle-Agent"), "(none)");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer s3cret");
  EXPECT_EQ(seen[1].header("X-Vantle-Agent"), "0123456789abcdef");
}

TEST(RemoteBackend, RoutesAndBodies) {
  fakeDaemon daemon(daemonAnswers);
  RemoteBackend b = NewRemoteBackend(daemon.base(), "t", "0123456789abcdef");
  const base::Context ctx;
  // Outer slashes are dropped while inner ones stay as separators. In the next call each segment
  // is escaped on its own, so "?" and "#" become %3F and %23 and cannot start a query or fragment.
  ASSERT_TRUE(b.Skill(ctx, "/vantle/guide/landing-page/"));
  ASSERT_TRUE(b.Skill(ctx, "my skill/a?b#c.md"));
  ASSERT_TRUE(b.Comments(ctx, "/x.vnt", "", false));
  ASSERT_TRUE(b.Comments(ctx, "/x.vnt", "page 1&b=2", true));
  ASSERT_TRUE(b.ReplyComment(ctx, "/x.vnt", "t/1 2", "<b>thanks</b>"));
  ASSERT_TRUE(b.Spawn(ctx, "/x.vnt", {{"n1", "hero"}, {"n2", "footer"}}));
  // No list of ids is sent as null, which the daemon can tell apart from an empty list.
  ASSERT_TRUE(b.WaitAgents(ctx, std::nullopt));
  ASSERT_TRUE(b.WaitAgents(ctx, std::vector<std::string>{"a1"}));

  struct want {
    std::string method, target, body;  // body "" when not checked
  };
  // The eight calls make twelve requests: the skill and wait calls take one each, while the
  // comment, reply and spawn calls each open the document first. A changed number of opens shifts
  // all later rows.
  const std::vector<want> wants = {
      {"GET", "/api/skills/vantle/guide/landing-page", ""},
      {"GET", "/api/skills/my%20skill/a%3Fb%23c.md", ""},
      {"POST", "/api/documents", R"({"path":"/x.vnt"})"},
      {"GET", "/api/documents/d1/comments?agent=1", ""},
      {"POST", "/api/documents", ""},
      {"GET", "/api/documents/d1/comments?agent=1&page=page+1%26b%3D2&resolved=1", ""},
      {"POST", "/api/documents", ""},
      {"POST", "/api/documents/d1/comments/t%2F1%202", R"({"body":"\u003cb\u003ethanks\u003c/b\u003e","by":"agent"})"},
      {"POST", "/api/documents", ""},
      {"POST", "/api/documents/d1/agent/spawn", R"({"agents":[{"nodeId":"n1","task":"hero"},{"nodeId":"n2","task":"footer"}]})"},
      {"POST", "/api/agent/wait", R"({"ids":null})"},
      {"POST", "/api/agent/wait", R"({"ids":["a1"]})"},
  };
  auto seen = daemon.seen();
  ASSERT_EQ(seen.size(), wants.size());
  for (size_t i = 0; i < wants.size(); ++i) {
    EXPECT_EQ(seen[i].method, wants[i].method) << i;
    EXPECT_EQ(seen[i].target, wants[i].target) << i;
    if (!wants[i].body.empty()) {
      EXPECT_EQ(seen[i].body, wants[i].body) << i;
    }
    if (seen[i].method == "POST") {
      EXPECT_EQ(seen[i].header("Content-Type"), "application/json") << i;
    }
  }
}

// Checks both directions of a run: the request fields as the exact JSON text, including the third
// edit field as "all", and the answer's names and images read back into a RunResult.
TEST(RemoteBackend, Execute) {
  fakeDaemon daemon([](const seenRequest& r, httplib::Response& res) {
    if (r.target == "/api/documents") return daemonAnswers(r, res);
    reply(res, 200, R"({"success":true,"names":{"card":"n1"},"images":["iVBOR"],"logs":["hi"]})");
  });
  RemoteBackend b = NewRemoteBackend(daemon.base(), "", "");
  execute::Request req{.input = "Print(1);", .edits = {{"a", "b", true}}, .editID = "e1"};
  auto result = b.Execute(base::Background(), "/x.vnt", req);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->names.at("card"), "n1");
  EXPECT_EQ(result->images, std::vector<std::string>{"iVBOR"});
  auto seen = daemon.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].target, "/api/documents/d1/execute");
  EXPECT_EQ(seen[1].body, R"({"input":"Print(1);","edits":[{"find":"a","replace":"b","all":true}],"editId":"e1"})");
  EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
}

// A refusal with a JSON body is decoded as a run result: "success" is missing and so reads as
// false, and "error" supplies the text. Execute therefore succeeds as a call and the caller has to
// look at result->success. A body that is not JSON takes the other way out, see "execute not json"
// in ErrorTexts.
TEST(RemoteBackend, RefusedTokenReadsAsAFailedRun) {
  fakeDaemon daemon([](const seenRequest& r, httplib::Response& res) {
    if (r.target == "/api/documents") return daemonAnswers(r, res);
    reply(res, 401, R"({"error":"unauthorized"})");
  });
  RemoteBackend b = NewRemoteBackend(daemon.base(), "wrong", "");
  auto result = b.Execute(base::Background(), "/x.vnt", {.input = "1"});
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->error, "unauthorized");
}

TEST(RemoteBackend, ErrorTexts) {
  struct errCase {
    std::string name;
    int openStatus;
    std::string openBody;
    int otherStatus;
    std::string otherBody;
    std::function<base::Status(RemoteBackend&)> op;
    std::string want;  // exact, or prefix when it ends in "…"
  };
  // These wrappers drop the value and keep only the error, so calls with different result types
  // fit the one op signature of the table.
  auto state = [](RemoteBackend& b) -> base::Status {
    auto r = b.State(base::Background(), "/x.vnt");
    if (!r) return base::Fail(r.error());
    return base::Ok();
  };
  auto exec = [](RemoteBackend& b) -> base::Status {
    auto r = b.Execute(base::Background(), "/x.vnt", {.input = "1"});
    if (!r) return base::Fail(r.error());
    return base::Ok();
  };
  auto skill = [](RemoteBackend& b) -> base::Status {
    auto r = b.Skill(base::Background(), "missing");
    if (!r) return base::Fail(r.error());
    return base::Ok();
  };
  auto wait = [](RemoteBackend& b) -> base::Status {
    auto r = b.WaitAgents(base::Background(), std::nullopt);
    if (!r) return base::Fail(r.error());
    return base::Ok();
  };
  const std::string ok = R"({"id":"d1"})";
  // Failed POSTs such as open and wait quote the daemon's "error" text, and nothing after the
  // colon when that is not a text. Failed GETs name the route instead: "boom" does not appear in
  // the message for the state read.
  const std::vector<errCase> cases = {
      {"busy", 409, R"({"error":"document is open in another process"})", 200, "{}", state,
       "daemon returned 409: document is open in another process"},
      {"no id", 200, R"({"path":"/x.vnt"})", 200, "{}", state, "daemon returned no document id"},
      {"empty id", 200, R"({"id":""})", 200, "{}", exec, "daemon returned no document id"},
      {"error not text", 500, R"({"error":{"m":1}})", 200, "{}", state, "daemon returned 500: "},
      {"open not json", 200, "<html>", 200, "{}", state, "decode daemon response: …"},
      {"get status", 200, ok, 500, R"({"error":"boom"})", state,
       "daemon returned 500 for /api/documents/d1/state"},
      {"get not json", 200, ok, 200, "nope", state, "invalid character …"},
      {"skill missing", 200, ok, 404, R"({"error":"skill \"missing\" not found"})", skill,
       "daemon returned 404 for /api/skills/missing"},
      {"execute not json", 200, ok, 502, "bad gateway", exec, "decode execute result: …"},
      {"wait refused", 200, ok, 403, R"({"error":"only agents the app started can"})", wait,
       "daemon returned 403: only agents the app started can"},
  };
  for (const errCase& c : cases) {
    // Each case gets its own server and backend, so no document id carries over. Capturing c by
    // reference holds because the server is stopped at the end of the same pass.
    fakeDaemon daemon([&c](const seenRequest& r, httplib::Response& res) {
      if (r.target == "/api/documents") {
        reply(res, c.openStatus, c.openBody);
      } else {
        reply(res, c.otherStatus, c.otherBody);
      }
    });
    RemoteBackend b = NewRemoteBackend(daemon.base(), "", "");
    auto status = c.op(b);
    ASSERT_FALSE(status) << c.name;
    const std::string& text = status.error().Text();
    if (c.want.ends_with("…")) {
      // The mark is several bytes long in UTF-8, so its length is taken from the string itself and
      // not assumed to be one.
      std::string prefix = c.want.substr(0, c.want.size() - std::string("…").size());
      EXPECT_TRUE(text.starts_with(prefix)) << c.name << ": " << text;
    } else {
      EXPECT_EQ(text, c.want) << c.name;
    }
  }
}

TEST(RemoteBackend, UnreachableDaemon) {
  int port;
  {
    // Borrows a free port and gives it back: when the block ends the server has stopped, so
    // nothing is expected to listen there. The last colon is searched because "http:" contains one
    // as well.
    fakeDaemon gone(daemonAnswers);
    port = std::stoi(gone.base().substr(gone.base().rfind(':') + 1));
  }
  RemoteBackend b = NewRemoteBackend("http://127.0.0.1:" + std::to_string(port), "", "");
  auto state = b.State(base::Background(), "/x.vnt");
  ASSERT_FALSE(state);
  // The state read fails at its first step, so the error names the open route and not the state
  // route.
  EXPECT_TRUE(state.error().Text().starts_with("daemon request /api/documents: ")) << state.error().Text();
  auto skill = b.Skill(base::Background(), "vantle");
  ASSERT_FALSE(skill);
  EXPECT_TRUE(skill.error().Text().starts_with("daemon request /api/skills/vantle: "));
}

// Spawning takes both the flag and an agent id, asking only the agent id. The token plays no part:
// the backend that has one but no agent id can do neither. No server is started, since these
// answers come from the backend's own fields.
TEST(RemoteBackend, Capabilities) {
  RemoteBackend none = NewRemoteBackend("http://127.0.0.1:1", "t", "");
  none.Spawning = true;
  EXPECT_FALSE(none.CanSpawn());
  EXPECT_FALSE(none.CanAsk());
  RemoteBackend agent = NewRemoteBackend("http://127.0.0.1:1", "", "abc");
  EXPECT_FALSE(agent.CanSpawn());
  EXPECT_TRUE(agent.CanAsk());
  agent.Spawning = true;
  EXPECT_TRUE(agent.CanSpawn());
}

TEST(RemoteBackend, AskUser) {
  fakeDaemon daemon([](const seenRequest&, httplib::Response& res) {
    reply(res, 200, R"({"questionId":"q-7","status":"pending"})");
  });
  RemoteBackend b = NewRemoteBackend(daemon.base(), "", "abc");
  // The uneven spacing, the extra "zeta" member and the number 1.50 would probably not survive
  // decoding and writing again, so the equality check below shows that the questions are passed on
  // byte for byte.
  const std::string asked = R"({"questions": [{"question":"Q?"}], "zeta": 1.50})";
  auto first = b.AskUser(base::Background(), "", asked);
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(first->QuestionID, "q-7");
  EXPECT_EQ(first->Status, "pending");
  // With a question id and no questions, the call asks after the earlier question, and the body
  // carries just the id.
  auto again = b.AskUser(base::Background(), "q-7", "");
  ASSERT_TRUE(again);
  auto seen = daemon.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/api/agent/ask");
  EXPECT_EQ(seen[0].body, asked);
  EXPECT_EQ(seen[1].body, R"({"questionId":"q-7"})");
}

TEST(Escape, PathAndQuery) {
  // Characters such as "&", "+" and "=" stay as they are in a path segment but are escaped in a
  // query value, where they have a meaning. A space is %20 in the first and "+" in the second, and
  // "é" is escaped as its two UTF-8 bytes.
  EXPECT_EQ(pathEscape("a b/c?d;e,f$&+:=@~"), "a%20b%2Fc%3Fd%3Be%2Cf$&+:=@~");
  EXPECT_EQ(queryEscape("a b&c=d/é"), "a+b%26c%3Dd%2F%C3%A9");
}

}  // namespace
}  // namespace vantle::mcp

namespace vantle::mcp {
namespace {

// A document file the fake daemon names as the file it opened.
class docFile {
 public:
  docFile() {
    // mkdtemp writes the chosen name over the X characters, so it needs a changeable string that
    // ends in them.
    std::string tmpl = (std::filesystem::temp_directory_path() / "mcp-remote-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data()) ? tmpl : "";
    path_ = dir_ + "/card.vnt";
    // The file stays empty, as only its existence matters to the backend; the content is never
    // sent.
    std::FILE* f = std::fopen(path_.c_str(), "w");
    if (f) std::fclose(f);
  }
  // Removes the whole folder, which also takes care of the file after a test has renamed it.
  ~docFile() { std::filesystem::remove_all(dir_); }
  const std::string& path() const { return path_; }

 private:
  std::string dir_, path_;
};

TEST(RemoteBackend, OpensADocumentOnlyUntilTheDaemonHasIt) {
  docFile file;
  // Guards open, which the server thread reads and sets and the test body clears.
  std::mutex mu;
  bool open = false;  // whether the fake daemon has the document open
  fakeDaemon daemon([&](const seenRequest& r, httplib::Response& res) {
    std::lock_guard lock(mu);
    if (r.target == "/api/documents") {
      open = true;
      json::Value info = json::Value::Record();
      info.Set("id", "d1");
      // The answer names a file that really exists, unlike the "/x.vnt" of the other tests, and
      // this lets the backend reuse the id.
      info.Set("path", file.path());
      return reply(res, 200, *json::Write(info));
    }
    if (!open) return reply(res, 404, R"({"error":"document not open; POST /api/documents first"})");
    if (r.target == "/api/documents/d1/state") return reply(res, 200, R"({"page":"p1"})");
    reply(res, 200, R"({"success":true})");
  });
  RemoteBackend b = NewRemoteBackend(daemon.base(), "", "");
  // The requests from index from onwards as "METHOD target". The indexes passed below are running
  // totals: 2 after the first run, 3 after the second, 4 after the state read, then 7 and 9.
  auto targets = [&](size_t from) {
    std::vector<std::string> out;
    auto seen = daemon.seen();
    for (size_t i = from; i < seen.size(); ++i) out.push_back(seen[i].method + " " + seen[i].target);
    return out;
  };
  using V = std::vector<std::string>;
  const std::string open1 = "POST /api/documents", exec = "POST /api/documents/d1/execute";

  auto run = [&] {
    auto r = b.Execute(base::Background(), file.path(), {.input = "1"});
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_TRUE(r->success) << r->error;
  };
  run();
  EXPECT_EQ(targets(0), (V{open1, exec}));
  run();  // the daemon has it: straight to the run
  EXPECT_EQ(targets(2), (V{exec}));
  auto state = b.State(base::Background(), file.path());
  ASSERT_TRUE(state) << state.error().Text();
  EXPECT_EQ(state->Get("page").AsString(), "p1");
  EXPECT_EQ(targets(3), (V{"GET /api/documents/d1/state"}));

  {
    // The lock must be released before the next run: the handler takes the same mutex, so holding
    // it would leave the run waiting for an answer that cannot come.
    std::lock_guard lock(mu);
    open = false;  // closed in the daemon: the refused run is not the answer
  }
  run();
  // The known id is tried first and gets a 404, then the path is opened and the run is sent again,
  // which makes three requests for one call.
  EXPECT_EQ(targets(4), (V{exec, open1, exec}));

  // Renamed away: the path may name another document now, so it is opened again.
  std::filesystem::rename(file.path(), file.path() + ".old");
  // The daemon still has the document open and would accept the id, so the new open comes from the
  // backend's own check of the file.
  run();
  EXPECT_EQ(targets(7), (V{open1, exec}));
  run();  // the daemon's file is still gone
  // The open just made reported the same missing file, so its id is not reused either, and each
  // run opens again while the file is gone.
  EXPECT_EQ(targets(9), (V{open1, exec}));
}

}  // namespace
}  // namespace vantle::mcp
