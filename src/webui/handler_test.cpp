/*
 * Tests the web client's handler over real HTTP and its helpers by direct calls. Served runs a
 * Handler on a loopback port for as long as the object lives, and the HandlerTest cases send it
 * requests against small embedded trees built from the constants below. RouteLocation and
 * ContentType are pure functions of their arguments, so their tests go through tables without a
 * server.
 */
#include "webui/handler.h"

#include <gtest/gtest.h>

#include <thread>

#include "webui/content_type.h"

namespace vantle::webui {
namespace {

// Holds "</head>" twice, so that a script put in at the wrong one, or at both, shows up in the
// body comparison.
constexpr char kIndex[] = "<html><head><title>t</title></head><body></head></body></html>";
constexpr char kScript[] = "export const a = 1;\n";
// A PNG signature with filler after it: enough for the type to be found from the bytes when the
// name has no extension.
constexpr char kPicture[] = "\x89PNG\r\n\x1a\n0000";
constexpr char kBare[] = "no head here";

// The "- 1" leaves out the literal's closing NUL. data must be an array, as sizeof on a pointer
// would give the pointer's size.
#define ENTRY(path, data) \
  embed::Entry { path, reinterpret_cast<const unsigned char*>(data), sizeof data - 1, sizeof data - 1, false }

const embed::Entry kFiles[] = {
    ENTRY("assets/app-1a2b3c.js", kScript),
    ENTRY("index.html", kIndex),
    ENTRY("logo.png", kPicture),
    ENTRY("styles/preview", kPicture),
};
const embed::Entry kBareIndex[] = {ENTRY("index.html", kBare)};
#undef ENTRY

// The handler behind a plain cpp-httplib server, as the API's fallback calls it.
class Served {
 public:
  // The handler keeps a pointer to tree, so the test must declare the tree before the Served
  // object that uses it.
  Served(const embed::Tree& tree, TokenFunc token) : handler_(tree, std::move(token)) {
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      // req.path is already decoded and has no query; the handler takes the query from req.target
      // itself.
      handler_.Serve(req, req.path, res);
    };
    http_.Get(".*", serve);
    // Binding here, before the thread starts, makes port_ known to Client() without any locking.
    port_ = http_.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until the server stops, so it needs its own thread; the constructor
    // then waits until the server reports that it is running.
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::yield();
  }
  // stop() makes the listening call return, which lets join() finish. Destroying a thread that was
  // not joined would end the whole test program.
  ~Served() {
    http_.stop();
    thread_.join();
  }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port_);
    // Paths go out as the test wrote them, with no encoding by the client.
    c.set_url_encode(false);
    return c;
  }

 private:
  Handler handler_;
  httplib::Server http_;
  int port_ = 0;
  std::thread thread_;
};

TEST(HandlerTest, IndexCarriesTheConnectionObject) {
  embed::Tree tree{kFiles};
  std::string token = "t<&>\"";
  int calls = 0;
  // Captured by reference, so the handler sees the later change of token and the test sees the
  // count.
  Served s(tree, [&] {
    ++calls;
    return token;
  });
  // The last path is cleaned to "index.html" before the lookup, so it must get the same page and
  // headers as "/".
  for (const char* path : {"/", "/index.html", "/assets/../index.html"}) {
    auto res = s.Client().Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer") << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // Only the first "</head>" gets the script; the token cannot close the element.
    EXPECT_EQ(res->body,
              "<html><head><title>t</title><script>window.__VANTLE__={\"token\":"
              "\"t\\u003c\\u0026\\u003e\\\"\"}</script></head><body></head></body></html>")
        << path;
  }
  EXPECT_EQ(calls, 3) << "the token is read on every index request";
  // An empty token still yields the connection object, with an empty string in it.
  token = "";
  auto res = s.Client().Get("/");
  EXPECT_NE(res->body.find("<script>window.__VANTLE__={\"token\":\"\"}</script>"), std::string::npos);
}

// Without "</head>" there is no place for the script, so the page goes out unchanged. Without an
// index page the built-in one is sent, and although that has a "</head>", the token must not
// appear in it.
TEST(HandlerTest, IndexWithoutHeadAndMissingIndex) {
  embed::Tree bare{kBareIndex};
  Served a(bare, [] { return "x"; });
  EXPECT_EQ(a.Client().Get("/")->body, "no head here");

  embed::Tree empty{std::span<const embed::Entry>{}};
  Served b(empty, [] { return "secret"; });
  auto res = b.Client().Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer");
  EXPECT_NE(res->body.find("<title>Vantle</title>"), std::string::npos);
  EXPECT_NE(res->body.find("Vantle daemon is running"), std::string::npos);
  EXPECT_EQ(res->body.find("secret"), std::string::npos);
}

