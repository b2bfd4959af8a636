/*
 * Drives the comment routes over real HTTP against a daemon on a loopback port, so the checks see
 * the statuses, JSON bodies and error texts a client would get. Each test opens its own document
 * from the same layers; where it needs a thread it starts one with POST and takes the ids for
 * later calls out of the answer. Plain calls go through the fixture's Get and Post, while calls
 * that need a chosen method or extra headers are written as records and handed to one sender.
 */
#include "api/comments.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/daemon_testing.h"
#include "comments/comments.h"
#include "fsx/testdir.h"
#include "json/parse.h"

namespace vantle::api {
namespace {

using ::testing::HasSubstr;
using testing::D;
using testing::Daemon;

// The positions matter to the tests: btn lies at 10,20 inside a frame at 0,0, and the first test's
// expected anchor point is worked out from that. btn has no name, which is why the agent view is
// expected to show an empty one.
constexpr std::string_view kLayers = R"([
  {"id": "card", "type": "frame", "name": "Card", "layout": "none", "x": 0, "y": 0,
   "width": 120, "height": 80, "children": [
    {"id": "btn", "type": "rectangle", "x": 10, "y": 20, "width": 40, "height": 40}]}
])";

// A well-formed agent id. No test registers a session for it, so the routes here accept the caller
// by the form of the header alone.
constexpr char kAgent[] = "0123456789abcdef";

// No answer, or a body that is not JSON, becomes a default value, so a helper built on this can be
// used without checking first. Tests still assert the result itself, to tell a lost connection
// from a wrong answer.
json::Value parse(const httplib::Result& r) {
  if (!r) return {};
  auto v = json::Parse(r->body);
  return v ? *v : json::Value();
}
std::string commentErrorOf(const httplib::Result& r) { return parse(r).Get("error").AsString(); }

// One request as data, so that tables and loops can list calls side by side. The default for
// headers lets most rows stop after the body.
struct RouteCall {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers = {};
};

// The body goes out only with POST, and any method other than GET and DELETE is sent as POST, so a
// new method in a table needs a branch here.
httplib::Result send(Daemon& daemon, const RouteCall& c) {
  httplib::Headers headers = daemon.Auth();
  // Headers is a multimap: insert adds to the fixture's authorization header and does not replace
  // a header of the same name.
  for (const auto& h : c.headers) headers.insert(h);
  auto client = daemon.Client();
  if (c.method == "GET") return client.Get(c.path, headers);
  if (c.method == "DELETE") return client.Delete(c.path, headers);
  return client.Post(c.path, headers, c.body, "application/json");
}

TEST(CommentRoutes, StartListReplyResolveAndDelete) {
  Daemon daemon;
  auto d = daemon.Open(kLayers);
  const std::string base = D(d->ID()) + "/comments";

  auto empty = daemon.Get(base);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->body, "{\"threads\":[]}\n");

  // The anchor is relative to the layer: btn at 10,20 plus the offset 2,3 gives the document point
  // 12,23 checked below. The spaces around "hi" are there to show that the stored text is trimmed.
  auto started = daemon.Post(base, R"({"anchor": {"node": "btn", "x": 2, "y": 3}, "body": " hi "})");
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 201) << started->body;
  const json::Value t = parse(started);
  const std::string id = t.Get("id").AsString();
  // The request named no page; the thread is reported on "document", the same name the agent view
  // test later uses as its page filter.
  EXPECT_EQ(t.Get("anchor").Get("page").AsString(), "document");
  EXPECT_EQ(json::Write(t.Get("anchor").Get("at")).value(), R"({"x":12,"y":23})");
  const json::Value first = t.Get("comments").At(0);
  EXPECT_EQ(first.Get("body").AsString(), "hi");
  EXPECT_EQ(json::Write(first.Get("author")).value(), R"({"kind":"user","name":"You"})");

  // Without the agent header, "by": "agent" still makes the author an agent, with "external" in
  // place of a session id.
  auto reply = daemon.Post(base + "/" + id, R"({"body": "answer", "by": "agent"})");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  const json::Value second = parse(reply).Get("comments").At(1);
  EXPECT_EQ(json::Write(second.Get("author")).value(),
            R"({"actor":"external","kind":"agent","name":"Agent"})");

  auto resolved = daemon.Post(base + "/" + id + "/resolve", R"({"resolved": true, "by": "user"})");
  ASSERT_TRUE(resolved);
  ASSERT_EQ(resolved->status, 200) << resolved->body;
  EXPECT_TRUE(parse(resolved).Get("resolved").AsBool());
  // Reopening uses the same route with false. The resolvedBy member has to disappear from the
  // thread altogether, not stay behind with an old or empty value.
  auto reopened = daemon.Post(base + "/" + id + "/resolve", R"({"resolved": false})");
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->status, 200);
  EXPECT_FALSE(parse(reopened).Has("resolvedBy"));

  auto listed = daemon.Get(base);
  ASSERT_TRUE(listed);
  const json::Value threads = parse(listed).Get("threads");
  // The reply joined the existing thread and resolving changed it in place, so there is still one
  // thread, now with two comments.
  ASSERT_EQ(threads.Size(), 1u);
  EXPECT_EQ(threads.At(0).Get("comments").Size(), 2u);

  // A delete without the header acts as the user: the user's comment goes, the agent's stays.
  const std::string userComment = first.Get("id").AsString();
  auto del = daemon.Client().Delete(base + "/" + id + "/" + userComment, daemon.Auth());
  ASSERT_TRUE(del);
  EXPECT_EQ(del->status, 204);
  EXPECT_EQ(del->body, "");
  auto refused =
      daemon.Client().Delete(base + "/" + id + "/" + second.Get("id").AsString(), daemon.Auth());
  ASSERT_TRUE(refused);
  // The comment exists but belongs to the agent, so the answer is 403 and not the 404 given for an
  // unknown id.
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(commentErrorOf(refused), "only its author can delete a comment");
}

