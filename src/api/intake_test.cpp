#include "api/intake.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace vantle::api {
namespace {

using namespace std::chrono_literals;

// The connections the intake handed over, in order.
struct Handed {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<ReadyConnection> q;
  void Put(ReadyConnection c) {
    std::lock_guard lock(mu);
    q.push_back(std::move(c));
    cv.notify_all();
  }
  // The next one, waiting a generous while; fd -1 when none came.
  ReadyConnection Next(std::chrono::milliseconds wait = 10s) {
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, wait, [&] { return !q.empty(); })) return {};
    ReadyConnection c = std::move(q.front());
    q.pop_front();
    return c;
  }
  ~Handed() {
    for (auto& c : q) close(c.fd);
  }
};

// A client end and the server end given to the intake.
struct Pair {
  int client = -1, server = -1;
  Pair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    client = fds[0];
    server = fds[1];
  }
  ~Pair() {
    if (client >= 0) close(client);
  }
  void Send(std::string_view s) const { ASSERT_EQ(write(client, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // What the server side wrote, read for a short moment.
  std::string Received() const {
    std::string got;
    char buf[512];
    pollfd p{client, POLLIN, 0};
    while (poll(&p, 1, 200) > 0) {
      ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // True once the server side closed, waiting a generous while; feed is sent every 50 ms
  // meanwhile (a client that keeps the connection busy).
  bool ClosedByServer(std::string_view feed = {}) const {
    auto end = std::chrono::steady_clock::now() + 20s;
    char buf[512];
    while (std::chrono::steady_clock::now() < end) {
      if (!feed.empty()) (void)!send(client, feed.data(), feed.size(), MSG_NOSIGNAL);
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        ssize_t n = read(client, buf, sizeof buf);
        if (n <= 0) return true;
      }
    }
    return false;
  }
};

// Route limits: /small reads up to 10 bytes, /none reads no body; the rest up to 1000.
int64_t limits(std::string_view method, std::string_view target) {
  if (method != "POST") return -1;
  if (target == "/small") return 10;
  if (target == "/none") return -1;
  return 1000;
}

TEST(IntakeTest, HandsOverWhatEachRequestNeeds) {
  struct Case {
    const char* name;
    std::vector<std::string> parts;  // sent one after another
    size_t whole_after;              // the request is handed over once this many parts are in
    std::string handed;              // what the task gets
    std::string client_sees;         // what the intake wrote to the client
  };
  const std::string get = "GET /x HTTP/1.1\r\nHost: a\r\n\r\n";
  const std::string post = "POST /y HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
  const std::string expect =
      "POST /y HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n";
  const std::string big = "POST /small HTTP/1.1\r\nContent-Length: 11\r\n\r\n";
  const std::string chunked = "POST /y HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string nobody = "POST /none HTTP/1.1\r\nContent-Length: 4\r\n\r\n";
  const Case cases[] = {
      {"head in pieces", {"GET /x HT", "TP/1.1\r\nHost: a\r\n", "\r\n"}, 3, get, ""},
      {"body of known length read ahead", {post, "ab", "cde"}, 3, post + "abcde", ""},
      {"go-ahead given here, its header dropped", {expect, "xyz"}, 2,
       "POST /y HTTP/1.1\r\nContent-Length: 3\r\n\r\nxyz", "HTTP/1.1 100 Continue\r\n\r\n"},
      {"over the route's limit: not read ahead", {big}, 1, big, ""},
      {"chunked: left to the task", {chunked}, 1, chunked, ""},
      {"a route without a body", {nobody}, 1, nobody, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handed handed;
    Intake intake({}, limits, [&](ReadyConnection r) { handed.Put(std::move(r)); });
    Pair p;
    intake.Add(p.server, "", 0);
    for (size_t i = 0; i < c.parts.size(); ++i) {
      p.Send(c.parts[i]);
      if (i + 1 < c.whole_after) {
        ReadyConnection early = handed.Next(100ms);
        EXPECT_EQ(early.fd, -1) << "handed over after part " << i << ": " << early.data;
      } else if (i + 1 == c.whole_after) {
        ReadyConnection r = handed.Next();
        ASSERT_EQ(r.fd, p.server);
        // What the intake read is a prefix of what was sent; a task reads the rest itself.
        EXPECT_EQ(r.data.substr(0, c.handed.size()), c.handed);
        EXPECT_EQ(r.served, 0u);
        close(r.fd);
      }
    }
    EXPECT_EQ(p.Received(), c.client_sees);
  }
}

TEST(IntakeTest, KeptAliveConnectionsComeBackWithWhatFollowed) {
  Handed handed;
  Intake intake({}, limits, [&](ReadyConnection r) { handed.Put(std::move(r)); });
  Pair p;
  const std::string one = "GET /1 HTTP/1.1\r\n\r\n", two = "GET /2 HTTP/1.1\r\n\r\n";
  // A task gives the connection back with the next request already read: it goes out again
  // at once, with the count of requests it has had.
  intake.Add(p.server, one + two.substr(0, 5), 7);
  ReadyConnection r = handed.Next();
  ASSERT_EQ(r.fd, p.server);
  EXPECT_EQ(r.served, 7u);
  EXPECT_EQ(r.data, one + two.substr(0, 5));
  // Given back with half a request: the rest comes from the client.
  intake.Add(p.server, two.substr(0, 5), 8);
  EXPECT_EQ(handed.Next(100ms).fd, -1);
  p.Send(two.substr(5));
  r = handed.Next();
  ASSERT_EQ(r.fd, p.server);
  EXPECT_EQ(r.data, two);
  close(r.fd);
}

TEST(IntakeTest, SlowAndSilentClientsAreDropped) {
  IntakeOptions opts;
  opts.head_timeout = 300ms;
  opts.body_timeout = 300ms;
  opts.idle_timeout = 300ms;
  opts.max_head = 1024;
  Handed handed;
  Intake intake(opts, limits, [&](ReadyConnection r) { handed.Put(std::move(r)); });

  // A head sent a byte at a time, for ever: dropped at the head time, though it never stops.
  Pair slowHead;
  intake.Add(slowHead.server, "", 0);
  slowHead.Send("GET /x HTTP/1.1\r\n");
  EXPECT_TRUE(slowHead.ClosedByServer("X"));

  // A body that trickles in the same way.
  Pair slowBody;
  intake.Add(slowBody.server, "", 0);
  slowBody.Send("POST /y HTTP/1.1\r\nContent-Length: 900\r\n\r\n");
  EXPECT_TRUE(slowBody.ClosedByServer("b"));

  // A kept-alive connection that sends nothing more.
  Pair idle;
  intake.Add(idle.server, "", 1);
  EXPECT_TRUE(idle.ClosedByServer());

  // A head over the limit is refused.
  Pair huge;
  intake.Add(huge.server, "", 0);
  huge.Send("GET /x HTTP/1.1\r\nX: " + std::string(2000, 'a'));
  std::string got = huge.Received();
  EXPECT_TRUE(got.starts_with("HTTP/1.1 431 ")) << got;
  EXPECT_TRUE(huge.ClosedByServer());

  EXPECT_EQ(handed.Next(100ms).fd, -1) << "none of them is a request";
  EXPECT_EQ(intake.Waiting(), 0u);
}

TEST(IntakeTest, StopClosesWaitingConnections) {
  Handed handed;
  auto intake = std::make_unique<Intake>(IntakeOptions{}, limits,
                                         [&](ReadyConnection r) { handed.Put(std::move(r)); });
  Pair waiting, later;
  intake->Add(waiting.server, "", 0);
  waiting.Send("GET /x HTTP/1.1\r\n");
  intake->Stop();
  EXPECT_TRUE(waiting.ClosedByServer());
  intake->Add(later.server, "", 0);  // after the stop: closed at once
  EXPECT_TRUE(later.ClosedByServer());
  intake.reset();
  EXPECT_EQ(handed.Next(100ms).fd, -1);
}

}  // namespace
}  // namespace vantle::api
