/*
 * Drives the HTTP server over loopback sockets and checks redirects, body limits, event streams,
 * stopping, logging and connection handling. Many tests build a RunningServer, which registers the
 * given routes, binds a free port and serves on its own thread; a few use Server directly to
 * control Bind, Serve and Stop themselves. Requests go through httplib, or through raw sockets
 * where exact bytes or timing matter. Handlers run on the server's threads, so what they share
 * with a test body is atomic, locked or a queue, and is declared before the server so that it
 * outlives it.
 */
#include "api/server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>

#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "api/respond.h"
#include "api/server_testing.h"
#include "base/queue.h"

namespace vantle::api {
namespace {

using namespace std::chrono_literals;
using testing::RawRequest;
using testing::RunningServer;

// Response bodies are searched for this text, so it must be one that no page or error message
// contains by chance.
constexpr std::string_view kServerToken = "tok-123456";

// Waits until pred holds; false after a generous deadline (a hang, not a speed check).
template <class F>
bool eventually(F pred) {
  auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last check catches a condition that came true during the final sleep. pred may run many
  // times, so it must not change what it tests.
  return pred();
}

// The config has a token, so a request for the index page without it gets 401. A 301 for the same
// page therefore shows that the path was cleaned before the guard looked at it.
TEST(ServerTest, UncleanPathsRedirectBeforeTheGuard) {
  config::Config cfg;
  cfg.Token = std::string(kServerToken);
  RunningServer srv(cfg);
  struct Case {
    const char* target;
    const char* location;
  };
  // Escapes are decoded before dot segments are resolved: "/a%2F..%2Findex.html" becomes
  // "/a/../index.html" and then "/index.html". The query is carried over unchanged.
  const Case cases[] = {
      {"/.", "/"},
      {"/index.html/.", "/index.html"},
      {"/index.html/", "/index.html/"},  // clean already: no redirect, and no static exemption
      {"//x", "/x"},
      {"/a/../b", "/b"},
      {"/%2e", "/"},
      {"/assets/%2e%2e/index.html", "/index.html"},
      {"/./index.html?token=abc", "/index.html?token=abc"},
      {"/api//health", "/api/health"},
      {"/a%2F..%2Findex.html", "/index.html"},
  };
  for (const Case& c : cases) {
    testing::RawAnswer a = RawRequest(srv.port(), "GET", c.target);
    // The view makes this a comparison of text; two const char* would be compared by address.
    if (std::string_view(c.target) == "/index.html/") {
      EXPECT_EQ(a.status, 401) << c.target;
    } else {
      EXPECT_EQ(a.status, 301) << c.target;
      EXPECT_EQ(a.Header("location"), c.location) << c.target;
    }
    // Redirects and refusals go to clients that have shown no valid token, so neither may carry
    // the token or the script that hands it to the page.
    EXPECT_EQ(a.body.find(kServerToken), std::string::npos) << c.target;
    EXPECT_EQ(a.body.find("__VANTLE__"), std::string::npos) << c.target;
  }
  // Following the redirect lands on the guard, which wants the token for the index page.
  EXPECT_EQ(RawRequest(srv.port(), "GET", "/index.html").status, 401);
  // With the token the page does contain it, which shows that the searches in the loop look for
  // something that could really leak.
  testing::RawAnswer ok = RawRequest(srv.port(), "GET", "/index.html?token=" + std::string(kServerToken));
  EXPECT_EQ(ok.status, 200);
  EXPECT_NE(ok.body.find(kServerToken), std::string::npos);
}

TEST(ServerTest, BodyLimitOverflowIsRecognisable) {
  auto routes = [](Server& s) {
    // ASSERT_TRUE leaves only this lambda when it fails, so the test body would still run, without
    // the remaining routes.
    ASSERT_TRUE(s.Handle(
        "POST /api/small",
        [](Call& c) {
          auto body = c.Body();
          if (!body) {
            writeError(c.res, base::Is(body.error(), ErrBodyTooLarge) ? 413 : 400, body.error().Text());
            return;
          }
          writeJSON(c.res, 200, json::Value(static_cast<double>(body->size())));
        },
        16));
    ASSERT_TRUE(s.Handle("POST /api/json", [](Call& c) {
      // The handler asks for 400 on every failure, yet the row with 2002 bytes against the limit
      // of 1024 expects 413 and another text, so that answer has to come from the server and not
      // from here.
      auto v = c.JSONBody();
      if (!v) return writeError(c.res, 400, "invalid json body");
      writeJSON(c.res, 200, *v);
    }, 1024));
    // Registered without a limit: Body() must succeed and be empty although the client sends 65536
    // bytes, since value() throws on an error.
    ASSERT_TRUE(s.Handle("POST /api/nobody", [](Call& c) {
      writeJSON(c.res, 200, json::Value(static_cast<double>(c.Body().value().size())));
    }));
  };
  RunningServer srv({}, routes);
  httplib::Client cli = srv.Client();
  // The rows share one connection while the server keeps it open, so body bytes that a handler did
  // not read must not be taken for the start of the next request.
  cli.set_keep_alive(true);
  struct Case {
    const char* path;
    std::string body;
    int status;
    std::string answer;
  };
  // The limit is inclusive: 16 bytes pass a limit of 16 and 17 do not. The 1 MiB row checks that a
  // body far beyond the limit still gets a readable answer.
  const Case cases[] = {
      {"/api/small", std::string(16, 'x'), 200, "16\n"},
      {"/api/small", std::string(17, 'x'), 413, "{\"error\":\"http: request body too large\"}\n"},
      {"/api/small", std::string(1 << 20, 'x'), 413, "{\"error\":\"http: request body too large\"}\n"},
      {"/api/json", "{\"a\":[1,2]}", 200, "{\"a\":[1,2]}\n"},
      {"/api/json", "{\"a\":", 400, "{\"error\":\"invalid json body\"}\n"},
      // A route that reads any failure as a bad body still answers an overlong one with 413.
      {"/api/json", "[" + std::string(2000, ' ') + "]", 413,
       "{\"error\":\"request body is larger than 1024 bytes\"}\n"},
      {"/api/nobody", std::string(1 << 16, 'y'), 200, "0\n"},  // a route without a body reads none
      {"/api/small", "12345", 200, "5\n"},  // the connection still works after all of the above
  };
  for (const Case& c : cases) {
    auto res = cli.Post(c.path, c.body, "application/json");
    ASSERT_TRUE(res) << c.path << " " << c.body.size() << ": " << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.body.size();
    EXPECT_EQ(res->body, c.answer) << c.path << " " << c.body.size();
  }
}

// A stream source that never has an event: the stream only ends by its client or the server.
struct QuietSource {
  // Copies of the source share this queue, so a test can push through its own copy after a handler
  // has passed the source on.
  std::shared_ptr<base::BoundedQueue<std::string>> q =
      std::make_shared<base::BoundedQueue<std::string>>(8);
  Next operator()(std::chrono::milliseconds wait, std::string& data) const {
    auto item = q->PopFor(wait);
    if (item) {
      data = *item;
      return Next::kEvent;
    }
    // No item means either that the wait ran out or that the queue was closed; only the second
    // ends the stream.
    return q->Closed() ? Next::kClosed : Next::kIdle;
  }
};

// Opens an event stream on a raw socket and reads until its first event arrived.
int openStream(int port, std::string* first = nullptr) {
  // The caller owns the returned descriptor and must close it; -1 means that the connection
  // failed.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return -1;
  std::string req = "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  (void)!write(fd, req.data(), req.size());
  std::string got;
  char buf[1024];
  // The blank line after the headers is "\r\n\r\n", which does not contain "\n\n", so the loop
  // reads past the headers up to the end of an event.
  while (got.find("\n\n") == std::string::npos || got.find("data: ") == std::string::npos) {
    ssize_t n = read(fd, buf, sizeof buf);
    // On an early end or an error the text read so far is still handed out, so callers check its
    // content rather than the descriptor.
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  if (first) *first = got;
  return fd;
}

// Returns only when the peer closes or the read fails, so it blocks for as long as a stream stays
// open.
std::string readAll(int fd) {
  std::string got;
  char buf[1024];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  return got;
}

TEST(ServerTest, EventStreamsNeverStarveOtherRequests) {
  std::atomic<int> ended{0};
  auto routes = [&](Server& s) {
    ASSERT_TRUE(s.Handle("GET /api/stream", [&](Call& c) {
      c.server().StreamEvents(c, {"{\"type\":\"connected\"}"}, QuietSource{}, [&] { ++ended; });
    }));
    ASSERT_TRUE(s.Handle("GET /api/health", [](Call& c) { writeJSON(c.res, 200, json::Value(true)); }));
  };
  RunningServer srv({}, routes);
  std::vector<int> fds;
  for (int i = 0; i < 16; ++i) {
    std::string first;
    fds.push_back(openStream(srv.port(), &first));
    ASSERT_NE(first.find("text/event-stream"), std::string::npos) << first;
    ASSERT_NE(first.find("data: {\"type\":\"connected\"}\n\n"), std::string::npos) << first;
  }
  // No waiting is needed here, because openStream returned only after reading each stream's first
  // event.
  EXPECT_EQ(srv.server().OpenStreams(), 16u);
  auto health = srv.Client().Get("/api/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);

  // A client that goes away ends its stream (and its subscription) without any event.
  close(fds.back());
  // The closed number leaves the list so that the last loop cannot close it again, when it might
  // already belong to another descriptor.
  fds.pop_back();
  // The server notices a closed client some time later, and the callback and the stream count may
  // change at different moments, so both are polled together.
  EXPECT_TRUE(eventually([&] { return ended.load() == 1 && srv.server().OpenStreams() == 15u; }));
  for (int fd : fds) close(fd);
  EXPECT_TRUE(eventually([&] { return ended.load() == 16; }));
}

TEST(ServerTest, StreamCapKeepsTasksFree) {
  std::atomic<int> ended{0};
  auto routes = [&](Server& s) {
    ASSERT_TRUE(s.Handle("GET /api/stream", [&](Call& c) {
      c.server().StreamEvents(c, {"{}"}, QuietSource{}, [&] { ++ended; });
    }));
    ASSERT_TRUE(s.Handle("GET /api/health", [](Call& c) { writeJSON(c.res, 200, json::Value(true)); }));
  };
  ServerOptions opts;
  // Two streams at most on four threads leave threads over for ordinary requests even when the cap
  // is reached.
  opts.threads = 4;
  opts.max_streams = 2;
  RunningServer srv({}, routes, opts);
  int a = openStream(srv.port()), b = openStream(srv.port());
  // RawRequest reads until the server closes, so this returns only because the third stream is
  // refused; an accepted one would stay open.
  testing::RawAnswer third = RawRequest(srv.port(), "GET", "/api/stream");
  EXPECT_EQ(third.status, 503);
  EXPECT_EQ(third.body, "{\"error\":\"too many event streams\"}\n");
  // The first two streams are still open, so the one call counted here belongs to the refused
  // request.
  EXPECT_EQ(ended.load(), 1) << "a refused stream still ends its subscription";
  auto health = srv.Client().Get("/api/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  close(a);
  close(b);
}

TEST(ServerTest, EventsFlowAndStopEndsStreams) {
  QuietSource source;
  auto routes = [&](Server& s) {
    ASSERT_TRUE(s.Handle("GET /api/stream", [&](Call& c) {
      c.server().StreamEvents(c, {"{\"type\":\"connected\"}"}, source);
    }));
  };
  // Held by pointer so that the server can be destroyed on another thread while this one still
  // holds the stream's socket.
  auto srv = std::make_unique<RunningServer>(config::Config{}, routes);
  int fd = openStream(srv->port());
  ASSERT_GE(fd, 0);
  // Pushed after openStream has read the greeting, so the loop below sees only what follows it.
  source.q->Push("{\"type\":\"changed\",\"data\":{\"a\":\"<b>\"}}");
  std::string got;
  char buf[512];
  while (got.find("changed") == std::string::npos) {
    ssize_t n = read(fd, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_NE(got.find("data: {\"type\":\"changed\",\"data\":{\"a\":\"<b>\"}}\n\n"), std::string::npos);
  // Stopping the server ends the open stream: the destructor's join would hang otherwise.
  auto done = std::async(std::launch::async, [&] { srv.reset(); });
  // The bounded wait turns a hang into a reported failure. The future's own destructor would wait
  // without a limit.
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  readAll(fd);  // the server closed its side
  close(fd);
}

TEST(ServerTest, RequestContextEndsWhenTheClientLeavesOrTheServerStops) {
  std::atomic<int> cancelled{0};
  std::atomic<int> started{0};
  auto routes = [&](Server& s) {
    ASSERT_TRUE(s.Handle("GET /api/wait", [&](Call& c) {
      const base::Context& ctx = c.Context();
      // Counted before the wait, so the test can tell that a request has reached the handler.
      ++started;
      // Only a true result counts as a cancelled request. The 20 seconds exceed the 10 that
      // eventually allows, so a wait that merely runs out cannot help the test pass.
      if (ctx.WaitFor(20s)) ++cancelled;
      writeJSON(c.res, 200, json::Value(true));
    }));
  };
  auto srv = std::make_unique<RunningServer>(config::Config{}, routes);
  // A client that gives up: its request's context ends.
  std::thread leaver([&] {
    httplib::Client cli = srv->Client();
    cli.set_read_timeout(std::chrono::milliseconds(300));
    EXPECT_FALSE(cli.Get("/api/wait"));
  });
  leaver.join();
  // The first request is settled before the second starts, so the later count of 2 can only come
  // from the second.
  EXPECT_TRUE(eventually([&] { return cancelled.load() == 1; }));
  // A client that waits: stopping the server ends its request's context.
  std::thread waiter([&] { (void)srv->Client().Get("/api/wait"); });
  // Without this wait Stop could come before the request reached its handler, and no context would
  // be there to end.
  ASSERT_TRUE(eventually([&] { return started.load() == 2; }));
  // The RunningServer destructor calls Stop again, so a second call must do no harm.
  srv->server().Stop();
  EXPECT_TRUE(eventually([&] { return cancelled.load() == 2; }));
  // The thread uses srv, so it is joined before srv is destroyed.
  waiter.join();
}

TEST(ServerTest, SecondServerCannotShareThePort) {
  auto cfg = std::make_shared<config::Config>();
  ServerOptions o1;
  o1.config = cfg;
  o1.threads = 2;
  // Serve is not called on either server: Bind alone claims the port.
  Server first(o1);
  auto bound = first.Bind("127.0.0.1:0");
  ASSERT_TRUE(bound) << bound.error().Text();
  EXPECT_EQ(*bound, "127.0.0.1:" + std::to_string(first.Port()));

  ServerOptions o2 = o1;
  Server second(o2);
  auto again = second.Bind(*bound);
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().Text().find("address already in use"), std::string::npos)
      << again.error().Text();
  // A free port on the same host still works (the daemon's fallback).
  EXPECT_TRUE(second.Bind("127.0.0.1:0").has_value());
  // A port that is not a number comes back as an error value, not as an exception.
  EXPECT_FALSE(first.Bind("127.0.0.1:bad").has_value());
}

TEST(ServerTest, StopIsNeverLost) {
  auto cfg = std::make_shared<config::Config>();
  ServerOptions small;
  small.config = cfg;
  small.threads = 2;
  {
    // Before Serve: Serve returns at once.
    Server s(small);
    ASSERT_TRUE(s.Bind("127.0.0.1:0"));
    // The request to stop has to be remembered, since nothing is serving yet that could react to
    // it.
    s.Stop();
    auto served = std::async(std::launch::async, [&] { return s.Serve(); });
    ASSERT_EQ(served.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(served.get().has_value());
  }
  // Racing Serve's start: every round must end.
  for (int i = 0; i < 20; ++i) {
    Server s(small);
    ASSERT_TRUE(s.Bind("127.0.0.1:0"));
    auto served = std::async(std::launch::async, [&] { return s.Serve(); });
    // Even rounds stop at once; odd rounds wait 50 times i microseconds, from 50 in round 1 to 950
    // in round 19. This spreads Stop over the moments around Serve's start.
    if (i % 2) std::this_thread::sleep_for(std::chrono::microseconds(50 * i));
    s.Stop();
    ASSERT_EQ(served.wait_for(10s), std::future_status::ready) << "round " << i;
    // Being stopped is a normal end, so Serve reports success.
    EXPECT_TRUE(served.get().has_value());
  }
}

TEST(ServerTest, NamedErrorsMapThroughTheChain) {
  const base::Error errA{"not found"};
  const base::Error errB{"busy"};
  // The table holds addresses, so errA and errB must outlive it.
  const ErrorStatus table[] = {{&errA, 404}, {&errB, 409}};
  struct Case {
    base::Error err;
    int want;
  };
  // Wrapping is followed to any depth: "outer" leads to "inner" and then to errA, which gives 404.
  // A joined error matches through its members, here the second one.
  const Case cases[] = {
      {errA, 404},
      {base::Wrap("open doc", errB), 409},
      {base::Wrap("outer", base::Wrap("inner", errA)), 404},
      {base::Errorw(errB, "held by pid {}", 7), 409},
      {base::Join({base::Error("x"), errA}), 404},
      {base::Error("not found"), 500},  // same text, another error: never matched by text
  };
  for (const Case& c : cases) EXPECT_EQ(StatusFor(c.err, table), c.want) << c.err.Text();
  // The third argument replaces 500 as the status for an error that the table does not list.
  EXPECT_EQ(StatusFor(base::Error("x"), table, 400), 400);
}

TEST(ServerTest, JSONAnswersEscapeLikeTheConvention) {
  httplib::Response res;
  json::Value v = json::Value::Object();
  v.Set("z", json::Value("<a&b>\u2028"));
  v.Set("a", json::Value(1.5));
  writeJSON(res, 201, v);
  EXPECT_EQ(res.status, 201);
  EXPECT_EQ(res.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(res.body, "{\"a\":1.5,\"z\":\"\\u003ca\\u0026b\\u003e\\u2028\"}\n");

  httplib::Response bad;
  // JSON has no form for NaN, so encoding fails and the requested 200 gives way to a 500 with a
  // fixed text.
  writeJSON(bad, 200, json::Value(std::nan("")));
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, "{\"error\":\"encode response\"}\n");
}

TEST(ServerTest, RequestTargetsAreNeverLogged) {
  std::mutex mu;
  std::string logged;
  // The sink is called from the server's threads, so the collected text is guarded by mu.
  base::Logger logger([&](std::string_view rec) {
    std::lock_guard lock(mu);
    logged += rec;
  });
  auto cfg = std::make_shared<config::Config>();
  ServerOptions opts;
  opts.config = cfg;
  opts.logger = logger;
  opts.web = &testing::WebTree();
  opts.threads = 2;
  // Built by hand because RunningServer replaces the logger with one that discards its records.
  Server s(opts);
  // An exception from a handler must end as a plain 500 whose body does not repeat the exception's
  // text.
  ASSERT_TRUE(s.Handle("GET /api/boom", [](Call&) { throw std::runtime_error("boom"); }));
  auto bound = s.Bind("127.0.0.1:0");
  ASSERT_TRUE(bound);
  // Set before the serving thread starts, so no request can read the record while it changes.
  cfg->Listen = *bound;
  std::thread t([&] { (void)s.Serve(); });
  testing::RawAnswer a = RawRequest(s.Port(), "GET", "/api/boom?token=SECRET-IN-QUERY");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, "{\"error\":\"internal error\"}\n");
  RawRequest(s.Port(), "GET", "/nothing/here?token=SECRET-IN-QUERY");
  s.Stop();
  // Once the serving thread has ended, the log is read in its final state.
  t.join();
  std::lock_guard lock(mu);
  // Shows that the failure really reached this logger; on an empty log the two checks below would
  // pass without proving anything.
  EXPECT_NE(logged.find("request handler failed"), std::string::npos);
  EXPECT_EQ(logged.find("SECRET-IN-QUERY"), std::string::npos);
  EXPECT_EQ(logged.find("/api/boom"), std::string::npos);
}

TEST(ServerTest, FallbackServesTheWebClientAndHead) {
  // The default config is used here, and the index page is served without a token and with an
  // empty one in its script.
  RunningServer srv;
  testing::RawAnswer index = RawRequest(srv.port(), "GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("<script>window.__VANTLE__={\"token\":\"\"}</script></head>"),
            std::string::npos);
  testing::RawAnswer head = RawRequest(srv.port(), "HEAD", "/");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(head.body, "");
  // The path is shown decoded, "%20" as a space. Unknown paths under /api/ get a JSON 404, while
  // DELETE on another path gets 405.
  testing::RawAnswer unknown = RawRequest(srv.port(), "GET", "/api/nope%20x");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, "{\"error\":\"unknown endpoint GET /api/nope x\"}\n");
  EXPECT_EQ(unknown.Header("content-type"), "application/json");
  EXPECT_EQ(RawRequest(srv.port(), "DELETE", "/x").status, 405);
}

// Compression is pure cost for a client on the same machine; the answers a browser reads (it
// accepts brotli and gzip) come back as written, JSON and the web client's files alike.
TEST(ServerTest, AnswersGoOutUncompressedWhateverTheClientAccepts) {
  // About 33 KB of repetitive text, a body that a compressing server would have good reason to
  // shrink.
  std::string big = "{\"items\":[";
  for (int i = 0; i < 2000; i++) big += (i ? ",\"" : "\"") + std::to_string(i) + " item text\"";
  big += "]}\n";
  RunningServer srv({}, [&](Server& s) {
    ASSERT_TRUE(s.Handle("GET /api/big", [&](Call& call) {
      call.res.status = 200;
      call.res.set_content(big, "application/json");
    }));
  });
  for (const char* accepts : {"br", "gzip, deflate, br", "gzip"}) {
    SCOPED_TRACE(accepts);
    const std::string header = std::string("Accept-Encoding: ") + accepts + "\r\n";
    testing::RawAnswer json = RawRequest(srv.port(), "GET", "/api/big", header);
    EXPECT_EQ(json.status, 200);
    // Header gives "" for a header that is not there, so this checks that no encoding was
    // announced.
    EXPECT_EQ(json.Header("content-encoding"), "");
    EXPECT_EQ(json.body, big);
    testing::RawAnswer index = RawRequest(srv.port(), "GET", "/", header);
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.Header("content-encoding"), "");
    EXPECT_NE(index.body.find("<script>window.__VANTLE__="), std::string::npos);
  }
}


// A loopback TCP connection to port, connected (or still connecting when nonblocking).
int dial(int port, bool nonblocking = false) {
  // The caller owns the descriptor. In nonblocking mode it may still be connecting, so the caller
  // has to poll it for the outcome.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int rc = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  // EXPECT is used because ASSERT needs a function that returns void; the descriptor is returned
  // even after a failure.
  EXPECT_TRUE(rc == 0 || (nonblocking && errno == EINPROGRESS)) << std::strerror(errno);
  return fd;
}

// Reads one answer with a Content-Length body from fd; "" when the connection ended first.
std::string readAnswer(int fd, std::string& pending) {
  char buf[4096];
  while (true) {
    size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      size_t cl = pending.find("Content-Length: ");
      // A match beyond the head, or none at all (npos is the largest size_t), counts as no body.
      // The 16 is the length of "Content-Length: ".
      size_t len = cl < end ? std::stoul(pending.substr(cl + 16)) : 0;
      // With the blank line at 100 and a length of 5, the answer takes 100 + 4 + 5 = 109 bytes;
      // whatever follows belongs to the next answer.
      if (pending.size() >= end + 4 + len) {
        std::string answer = pending.substr(0, end + 4 + len);
        pending.erase(0, end + 4 + len);
        return answer;
      }
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10'000) <= 0) return "";
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return "";
    pending.append(buf, static_cast<size_t>(n));
  }
}

auto healthRoute = [](Server& s) {
  ASSERT_TRUE(s.Handle("GET /api/health", [](Call& c) { writeJSON(c.res, 200, json::Value(true)); }));
  ASSERT_TRUE(s.Handle("POST /api/echo", [](Call& c) {
    auto body = c.Body();
    // A failed read is still answered with 200, so tests that use this route must compare the body
    // and not only the status.
    writeJSON(c.res, 200, json::Value(body ? *body : "failed"));
  }, 1 << 20));
};

// A burst of new connections is taken in full while nobody accepts yet: none waits for a
// retry of its opening, as it would behind a short backlog.
TEST(ServerTest, BurstOfNewConnectionsWaitsInTheBacklog) {
  auto cfg = std::make_shared<config::Config>();
  ServerOptions opts;
  opts.config = cfg;
  Server s(opts);
  // Serve is not called, so the kernel alone completes the connections and holds them in the
  // queue.
  ASSERT_TRUE(s.Bind("127.0.0.1:0"));
  std::vector<int> fds;
  // Nonblocking, so that a connection which has to wait does not hold up the ones after it.
  for (int i = 0; i < 64; ++i) fds.push_back(dial(s.Port(), true));
  int connected = 0;
  auto end = std::chrono::steady_clock::now() + 10s;
  std::vector<bool> done(fds.size());
  while (connected < 64 && std::chrono::steady_clock::now() < end) {
    for (size_t i = 0; i < fds.size(); ++i) {
      if (done[i]) continue;
      // A socket becomes writable when its connection attempt ends, whether it worked or not;
      // SO_ERROR then tells which. done keeps a socket from being counted twice.
      pollfd p{fds[i], POLLOUT, 0};
      if (poll(&p, 1, 0) > 0) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &err, &len);
        EXPECT_EQ(err, 0);
        done[i] = true;
        ++connected;
      }
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(connected, 64);
  for (int fd : fds) close(fd);
}

// One kept-alive connection serves hundreds of requests, also several sent at once, with
// bodies; the connection is the same throughout.
TEST(ServerTest, KeptAliveConnectionServesHundredsOfRequests) {
  RunningServer srv({}, healthRoute);
  int fd = dial(srv.port());
  const std::string host = "Host: " + srv.host() + "\r\n";
  const std::string get = "GET /api/health HTTP/1.1\r\n" + host + "\r\n";
  const std::string post = "POST /api/echo HTTP/1.1\r\n" + host +
                           "Content-Type: application/json\r\nContent-Length: 3\r\n\r\nabc";
  std::string pending;
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(write(fd, get.data(), get.size()), static_cast<ssize_t>(get.size()));
    std::string a = readAnswer(fd, pending);
    ASSERT_TRUE(a.starts_with("HTTP/1.1 200 ")) << "request " << i << ": " << a;
    // This header would announce that the server gives up the connection after the answer.
    ASSERT_EQ(a.find("Connection: close"), std::string::npos) << "request " << i;
  }
  // A request that arrives in pieces, slower than an answering task waits for it, is
  // finished and answered all the same.
  for (size_t cut : {size_t{10}, get.size() - 2}) {
    ASSERT_EQ(write(fd, get.data(), cut), static_cast<ssize_t>(cut));
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(write(fd, get.data() + cut, get.size() - cut), static_cast<ssize_t>(get.size() - cut));
    EXPECT_TRUE(readAnswer(fd, pending).starts_with("HTTP/1.1 200 ")) << cut;
  }
  // Pipelined: three requests in one write, answered in order.
  const std::string three = get + post + get;
  ASSERT_EQ(write(fd, three.data(), three.size()), static_cast<ssize_t>(three.size()));
  for (std::string want : {"true\n", "\"abc\"\n", "true\n"}) {
    std::string a = readAnswer(fd, pending);
    EXPECT_TRUE(a.starts_with("HTTP/1.1 200 ") && a.ends_with("\r\n\r\n" + want)) << a;
  }
  close(fd);
}

// Clients that send their heads or bodies a byte at a time hold no request task: with four
// tasks and a hundred such clients, a new client is still answered, and at once.
TEST(ServerTest, SlowSendersNeverHoldTheTasks) {
  ServerOptions opts;
  opts.threads = 4;
  RunningServer srv({}, healthRoute, opts);
  const std::string host = "Host: " + srv.host() + "\r\n";
  std::vector<int> slow;
  for (int i = 0; i < 100; ++i) {
    int fd = dial(srv.port());
    // Odd clients send a head without its closing blank line; even ones send a whole head and
    // promise 100000 body bytes, which is below the route's limit of 1 MiB.
    std::string start = i % 2 ? "GET /api/health HTTP/1.1\r\n" + host
                              : "POST /api/echo HTTP/1.1\r\n" + host +
                                    "Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n";
    ASSERT_EQ(write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    slow.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop.load()) {
      // MSG_NOSIGNAL turns a write to a connection closed by the server into an error; otherwise
      // SIGPIPE would end the test process.
      for (int fd : slow) (void)!send(fd, "x", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(100ms);
    }
  });
  httplib::Client cli = srv.Client();
  cli.set_connection_timeout(5);
  cli.set_read_timeout(5);  // a stall, not a speed check
  for (int i = 0; i < 5; ++i) {
    auto res = cli.Get("/api/health");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
  }
  // The slow ones are still there, waiting for their time to run out.
  int open = 0;
  for (int fd : slow) {
    pollfd p{fd, POLLIN, 0};
    // 0 means nothing to read and no hang-up: the server has neither answered nor closed this
    // connection.
    if (poll(&p, 1, 0) == 0) ++open;
  }
  EXPECT_EQ(open, 100);
  stop = true;
  // Joined before the sockets are closed, so the thread cannot write to a closed or reused
  // descriptor.
  trickle.join();
  for (int fd : slow) close(fd);
}

}  // namespace
}  // namespace vantle::api