// Pins the order in which the author is decided: a well-formed header first, then "by", then the
// user.
TEST(CommentRoutes, TheCommenterComesFromTheHeaderThenFromBy) {
  Daemon daemon;
  auto d = daemon.Open(kLayers);
  const std::string base = D(d->ID()) + "/comments";
  struct Case {
    const char* name;
    std::string by;
    httplib::Headers headers;
    std::string kind;
    std::string actor;
  };
  // Each row sends a "by" member, so "nobody" covers an empty string, which counts the same as the
  // user. In the fourth row header and "by" disagree and the header's id becomes the actor; in the
  // last the header does not have the form of an id and the choice falls through to the user.
  const std::vector<Case> cases = {
      {"nobody", "", {}, "user", ""},
      {"by user", "user", {}, "user", ""},
      {"by agent", "agent", {}, "agent", "external"},
      {"header wins over by", "user", {{"X-Vantle-Agent", kAgent}}, "agent", kAgent},
      {"a malformed header is ignored", "", {{"X-Vantle-Agent", "NOT-HEX"}}, "user", ""},
  };
  for (const Case& c : cases) {
    auto r = send(daemon, {"POST", base,
                           R"({"anchor": {"x": 1, "y": 1}, "body": "x", "by": ")" + c.by + "\"}",
                           c.headers});
    ASSERT_TRUE(r) << c.name;
    ASSERT_EQ(r->status, 201) << c.name << ": " << r->body;
    const json::Value author = parse(r).Get("comments").At(0).Get("author");
    EXPECT_EQ(author.Get("kind").AsString(), c.kind) << c.name;
    EXPECT_EQ(author.Get("actor").AsString(), c.actor) << c.name;
  }
}

// A caller can be an agent by "by" or by header, and both are refused. The second call also claims
// "by": "user", which must not outweigh its header.
TEST(CommentRoutes, AgentsMayNotResolve) {
  Daemon daemon;
  auto d = daemon.Open(kLayers);
  const std::string base = D(d->ID()) + "/comments";
  // No anchor at all is accepted: a thread can be started with just its text.
  auto started = daemon.Post(base, R"({"body": "x"})");
  ASSERT_TRUE(started);
  const std::string resolve = base + "/" + parse(started).Get("id").AsString() + "/resolve";
  for (const RouteCall& c : {RouteCall{"POST", resolve, R"({"resolved": true, "by": "agent"})"},
                        RouteCall{"POST", resolve, R"({"resolved": true, "by": "user"})",
                             {{"X-Vantle-Agent", kAgent}}}}) {
    auto r = send(daemon, c);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(commentErrorOf(r), "only people resolve comment threads; reply instead");
  }
}

