/*
 * Drives the agent routes over HTTP against a daemon whose agent manager runs one fake backend,
 * and checks status, error text and body. AgentDaemon opens the document, sends authorised
 * requests and starts runs; tests also reach the manager directly where they must wait for an end,
 * stop a run or ask a question as the agent. Tests that need a run in progress set hold before
 * starting it, since otherwise the fake finishes by itself. Refusals are listed in tables of
 * request, status and message, with the messages written out in full because clients see them.
 */
#include "api/agents.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/agent_testing.h"
#include "agent/errors.h"
#include "agent/manager.h"
#include "api/daemon_testing.h"
#include "api/stream_testing.h"
#include "base/base64.h"
#include "json/parse.h"

namespace vantle::api {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::D;
using testing::Daemon;
using testing::errorOf;
using testing::StreamClient;

constexpr char kAgentHeader[] = "X-Vantle-Agent";

// A daemon whose agent manager runs an in-process fake "claude", and one open document.
struct AgentDaemon {
  Daemon daemon;
  std::shared_ptr<agent::FakeBackend> claude = std::make_shared<agent::FakeBackend>("claude");
  std::shared_ptr<doc::Document> d;

  AgentDaemon() {
    // The manager and the test share the fake, so a test can still set hold or a script on it
    // after the daemon is up.
    daemon.eng().AgentRuns().useAgents(agent::NewManager(base::Logger::Discard(), {claude}));
    // The spawn tests point at this frame by its id "card" and expect its name "Card" back.
    d = daemon.Open(R"([{"id": "card", "type": "frame", "name": "Card", "width": 10, "height": 10}])");
  }
  // The destructor's body runs before the members are destroyed, so held runs are let go while the
  // daemon and its manager still exist.
  ~AgentDaemon() { claude->Release(); }

  // Adds the daemon's credentials to the given headers, which are taken by value so that a test
  // table stays as it is. Any method other than GET and DELETE is sent as a POST, the only kind
  // that uses the body.
  httplib::Result Send(const std::string& method, const std::string& path, const std::string& body,
                       httplib::Headers headers = {}) {
    for (const auto& h : daemon.Auth()) headers.insert(h);
    httplib::Client c = daemon.Client();
    if (method == "GET") return c.Get(path, headers);
    if (method == "DELETE") return c.Delete(path, headers);
    return c.Post(path, headers, body, "application/json");
  }
  // Starts a run through the route; the session's id.
  std::string Start(const std::string& body = R"({"backend": "claude", "prompt": "hello"})") {
    // Checks are non-fatal here because the helper returns a value. Callers that depend on the id
    // test it for being empty or fail at their next step.
    auto r = Send("POST", D(d->ID()) + "/agent/sessions", body);
    EXPECT_TRUE(r);
    if (!r) return "";
    EXPECT_EQ(r->status, 202) << r->body;
    // A body that does not parse becomes a null value, which leads to an id no session has and not
    // to reading a missing result.
    return json::Parse(r->body).value_or(json::Value()).Get("id").AsString();
  }
  // Goes past HTTP to the live session, for waiting on its end and for reading sequence numbers.
  std::shared_ptr<agent::Session> Session(const std::string& id) {
    return daemon.eng().AgentRuns().Agents().Get(id);
  }
};

std::string S(const std::string& id) { return "/api/agent/sessions/" + id; }

// Beyond the plain errors, the table has one with a question id added to its text and one wrapped
// in another message; both keep their status because matching goes by identity. An error outside
// the table falls to 400.
TEST(AgentRoutes, StatusMap) {
  struct Case {
    base::Error err;
    int status;
  };
  const Case cases[] = {
      {agent::ErrNoSession, 404},
      {agent::ErrNoPermission, 404},
      {base::Errorw(agent::ErrNoQuestion, "{}: {}", agent::ErrNoQuestion, "\"q-1\""), 404},
      {agent::ErrBusy, 409},
      {agent::ErrTooManyRuns, 409},
      {agent::ErrNotRunning, 409},
      {agent::ErrSpawnLimit, 409},
      {base::Wrap("x", agent::ErrNoSpawn), 403},
      {base::Error("prompt is empty"), 400},
      {base::Error(agent::ErrNoSession.Text()), 400},  // the text alone is not the error
  };
  for (const Case& c : cases) EXPECT_EQ(agentStatus(c.err), c.status) << c.err.Text();
}

TEST(AgentRoutes, AStartAnswers202AtOnceAndTheSessionShowsItsEvents) {
  AgentDaemon t;
  // Has to be set before the start. Otherwise the run could be over by the time the answer is
  // written, and "running" would no longer be true.
  t.claude->hold = true;
  t.claude->script = {agent::Event{.type = "text", .text = "working"}};
  auto r = t.Send("POST", D(t.d->ID()) + "/agent/sessions", R"({"backend": "claude", "prompt": "hello"})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 202) << r->body;
  auto info = json::Parse(r->body);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Get("running").AsBool(), true) << "answered while the agent still works";
  EXPECT_EQ(info->Get("docId").AsString(), t.d->ID());
  const std::string id = info->Get("id").AsString();

  auto list = t.Send("GET", D(t.d->ID()) + "/agent/sessions", "");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_EQ(json::Parse(list->body)->Get("sessions").At(0).Get("id").AsString(), id);

  // The prompt is the session's first event, ahead of the scripted "working", so the record shows
  // what was asked before what was done.
  ASSERT_TRUE(t.claude->WaitStarted(1));
  auto got = t.Send("GET", S(id), "");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->status, 200);
  auto v = json::Parse(got->body);
  EXPECT_EQ(v->Get("session").Get("id").AsString(), id);
  EXPECT_EQ(v->Get("events").At(0).Get("type").AsString(), "prompt");
  EXPECT_EQ(v->Get("events").At(0).Get("text").AsString(), "hello");

