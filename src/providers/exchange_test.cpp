/*
 * Runs the exchange helpers against FakeService, a local HTTP server, so that requests and answers
 * go over a real connection. A test sets the replies, sends a request through doRequest and then
 * compares the body or error text and, where it matters, the requests the service saw. The address
 * helpers are checked on plain strings. Several tests compare whole error texts, so a change of
 * wording in doRequest breaks them.
 */
#include "providers/exchange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "netguard/blocked.h"
#include "providers/test_server.h"

namespace vantle::providers {
namespace {

using ::testing::HasSubstr;
using testing::FakeService;

// Leaves the method empty, which doRequest turns into "GET"; tests that post set it afterwards.
netguard::Request get(std::string url) {
  netguard::Request r;
  r.url = std::move(url);
  return r;
}

TEST(ExchangeTest, SplitURL) {
  struct Case {
    std::string url;
    bool ok;
    std::string host, path;
  };
  const Case cases[] = {
      {"https://api.example.com/v1/images/?q=a%20b#x", true, "api.example.com", "/v1/images/"},
      {"http://127.0.0.1:8080/a%2Fb", true, "127.0.0.1:8080", "/a/b"},
      {"http://user:pw@host", true, "host", ""},
      {"/just/a/path", false, "", ""},
      {"no scheme", false, "", ""},
  };
  for (const Case& c : cases) {
    std::optional<URLParts> u = splitURL(c.url);
    ASSERT_EQ(u.has_value(), c.ok) << c.url;
    // The expected failures have no parts to compare.
    if (!u) continue;
    EXPECT_EQ(u->host, c.host) << c.url;
    EXPECT_EQ(u->path, c.path) << c.url;
  }
}

TEST(ExchangeTest, QueryEscapeIsFormEncoding) {
  EXPECT_EQ(queryEscape("cats & dogs #1"), "cats+%26+dogs+%231");
  EXPECT_EQ(queryEscape("a-b_c.d~e"), "a-b_c.d~e");
  // The "é" is two bytes in UTF-8 and gives two escapes, %C3 and %A9.
  EXPECT_EQ(queryEscape("x=1/2?é"), "x%3D1%2F2%3F%C3%A9");
  EXPECT_EQ(queryEscape("cc0,pdm"), "cc0%2Cpdm");
}

TEST(ExchangeTest, SendsAUserAgentUnlessOneIsGiven) {
  FakeService svc;
  svc.Reply("/ok", 200, "fine");
  Clients c;
  EXPECT_EQ(doRequest(base::Background(), c.HTTP, get(svc.URL("/ok"))).value(), "fine");
  netguard::Request own = get(svc.URL("/ok"));
  // The lowercase name must still count as given, or a second header would be added.
  own.headers = {{"user-agent", "mine"}};
  EXPECT_EQ(doRequest(base::Background(), c.HTTP, own).value(), "fine");
  const auto seen = svc.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Header("User-Agent"), "vantle/0.1");
  EXPECT_EQ(seen[1].Header("User-Agent"), "mine");
}

TEST(ExchangeTest, FailingStatusesNameMethodPathStatusAndTrimmedBody) {
  FakeService svc;
  svc.Reply("/pay", 402, "  \n{\"error\":\"no funds\"}\n ");
  // This is 100 bytes more than the snippet limit, so the error below ends after 500.
  svc.Reply("/broken", 500, std::string(600, 'x'));
  svc.Reply("/teapot", 418, "");
  Clients c;

  netguard::Request post = get(svc.URL("/pay?x=1"));
  post.method = "POST";
  post.body = "{}";
  auto paid = doRequest(base::Background(), c.HTTP, post);
  ASSERT_FALSE(paid);
  EXPECT_TRUE(base::Is(paid.error(), ErrNoCredit));
  // The query is not quoted, and the blanks around the body are trimmed.
  EXPECT_EQ(paid.error().Text(), "out of credit: POST /pay returned 402: {\"error\":\"no funds\"}");

  auto broken = doRequest(base::Background(), c.HTTP, get(svc.URL("/broken")));
  ASSERT_FALSE(broken);
  EXPECT_FALSE(base::Is(broken.error(), ErrNoCredit));
  EXPECT_EQ(broken.error().Text(), "GET /broken returned 500: " + std::string(500, 'x'));

  auto teapot = doRequest(base::Background(), c.HTTP, get(svc.URL("/teapot")));
  ASSERT_FALSE(teapot);
  EXPECT_EQ(teapot.error().Text(), "GET /teapot returned 418: ");
}

TEST(ExchangeTest, CutsAnswersAt64MiBWithoutError) {
  FakeService svc;
  // The 4096 extra bytes have to vanish without an error, leaving exactly kMaxAnswer.
  const std::string big(kMaxAnswer + 4096, 'b');
  svc.On("/big", [&big](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "application/octet-stream");
  });
  Clients c;
  auto body = doRequest(base::Background(), c.HTTP, get(svc.URL("/big")));
  ASSERT_TRUE(body) << body.error().Text();
  EXPECT_EQ(body->size(), kMaxAnswer);
}

TEST(ExchangeTest, TransportFailuresNameTheHost) {
  // The service lives only in the inner block; afterwards its port is an address where no one
  // answers.
  int port;
  {
    FakeService gone;
    port = gone.Port();
  }
  Clients c;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  auto res = doRequest(base::Background(), c.HTTP, get(url));
  ASSERT_FALSE(res);
  EXPECT_THAT(res.error().Text(),
              ::testing::StartsWith("request 127.0.0.1:" + std::to_string(port) + ": Get \""));

  // The context is canceled before the call, and the error must still be recognizable as
  // ErrCanceled through the wrapping.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  FakeService svc;
  svc.Reply("/ok", 200, "fine");
  auto canceled = doRequest(ctx, c.HTTP, get(svc.URL("/ok")));
  ASSERT_FALSE(canceled);
  EXPECT_TRUE(base::Is(canceled.error(), base::ErrCanceled)) << canceled.error().Text();
}

TEST(ExchangeTest, KeyedRequestsFollowNoRedirect) {
  FakeService elsewhere;
  elsewhere.Reply("/steal", 200, "got it");
  FakeService svc;
  svc.On("/api", [&elsewhere](const httplib::Request&, httplib::Response& res) {
    // A 307 keeps method and body, so a client that followed it would repeat the POST at the other
    // service.
    res.set_redirect(elsewhere.URL("/steal"), 307);
  });
  Clients c;
  netguard::Request req = get(svc.URL("/api"));
  req.method = "POST";
  req.headers = {{"x-api-key", "secret"}};
  req.body = "{}";
  auto res = doRequest(base::Background(), c.HTTP, req);
  ASSERT_FALSE(res);
  EXPECT_THAT(res.error().Text(), HasSubstr("stopped after 0 redirects"));
  // The error alone would not show whether the second service was reached.
  EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST(ExchangeTest, DownloadsRefuseLocalAddressesUnlessAllowed) {
  FakeService svc;
  svc.Reply("/img", 200, "bytes", "image/png");
  auto refused = doRequest(base::Background(), DownloadClient(false), get(svc.URL("/img")));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), netguard::ErrBlocked)) << refused.error().Text();
  // The address is refused before anything is sent, so the service saw no request.
  EXPECT_TRUE(svc.Requests().empty());
  EXPECT_EQ(doRequest(base::Background(), DownloadClient(true), get(svc.URL("/img"))).value(),
            "bytes");
}

}  // namespace
}  // namespace vantle::providers
