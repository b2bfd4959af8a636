#include "netguard/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/scoped_env.h"
#include "netguard/testserver.h"

namespace vantle::netguard {
namespace {

using namespace std::chrono_literals;
using testing::Route;
using testing::TestServer;

// A vetting rule that lets exactly one loopback address through, so that a loopback test
// server is reachable while everything else stays refused.
std::function<bool(const Addr&)> AllowOnly(const char* text) {
  // Dereferenced unchecked, so text must be a valid address.
  const Addr allowed = *Addr::Parse(text);
  // True means refused, hence the negation. The address is captured by value because the rule
  // lives on in the client after this function returns.
  return [allowed](const Addr& a) { return !(a == allowed); };
}

// With the default of zero the client sets no time limit of its own.
Client OnlyLoopback(std::chrono::nanoseconds timeout = 0ns) {
  ClientOptions o;
  o.timeout = timeout;
  o.blocked = AllowOnly("127.0.0.1");
  return Client(o);
}

// Folds a result into one string, so that a failed comparison shows what happened: the refused
// address, or a bracketed note that the fetch succeeded, failed otherwise or carried no address.
std::string Refused(const base::Result<Response>& r) {
  if (r.has_value()) return "<fetched>";
  if (!base::Is(r.error(), ErrBlocked)) return "<other error: " + r.error().Text() + ">";
  const BlockedAddress* a = base::As<BlockedAddress>(r.error());
  return a != nullptr ? a->address : "<no address>";
}

TEST(ClientTest, ExchangesRequestsAndResponses) {
  TestServer srv;
  ASSERT_TRUE(srv.ok());
  srv.Handle(
      "/hello",
      Route{200, {{"X-One", "1"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}, "hi there"});
  srv.Handle("/submit", Route{201, {}, "created"});
  srv.Handle("/hop", Route{302, {{"Location", "/final"}}, ""});
  srv.Handle("/final", Route{200, {}, "landed"});

  Client client = OnlyLoopback();
  auto r = client.Get(base::Background(), srv.Url("/hello"));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "hi there");
  EXPECT_EQ(r->url, srv.Url("/hello"));
  EXPECT_EQ(r->Header("x-one"), "1");
  EXPECT_EQ(std::count_if(r->headers.begin(), r->headers.end(),
                          [](const Header& h) { return h.name == "Set-Cookie"; }),
            2);

  Request post;
  post.method = "POST";
  post.url = srv.Url("/submit");
  post.headers = {{"X-Test", "yes"}};
  post.body = std::string(5000, 'p');  // large enough that libcurl would ask to continue
  r = client.Do(base::Background(), post);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->status, 201);
  // The log holds the request as sent, so the checks below see the headers libcurl would have
  // added by itself as well as those given here.
  const std::string seen = srv.Requests().back();
  EXPECT_EQ(seen.rfind("POST /submit HTTP/1.1\r\n", 0), 0u) << seen;
  EXPECT_NE(seen.find("\r\nX-Test: yes\r\n"), std::string::npos);
  EXPECT_EQ(seen.find("Expect:"), std::string::npos);
  EXPECT_EQ(seen.find("x-www-form-urlencoded"), std::string::npos);
  // The body comes last, so the final 5000 bytes must be exactly what was posted.
  EXPECT_EQ(seen.substr(seen.size() - 5000), post.body);

  r = client.Get(base::Background(), srv.Url("/hop"));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "landed");
  EXPECT_EQ(r->url, srv.Url("/final"));
  EXPECT_EQ(r->Header("Location"), "");  // headers of the final answer only

  r = client.Get(base::Background(), srv.Url("/missing"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 404);

  Request bad;
  bad.url = srv.Url("/hello");
  // Written out as it stands, this value would end the line and add a second header named
  // Injected.
  bad.headers = {{"X-Evil", "a\r\nInjected: 1"}};
  auto refused = client.Do(base::Background(), bad);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().Text().find("invalid header field value for \"X-Evil\""),
            std::string::npos);
}