  // The user stops it: 200, then 409 once it no longer runs.
  auto stop = t.Send("DELETE", S(id) + "/run", "");
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->status, 200);
  // The comparison is exact, including the newline that ends a JSON answer.
  EXPECT_EQ(stop->body, "{\"stopping\":true}\n");
  // The second DELETE must find the run over; sent sooner, it could meet one that is still
  // stopping.
  ASSERT_TRUE(agent::WaitEnded(*t.Session(id)));
  auto idle = t.Send("DELETE", S(id) + "/run", "");
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->status, 409);
  EXPECT_EQ(errorOf(idle), "the agent is not running");

  auto backends = t.Send("GET", "/api/agents", "");
  ASSERT_TRUE(backends);
  EXPECT_EQ(json::Parse(backends->body)->Get("backends").At(0).Get("id").AsString(), "claude");
}

// Covers requests refused before any run starts. A prompt of 5 is valid JSON of the wrong type and
// gets the same message as text that is no JSON. The unknown session "abc" gives one 404 text
// whether it is named in the path or in the body of a start.
TEST(AgentRoutes, RefusedStartsAndUnknownSessions) {
  AgentDaemon t;
  struct Case {
    std::string method;
    std::string path;
    std::string body;
    int status;
    std::string err;
  };
  const std::string sessions = D(t.d->ID()) + "/agent/sessions";
  const Case cases[] = {
      {"POST", sessions, "not json", 400, "invalid json body"},
      {"POST", sessions, R"({"prompt": 5})", 400, "invalid json body"},
      {"POST", sessions, R"({"backend": "claude", "prompt": ""})", 400, "prompt is empty"},
      {"POST", sessions, R"({"backend": "claude", "prompt": "x", "sessionId": "abc"})", 404,
       "agent session not found"},
      {"POST", D("000000000000") + "/agent/sessions", R"({"prompt": "x"})", 404,
       "document not open; POST /api/documents first"},
      {"GET", S("abc"), "", 404, "agent session not found"},
      {"GET", S("abc") + "/events", "", 404, "agent session not found"},
      {"GET", S("abc") + "/images/1/0", "", 404, "agent session not found"},
      {"DELETE", S("abc") + "/run", "", 404, "agent session not found"},
  };
  for (const Case& c : cases) {
    auto r = t.Send(c.method, c.path, c.body);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.path << " " << c.body;
    EXPECT_EQ(errorOf(r), c.err) << c.method << " " << c.path << " " << c.body;
  }
}