TEST(CommentRoutes, ErrorsMapToTheirStatuses) {
  Daemon daemon;
  auto d = daemon.Open(kLayers);
  const std::string base = D(d->ID()) + "/comments";
  auto started = daemon.Post(base, R"({"body": "x"})");
  ASSERT_TRUE(started);
  const std::string id = parse(started).Get("id").AsString();
  struct Case {
    RouteCall call;
    int status;
    std::string error;
  };
  // All rows share one document and one thread, and none of them succeeds, so their order does not
  // matter. Blank text fails because it is trimmed first, and 4001 letters are one over the limit.
  // The 70000 letter body is over both the text limit and the 65536 byte body limit; 413 shows
  // that the size of the body is judged first. Members of the wrong type get the same answer as
  // text that is not JSON.
  const std::vector<Case> cases = {
      {{"GET", D("000000000000") + "/comments", ""}, 404,
       "document not open; POST /api/documents first"},
      {{"POST", base + "/c_000000000000", R"({"body": "x"})"}, 404, "no such comment"},
      {{"POST", base + "/" + id, R"({"body": "   "})"}, 400, "a comment needs some text"},
      {{"POST", base + "/" + id, R"({"body": ")" + std::string(4001, 'a') + "\"}"}, 400,
       "a comment is at most 4000 characters"},
      {{"POST", base, R"({"anchor": {"node": "nope"}, "body": "x"})"}, 400,
       "no such layer: \"nope\""},
      {{"POST", base, "not json"}, 400, "invalid json body"},
      {{"POST", base, "[1]"}, 400, "invalid json body"},
      {{"POST", base, R"({"anchor": {"x": "1"}, "body": "x"})"}, 400, "invalid json body"},
      {{"POST", base, R"({"body": 5})"}, 400, "invalid json body"},
      {{"POST", base + "/" + id + "/resolve", R"({"resolved": "yes"})"}, 400,
       "invalid json body"},
      {{"POST", base, R"({"body": ")" + std::string(70000, 'a') + "\"}"}, 413,
       "request body is larger than 65536 bytes"},
      {{"DELETE", base + "/" + id + "/m_000000000000", ""}, 404, "no such comment"},
  };
  for (const Case& c : cases) {
    auto r = send(daemon, c.call);
    ASSERT_TRUE(r) << c.call.path;
    EXPECT_EQ(r->status, c.status) << c.call.method << " " << c.call.path << ": " << r->body;
    EXPECT_EQ(commentErrorOf(r), c.error) << c.call.path;
  }
}

TEST(CommentRoutes, ABrokenSidecarAnswers409OnEveryRoute) {
  Daemon daemon;
  auto d = daemon.Open(kLayers);
  const std::string base = D(d->ID()) + "/comments";
  const std::string sidecar = comments::PathFor(d->Path());
  fsx::TestDir::Write(sidecar, "{oops");
  // The ids c_1 and m_1 were never created, yet 409 is expected and not 404: an unreadable
  // comments file has to be reported before any lookup in it.
  for (const RouteCall& c : {RouteCall{"GET", base, ""}, RouteCall{"GET", base + "?agent=1", ""},
                        RouteCall{"POST", base, R"({"body": "x"})"},
                        RouteCall{"POST", base + "/c_1", R"({"body": "x"})"},
                        RouteCall{"POST", base + "/c_1/resolve", R"({"resolved": true})"},
                        RouteCall{"DELETE", base + "/c_1/m_1", ""}}) {
    auto r = send(daemon, c);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409) << c.method << " " << c.path;
    EXPECT_THAT(commentErrorOf(r), HasSubstr(".vnt.comments.json is not valid comments JSON"));
  }
  // The three writing calls must leave the broken file exactly as it was, not replace it with a
  // fresh one.
  EXPECT_EQ(fsx::TestDir::Read(sidecar), "{oops");
}

TEST(CommentRoutes, TheAgentViewTakesPageResolvedAndTheCallersHeader) {
  Daemon daemon;
  auto d = daemon.Open(kLayers);
  const std::string base = D(d->ID()) + "/comments";
  // Two threads are set up: one by the agent on btn, left open, and one by the user, resolved
  // right after.
  auto open = send(daemon, {"POST", base, R"({"anchor": {"node": "btn"}, "body": "open"})",
                            {{"X-Vantle-Agent", kAgent}}});
  auto closed = daemon.Post(base, R"({"body": "closed"})");
  ASSERT_TRUE(open && closed);
  ASSERT_EQ(daemon.Post(base + "/" + parse(closed).Get("id").AsString() + "/resolve",
                        R"({"resolved": true})")->status, 200);

  auto view = send(daemon, {"GET", base + "?agent=1", "", {{"X-Vantle-Agent", kAgent}}});
  ASSERT_TRUE(view);
  ASSERT_EQ(view->status, 200) << view->body;
  json::Value v = parse(view);
  EXPECT_THAT(v.Get("note").AsString(), HasSubstr("Only people resolve threads."));
  // Without "resolved" in the query only the open thread is listed.
  ASSERT_EQ(v.Get("threads").Size(), 1u);
  const json::Value only = v.Get("threads").At(0);
  // byYou is set because this request carries the same agent id as the one that wrote the comment.
  EXPECT_TRUE(only.Get("comments").At(0).Get("byYou").AsBool());
  EXPECT_EQ(json::Write(only.Get("layer")).value(), R"({"id":"btn","name":""})");

  // Any value of "resolved", even 0, asks for resolved threads too.
  auto all = daemon.Get(base + "?agent=1&resolved=0&page=document");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->status, 200);
  v = parse(all);
  EXPECT_EQ(v.Get("threads").Size(), 2u);
  EXPECT_FALSE(v.Get("threads").At(0).Get("comments").At(0).Has("byYou"))
      << "without the header the caller is another agent";
}

}  // namespace
}  // namespace vantle::api