TEST(ClientTest, RefusesPrivateAndLocalAddressesBeforeConnecting) {
  TestServer v4;
  // The machine may lack IPv6, so this server is allowed to fail and its case is skipped further
  // down.
  TestServer v6("::1");
  ASSERT_TRUE(v4.ok());
  const std::string port = std::to_string(v4.port());
  Client client(60s, false);

  auto r = client.Get(base::Background(), v4.Url("/x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "Get \"" + v4.Url("/x") + "\": dial tcp 127.0.0.1:" + port +
                                  ": refusing to fetch from a private or local network address: "
                                  "127.0.0.1");

  // These use the port on which v4 really listens, so a loopback form that slipped through could
  // reach the server and show up in its log. The mapped address is reported in the IPv6 form in
  // which it was dialled.
  const struct {
    std::string url;
    const char* refused;
  } cases[] = {
      {"http://10.1.2.3:" + port + "/", "10.1.2.3"},
      {"http://169.254.169.254:" + port + "/latest/meta-data", "169.254.169.254"},
      {"http://[::ffff:127.0.0.1]:" + port + "/", "::ffff:127.0.0.1"},
      {"http://[::127.0.0.1]:" + port + "/", "::127.0.0.1"},
      {"http://0.0.0.0:" + port + "/", "0.0.0.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refused(client.Get(base::Background(), c.url)), c.refused) << c.url;
  }
  if (v6.ok()) {
    EXPECT_EQ(Refused(client.Get(base::Background(), v6.Url("/"))), "::1");
  }

  // A host name is judged by what it resolves to.
  const std::string via_name =
      Refused(client.Get(base::Background(), "http://localhost:" + port + "/"));
  // Either is right, because the order in which localhost resolves depends on the machine.
  EXPECT_TRUE(via_name == "127.0.0.1" || via_name == "::1") << via_name;

  // Empty logs show that the refusals came before any request was sent.
  EXPECT_TRUE(v4.Requests().empty());
  EXPECT_TRUE(v6.Requests().empty());
}

TEST(ClientTest, AllowPrivateConnectsEverywhere) {
  TestServer v4;
  TestServer v6("::1");
  ASSERT_TRUE(v4.ok());
  v4.Handle("/", Route{200, {}, "v4"});
  v6.Handle("/", Route{200, {}, "v6"});
  const std::string port = std::to_string(v4.port());
  ClientOptions o;
  o.allow_private = true;
  // Loopback answers at once even on a busy machine; only the dials to nowhere below wait out
  // the short limit.
  o.connect_timeout = 10s;
  Client client(o);
  EXPECT_TRUE(client.AllowPrivate());
  // client has its own copy of the options and keeps the 10 seconds; only dialer gets the short
  // limit.
  o.connect_timeout = 300ms;
  Client dialer(o);

  std::vector<std::string> urls = {v4.Url("/"), "http://localhost:" + port + "/"};
  // An IPv4 address in IPv6 form needs a machine with IPv6.
  if (v6.ok()) urls.push_back("http://[::ffff:127.0.0.1]:" + port + "/");
  for (const std::string& url : urls) {
    auto r = client.Get(base::Background(), url);
    ASSERT_TRUE(r.has_value()) << url << ": " << r.error().Text();
    EXPECT_EQ(r->body, "v4") << url;
  }
  if (v6.ok()) {
    auto r = client.Get(base::Background(), v6.Url("/"));
    ASSERT_TRUE(r.has_value()) << r.error().Text();
    EXPECT_EQ(r->body, "v6");
  }
  // The dial is attempted: usually nothing listens there (or the network is unreachable), but
  // a network that intercepts every connection may answer; either way the guard let it go.
  for (const std::string& url :
       {"http://10.1.2.3:" + port + "/", "http://169.254.169.254:" + port + "/",
        "http://[::127.0.0.1]:" + port + "/"}) {
    auto r = dialer.Get(base::Background(), url);
    // Success and failure are both accepted; what must not appear is a refusal by the rule.
    if (!r) EXPECT_FALSE(base::Is(r.error(), ErrBlocked)) << url << ": " << r.error().Text();
  }
}

TEST(ClientTest, RedirectsAreVettedAndLimitedToHttp) {
  TestServer srv;
  ASSERT_TRUE(srv.ok());
  const std::string port = std::to_string(srv.port());
  srv.Handle("/to-other-loopback",
             Route{302, {{"Location", "http://127.0.0.2:" + port + "/x"}}, ""});
  srv.Handle("/to-v6", Route{307, {{"Location", "http://[::1]:" + port + "/x"}}, ""});
  srv.Handle("/to-file", Route{301, {{"Location", "file:///etc/passwd"}}, ""});
  srv.Handle("/loop", Route{302, {{"Location", "/loop"}}, ""});
  Client client = OnlyLoopback();

  auto r = client.Get(base::Background(), srv.Url("/to-other-loopback"));
  EXPECT_EQ(Refused(r), "127.0.0.2");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Text().find("dial tcp 127.0.0.2:" + port + ": refusing"), std::string::npos)
      << r.error().Text();
  EXPECT_EQ(Refused(client.Get(base::Background(), srv.Url("/to-v6"))), "::1");

  r = client.Get(base::Background(), srv.Url("/to-file"));
  ASSERT_FALSE(r.has_value());
  // The protocol list stops this one, not the address rule: a file address has no connection to
  // vet. The same holds when file is asked for directly.
  EXPECT_FALSE(base::Is(r.error(), ErrBlocked));
  EXPECT_NE(r.error().Text().find("file"), std::string::npos) << r.error().Text();
  r = client.Get(base::Background(), "file:///etc/passwd");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().Text().find("file"), std::string::npos) << r.error().Text();

  const size_t before = srv.Requests().size();
  r = client.Get(base::Background(), srv.Url("/loop"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "Get \"" + srv.Url("/loop") + "\": stopped after 10 redirects");
  // One original request plus ten followed redirects; the redirect in the eleventh answer is the
  // one not followed.
  EXPECT_EQ(srv.Requests().size() - before, 11u);
}

TEST(ClientTest, ARedirectNotFollowedIsTheAnswer) {
  TestServer srv;
  ASSERT_TRUE(srv.ok());
  srv.Handle("/moved", Route{302, {{"Location", "/secret"}}, "see elsewhere"});
  srv.Handle("/secret", Route{200, {}, "followed"});
  ClientOptions opts;
  opts.allow_private = true;
  opts.follow_redirects = false;
  Client client(opts);
  auto r = client.Get(base::Background(), srv.Url("/moved"));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->Header("location"), "/secret");
  EXPECT_EQ(r->body, "see elsewhere");
  EXPECT_EQ(r->url, srv.Url("/moved"));
  // A single logged request shows that /secret was not fetched behind the caller's back.
  EXPECT_EQ(srv.Requests().size(), 1u);
}