TEST(AgentRoutes, PromptImagesAreServedByEventAndPosition) {
  AgentDaemon t;
  // The PNG signature followed by plain text, not a picture that could be decoded. The route has
  // to return these bytes unchanged.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
  const std::string id = t.Start(R"({"backend": "claude", "prompt": "look", "attachments": [
      {"name": "shot.png", "mimeType": "image/png", "data": ")" + base::EncodeBase64(png) + "\"}]}");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(agent::WaitEnded(*t.Session(id)));
  // The first event is the prompt, which holds the images. Its number is read from the session so
  // that the test does not depend on where counting starts.
  const int64_t seq = t.Session(id)->Events().at(0).seq;
  const std::string base = S(id) + "/images/";
  auto ok = t.Send("GET", base + std::to_string(seq) + "/0", "");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, png);
  EXPECT_EQ(ok->get_header_value("Cache-Control"), "private, max-age=86400");
  EXPECT_EQ(ok->get_header_value("Content-Type"), "image/png");
  // A leading plus is accepted in the number, so this finds the same event as the request above.
  auto signed_ = t.Send("GET", base + "+" + std::to_string(seq) + "/0", "");
  ASSERT_TRUE(signed_);
  EXPECT_EQ(signed_->status, 200);

  struct Case {
    std::string path;
    int status;
    std::string err;
  };
  // Position 1 is past the only image, and -1 is a number but no position, so both are 404, as is
  // a seq that is not the prompt's. Text that is no number is 400.
  const Case cases[] = {
      {base + std::to_string(seq) + "/1", 404, "no such image"},
      {base + std::to_string(seq) + "/-1", 404, "no such image"},
      {base + std::to_string(seq + 1) + "/0", 404, "no such image"},
      {base + "x/0", 400, "seq and n must be numbers"},
      {base + "1/y", 400, "seq and n must be numbers"},
  };
  for (const Case& c : cases) {
    auto r = t.Send("GET", c.path, "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_EQ(errorOf(r), c.err) << c.path;
  }
}

// Expects four events: the prompt as 1, "one" as 2, "two" as 3 and the end as 4. Both clients must
// receive the same bytes, however the events were split between replay and live queue.
TEST(AgentRoutes, TwoConnectionsGetTheSameReplayThenTheSameLiveEvents) {
  AgentDaemon t;
  t.claude->hold = true;
  t.claude->script = {agent::Event{.type = "text", .text = "one"},
                      agent::Event{.type = "text", .text = "two"}};
  const std::string id = t.Start();
  ASSERT_TRUE(t.claude->WaitStarted(1));
  const std::string target = S(id) + "/events";
  // The run may still be sending its texts when the clients connect. An event that lands in both
  // the replay and the queue is sent once, since the stream skips any seq it has already passed.
  StreamClient a(t.daemon.port(), target);
  StreamClient b(t.daemon.port(), target);
  EXPECT_THAT(a.Head(), HasSubstr("HTTP/1.1 200"));
  EXPECT_THAT(a.Head(), HasSubstr("Content-Type: text/event-stream\r\n"));
  EXPECT_THAT(a.Head(), HasSubstr("Cache-Control: no-cache\r\n"));
  const std::string replayA = a.ReadUntil("\"two\"");
  EXPECT_TRUE(replayA.starts_with("id: 1\ndata: {\"seq\":1,\"type\":\"prompt\"")) << replayA;
  EXPECT_THAT(replayA, HasSubstr("id: 3\ndata: {\"seq\":3,\"type\":\"text\""));

  // Stopping through the manager adds the last event while both streams are open, so at least this
  // one can arrive live.
  ASSERT_TRUE(t.daemon.eng().AgentRuns().Agents().Stop(id));
  // ReadUntil returns everything received so far and not just the new part, so the two results can
  // be compared whole although only the first client was read earlier.
  const std::string allA = a.ReadUntil("\"ended\"");
  const std::string allB = b.ReadUntil("\"ended\"");
  EXPECT_THAT(allA, HasSubstr("id: 4\ndata: {\"seq\":4,\"type\":\"ended\""));
  EXPECT_EQ(allA, allB);
  // Every frame is one id line, one data line and a blank line.
  for (size_t at = 0; at < allA.size();) {
    // The search finds the two newlines that close a frame, and the cut leaves them out. What
    // remains, such as "id: 1\ndata: {...}", must hold exactly one newline; a second would mean an
    // extra line in the frame.
    const size_t end = allA.find("\n\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string frame = allA.substr(at, end - at);
    EXPECT_TRUE(frame.starts_with("id: ")) << frame;
    EXPECT_EQ(std::count(frame.begin(), frame.end(), '\n'), 1) << frame;
    // Steps over both closing newlines, so the next frame starts right at its "id: ".
    at = end + 2;
  }
  // Leaving unsubscribes: the stream count drops back.
  a.Close();
  b.Close();
  EXPECT_TRUE([&] {
    // The server notices a closed connection in its own time, so the count is polled every 10 ms
    // for up to 10 seconds.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (t.daemon.server().OpenStreams() != 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(10ms);
    }
    // Read once more after the loop, so running out of time fails the check while a count of zero
    // passes.
    return t.daemon.server().OpenStreams() == 0;
  }());
}

TEST(AgentRoutes, SpawnWaitAndAskNeedAnAgentCaller) {
  AgentDaemon t;
  // The lead stays in progress for the whole table, so no row is refused merely because its run
  // has ended.
  t.claude->hold = true;
  const std::string lead = t.Start(R"({"backend": "claude", "prompt": "lead"})");
  ASSERT_TRUE(t.claude->WaitStarted(1));
  const std::string spawn = D(t.d->ID()) + "/agent/spawn";
  const std::string tasks = R"({"agents": [{"nodeId": "card", "task": "x"}]})";
  const httplib::Headers caller = {{kAgentHeader, lead}};
  // The longer text comes from the route, when the header is missing or malformed. A well-formed
  // caller that may not spawn gets the manager's text without the ending, which shows who refused.
  const std::string noSpawn = "this agent cannot start sub-agents: only agents the app started can";
  struct Case {
    std::string path;
    std::string body;
    httplib::Headers headers;
    int status;
    std::string err;
  };
  // The rows follow the order of the checks: the caller's header, the shape of the body, then the
  // manager. "0123456789abcdef" is well-formed but belongs to no session, so it passes the first
  // check and gets 404 from the manager.
  const Case cases[] = {
      {spawn, tasks, {}, 403, noSpawn},
      {spawn, tasks, {{kAgentHeader, "NOT-HEX"}}, 403, noSpawn},
      {spawn, R"({"agents": []})", caller, 400, "agents must list nodeId and task for each sub-agent"},
      {spawn, "not json", caller, 400, "agents must list nodeId and task for each sub-agent"},
      // The lead was started without helpers: the manager refuses it.
      {spawn, tasks, caller, 403, "this agent cannot start sub-agents"},
      {spawn, tasks, {{kAgentHeader, "0123456789abcdef"}}, 404, "agent session not found"},
      {"/api/agent/wait", "{}", {}, 403, noSpawn},
      {"/api/agent/wait", R"({"ids": 3})", caller, 400, "invalid json body"},
      {"/api/agent/wait", "{}", caller, 400, "no sub-agents were started for this prompt"},
      {"/api/agent/ask", "{}", {}, 403, "only agents the app started can ask the user"},
      {"/api/agent/ask", "not json", caller, 400, "invalid json body"},
      {"/api/agent/ask", R"({"questions": []})", caller, 400, "ask 1 to 4 questions, not 0"},
  };
  // A failed check prints path and body, since several rows share a path and differ only in what
  // they send.
  for (const Case& c : cases) {
    auto r = t.Send("POST", c.path, c.body, c.headers);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(errorOf(r), c.err) << c.path << " " << c.body;
  }
}

// The counterpart to the refusals above: "agents": 2 in the start gives the lead two places, so
// the same kind of request now succeeds.
TEST(AgentRoutes, SpawnFromALeadWithHelpers) {
  AgentDaemon t;
  t.claude->hold = true;
  const std::string lead =
      t.Start(R"({"backend": "claude", "prompt": "lead", "agents": 2, "strategy": "Split Work"})");
  ASSERT_TRUE(t.claude->WaitStarted(1));
  auto r = t.Send("POST", D(t.d->ID()) + "/agent/spawn",
                  R"({"agents": [{"nodeId": "card", "task": "style it"}]})", {{kAgentHeader, lead}});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  auto v = json::Parse(r->body);
  EXPECT_EQ(v->Get("agents").At(0).Get("nodeId").AsString(), "card");
  // The request sent only the node's id; the name was looked up in the document.
  EXPECT_EQ(v->Get("agents").At(0).Get("name").AsString(), "Card");
  EXPECT_TRUE(v->Has("next"));
}

// One question with two options. Its text, "Which colour?", is also the key under which the answer
// is sent and returned.
constexpr char kQuestions[] = R"({"questions": [{"question": "Which colour?", "header": "Colour",
    "options": [{"label": "Red", "description": "warm"}, {"label": "Blue", "description": "cool"}]}]})";