TEST(HandlerTest, FilesRoutesAndMisses) {
  embed::Tree tree{kFiles};
  Served s(tree, [] { return ""; });
  struct Case {
    const char* path;
    int status;
    // An empty location or cache means that the header must be absent, since get_header_value
    // returns an empty string for a missing one.
    const char* location;  // for 302
    const char* cache;
    const char* type;
  };
  const Case cases[] = {
      {"/project/0123456789ab", 302, "/#/project/0123456789ab", "", ""},
      {"/settings?tab=keys", 302, "/#/settings?tab=keys", "", ""},
      {"/assets/missing.js", 404, "", "", "text/plain; charset=utf-8"},
      {"/missing.png", 404, "", "", "text/plain; charset=utf-8"},
      {"/assets/app-1a2b3c.js", 200, "", "public, max-age=31536000, immutable",
       "text/javascript; charset=utf-8"},
      {"/logo.png", 200, "", "", "image/png"},
      {"/styles/preview", 200, "", "", "image/png"},  // no extension: by its first bytes
  };
  for (const Case& c : cases) {
    // The client does not follow redirects by default, so the 302 itself is what gets checked.
    auto res = s.Client().Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_EQ(res->get_header_value("Location"), c.location) << c.path;
    EXPECT_EQ(res->get_header_value("Cache-Control"), c.cache) << c.path;
    // The redirect sets no content, so there is no type to compare.
    if (c.status != 302) {
      EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
    }
    EXPECT_FALSE(res->has_header("Last-Modified")) << c.path;
  }
  EXPECT_EQ(s.Client().Get("/missing.png")->body, "404 page not found\n");
}

TEST(HandlerTest, RouteLocationKeepsTheTokenWhereTheServerSeesIt) {
  struct Case {
    const char* route;
    const char* query;
    const char* want;
  };
  // In the row with three parameters, "page=p1" and "present=" are collected in order for the
  // fragment, while the token moves to the front with its escapes untouched. A second token is
  // dropped, and "tokens" stays an ordinary parameter because the whole key is compared.
  const Case cases[] = {
      {"project/0123456789ab", "", "/#/project/0123456789ab"},
      {"settings", "tab=keys", "/#/settings?tab=keys"},
      {"project/0123456789ab", "token=abc", "/?token=abc#/project/0123456789ab"},
      {"project/0123456789ab", "page=p1&token=a%26b%3D&present=", "/?token=a%26b%3D#/project/0123456789ab?page=p1&present="},
      {"project/0123456789ab", "token=first&token=second&page=p", "/?token=first#/project/0123456789ab?page=p"},
      {"project/0123456789ab", "token=", "/?token=#/project/0123456789ab"},
      {"project/0123456789ab", "tokens=x", "/#/project/0123456789ab?tokens=x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RouteLocation(c.route, c.query), c.want) << c.route << "?" << c.query;
  }
}

TEST(HandlerTest, RedirectCarriesTheTokenBeforeTheFragment) {
  embed::Tree tree{kFiles};
  Served s(tree, [] { return "abc"; });
  // Covers the whole path: the query is cut from the raw target, split by RouteLocation, and sent
  // in a header whose "#", "?" and "&" must not be escaped.
  auto res = s.Client().Get("/project/0123456789ab?token=abc&page=p1");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
  EXPECT_EQ(res->get_header_value("Location"), "/?token=abc#/project/0123456789ab?page=p1");
}

TEST(HandlerTest, RangeAndHead) {
  embed::Tree tree{kFiles};
  Served s(tree, [] { return ""; });
  // Both ends of a range count: in "export const a = 1;" the bytes 7 to 11 are "const". The 206
  // depends on Serve setting no status for files.
  auto part = s.Client().Get("/assets/app-1a2b3c.js", {{"Range", "bytes=7-11"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "const");
  // Only a Get route is registered; httplib answers HEAD through it and sends the headers without
  // the body.
  auto head = s.Client().Head("/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(head->body, "");
}

TEST(ContentTypeTest, ByExtensionThenBytes) {
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, so that the binary row can hold a NUL byte and
    // give its length.
    std::string data;
    const char* want;
  };
  // The last row checks two things: the dot in the folder name is no extension, and the two-byte
  // character across the 512-byte limit (511 + 2 = 513 bytes) does not make the text binary.
  const Case cases[] = {
      {"a.CSS", "x", "text/css; charset=utf-8"},
      {"f.woff2", "", "font/woff2"},
      {"x.svg", "<svg/>", "image/svg+xml"},
      {"blob", "GIF89a...", "image/gif"},
      {"blob", "  <!DOCTYPE html><p>", "text/html; charset=utf-8"},
      {"notes", "plain words\n", "text/plain; charset=utf-8"},
      {"bin", std::string("\x00\x01\x02", 3), "application/octet-stream"},
      {"dir.v2/blob", std::string(511, 'a') + "\xc3\xa9", "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(ContentType(c.name, c.data), c.want) << c.name;
}

}  // namespace
}  // namespace vantle::webui