using base::ScopedEnv;

TEST(ClientTest, IgnoresProxySettings) {
  TestServer proxy;
  TestServer direct;
  ASSERT_TRUE(proxy.ok() && direct.ok());
  proxy.Handle("/", Route{200, {}, "via proxy"});
  direct.Handle("/", Route{200, {}, "direct"});
  const std::string proxy_url = proxy.Url("");
  // Kept in a vector so that the settings stay in place for both fetches below.
  std::vector<std::unique_ptr<ScopedEnv>> env;
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    env.push_back(std::make_unique<ScopedEnv>(name, proxy_url));
  }
  // Emptied so that an exemption set on the machine cannot bypass the proxy and let the test pass
  // for the wrong reason.
  env.push_back(std::make_unique<ScopedEnv>("no_proxy", ""));

  auto r = OnlyLoopback().Get(base::Background(), direct.Url("/"));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->body, "direct");
  // Still vetted at the destination, not at the proxy.
  EXPECT_EQ(Refused(Client().Get(base::Background(),
                                 "http://10.9.9.9:" + std::to_string(direct.port()) + "/")),
            "10.9.9.9");
  EXPECT_TRUE(proxy.Requests().empty());
}

TEST(ClientTest, EndsWithTheContextOrTheTimeLimit) {
  TestServer srv("127.0.0.1", 10s);
  ASSERT_TRUE(srv.ok());
  srv.Handle("/hang", Route{200, {}, "", true});

  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Get blocks this thread, so the cancellation has to come from another one. The delay lets the
  // request get under way first, and the jthread joins when the test ends.
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(100ms);
    cancel();
  });
  auto r = OnlyLoopback().Get(ctx, srv.Url("/hang"));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), base::ErrCanceled)) << r.error().Text();
  EXPECT_EQ(r.error().Text(), "Get \"" + srv.Url("/hang") + "\": context canceled");

  r = OnlyLoopback(200ms).Get(base::Background(), srv.Url("/hang"));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), base::ErrDeadlineExceeded)) << r.error().Text();
  // The client's limit and the caller's deadline wrap the same sentinel but differ in text: the
  // first names Client.Timeout and its length, the second is the context's own error.
  EXPECT_NE(r.error().Text().find("Client.Timeout 200ms exceeded"), std::string::npos)
      << r.error().Text();

  auto [dctx, dcancel] = base::WithTimeout(base::Background(), 200ms);
  r = OnlyLoopback().Get(dctx, srv.Url("/hang"));
  dcancel();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "Get \"" + srv.Url("/hang") + "\": context deadline exceeded");
}