// Follows one question from the asking agent to the user and back. Refused attempts in between
// must not settle it, which the accepted answer at the end proves.
TEST(AgentRoutes, OnlyTheUserAnswersQuestionsAndPermissions) {
  AgentDaemon t;
  t.claude->hold = true;
  const std::string id = t.Start();
  ASSERT_TRUE(t.claude->WaitStarted(1));
  // The agent asks; the answer comes from the user through the session's route.
  auto asked = t.daemon.eng().AgentRuns().askUser(base::Background(), id, "", 10ms, kQuestions);
  ASSERT_TRUE(asked);
  // Nobody answers within the 10 ms, so the ask returns "pending" with an id. The question stays
  // open, and the agent can come back for the answer by that id.
  ASSERT_EQ(asked->Status, "pending");
  const std::string question = S(id) + "/questions/" + asked->QuestionID;
  const std::string answer = R"({"answers": {"Which colour?": "Red"}})";
  const std::string userOnly = "only the user answers permission requests and questions";
  struct Case {
    std::string path;
    std::string body;
    httplib::Headers headers;
    int status;
    std::string err;
  };
  // No permission request "p-1" exists, so its rows show the order of the checks: an agent caller
  // gets 403, a bad decision 400, and only a valid one from the user gets as far as the 404. The
  // last row names the real question but gives a number for an answer.
  const Case refusals[] = {
      {question, answer, {{kAgentHeader, id}}, 403, userOnly},
      {S(id) + "/permissions/p-1", R"({"decision": "allow"})", {{kAgentHeader, id}}, 403, userOnly},
      {S(id) + "/permissions/p-1", R"({"decision": "Allow"})", {}, 400,
       R"(decision must be "allow", "auto" or "deny")"},
      {S(id) + "/permissions/p-1", R"({"decision": 1})", {}, 400,
       R"(decision must be "allow", "auto" or "deny")"},
      {S(id) + "/permissions/p-1", R"({"decision": "deny"})", {}, 404,
       "no such permission request is waiting"},
      {S(id) + "/questions/q-none", answer, {}, 404, "no such question is waiting"},
      {question, R"({"answers": {"Which colour?": 3}})", {}, 400, "invalid json body"},
  };
  for (const Case& c : refusals) {
    auto r = t.Send("POST", c.path, c.body, c.headers);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(errorOf(r), c.err) << c.path << " " << c.body;
  }
  // An answer through another session's route does not reach this one.
  const std::string other = t.Start();
  // The question id is real and still open, but it belongs to the first session, so under this
  // path it is unknown.
  auto elsewhere = t.Send("POST", S(other) + "/questions/" + asked->QuestionID, answer);
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 404);

  auto ok = t.Send("POST", question, answer);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200) << ok->body;
  // The body had no "skipped", which is read as false and reported back.
  EXPECT_EQ(ok->body, "{\"skipped\":false}\n");
  // The agent asking again by id gets the answer.
  auto again = t.Send("POST", "/api/agent/ask", R"({"questionId": ")" + asked->QuestionID + "\"}",
                      {{kAgentHeader, id}});
  ASSERT_TRUE(again);
  ASSERT_EQ(again->status, 200) << again->body;
  auto v = json::Parse(again->body);
  // The second ask sends only the id and no questions, and returns the user's choice under the
  // question's text.
  EXPECT_EQ(v->Get("status").AsString(), "answered");
  EXPECT_EQ(v->Get("answers").Get("Which colour?").AsString(), "Red");
}

}  // namespace
}  // namespace vantle::api