TEST(ClientTest, LimitsAndStreamsBodies) {
  TestServer srv;
  ASSERT_TRUE(srv.ok());
  std::string big(100000, '\0');
  // The repeating alphabet makes lost or reordered pieces visible. The size is well above the most
  // libcurl delivers in one callback, so the body arrives in several chunks.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  srv.Handle("/big", Route{200, {{"Content-Type", "text/plain"}}, big});
  Client client = OnlyLoopback();

  Request req;
  req.url = srv.Url("/big");
  // One byte under the body's size fails, while the exact size set below passes, which pins the
  // limit as inclusive.
  req.max_body = 99999;
  auto r = client.Do(base::Background(), req);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), ErrBodyTooLarge)) << r.error().Text();
  req.max_body = 100000;
  r = client.Do(base::Background(), req);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_TRUE(r->body == big);

  std::string streamed;
  int status_seen = 0;
  // max_body is still 100000 here, so streamed bytes are counted against the limit as well.
  req.on_body = [&](const Response& head, std::string_view chunk) -> base::Status {
    status_seen = head.status;
    EXPECT_EQ(head.Header("content-type"), "text/plain");
    streamed.append(chunk);
    return base::Ok();
  };
  r = client.Do(base::Background(), req);
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(status_seen, 200);
  EXPECT_TRUE(streamed == big);
  EXPECT_TRUE(r->body.empty());

  const base::Error stop("enough");
  req.on_body = [&](const Response&, std::string_view) -> base::Status { return base::Fail(stop); };
  r = client.Do(base::Background(), req);
  ASSERT_FALSE(r.has_value());
  // The callback's error comes back as the same error, without the "Get ..." prefix that other
  // failures carry.
  EXPECT_TRUE(r.error().SameAs(stop));
}

// A loopback listener that accepts one connection and closes it without a word.
class SilentListener {
 public:
  // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname reads
  // it back. If a step fails, port_ stays 0, which the test checks before going on.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
    // The thread works on its own copy of the descriptor and does not touch the object.
    thread_ = std::jthread([fd = fd_] {
      int c = ::accept(fd, nullptr, nullptr);
      if (c >= 0) ::close(c);
    });
  }
  ~SilentListener() {
    ::shutdown(fd_, SHUT_RDWR);
    // Assigning an empty jthread joins the old one. The shutdown before it releases an accept that
    // is still waiting, and the descriptor is closed after the join so its number cannot be reused
    // while the thread needs it.
    thread_ = {};
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::jthread thread_;
};

TEST(ClientTest, ConnectFailedOnlyWhenNoConnectionWasMade) {
  // Taken from a server that is destroyed at the end of the block, which leaves an address where
  // nobody listens.
  std::string gone;
  {
    TestServer srv;
    ASSERT_TRUE(srv.ok());
    gone = srv.Url("/health");
  }
  TestServer hanging("127.0.0.1", 10s);
  ASSERT_TRUE(hanging.ok());
  hanging.Handle("/hang", Route{200, {}, "", true});
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);

  struct connectCase {
    std::string name;
    std::string url;
    Client client;
    bool connectFailed;
  };
  // The first and last cases share one dead address: the first is a failed connection, the last is
  // stopped by the rule before any attempt. In the middle two a connection was made, so neither
  // the early close nor the timeout counts.
  const std::vector<connectCase> cases = {
      {"nobody listens", gone, OnlyLoopback(5s), true},
      {"accepted, then closed unanswered",
       "http://127.0.0.1:" + std::to_string(silent.port()) + "/", OnlyLoopback(5s), false},
      {"connected, then timed out", hanging.Url("/hang"), OnlyLoopback(200ms), false},
      {"refused by the vetting", gone, Client(5s, false), false},
  };
  for (const connectCase& c : cases) {
    auto r = c.client.Get(base::Background(), c.url);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(ConnectFailed(r.error()), c.connectFailed) << c.name << ": " << r.error().Text();
    // Seen through any wrapping.
    EXPECT_EQ(ConnectFailed(base::Wrap("daemon request /api/health", r.error())),
              c.connectFailed)
        << c.name;
  }
  // Recognised by its kind, never by its words.
  EXPECT_FALSE(ConnectFailed(base::Error("dial tcp 127.0.0.1:1: connect: connection refused")));
}

TEST(ClientTest, OneClientServesManyThreads) {
  TestServer srv;
  ASSERT_TRUE(srv.ok());
  srv.Handle("/n", Route{200, {}, "ok"});
  // One const client is shared by reference, so the threads take and return handle pairs
  // concurrently. Six at once stay below the idle limit of eight.
  const Client client = OnlyLoopback(10s);
  std::atomic<int> good{0};
  {
    // The enclosing block ends with the jthreads being joined, so the counter is final when it is
    // read.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 6; ++i) {
      threads.emplace_back([&] {
        for (int j = 0; j < 8; ++j) {
          auto r = client.Get(base::Background(), srv.Url("/n"));
          if (r.has_value() && r->body == "ok") good.fetch_add(1);
        }
      });
    }
  }
  // Six threads with eight fetches each make 48; a single failed or wrong answer lowers the count.
  EXPECT_EQ(good.load(), 48);
}

}  // namespace
}  // namespace vantle::netguard
