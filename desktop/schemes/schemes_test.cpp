/*
 * Both schemes are tested here without a window: the file handler against a small in-memory tree,
 * the command channel through hand-built requests passed to RouteIpc. Post builds a request that
 * passes the channel's checks, and most channel tests change one thing in it to see which check
 * answers. StatusOf reduces a route to a number, so that a request which got through cannot be
 * mistaken for a refusal.
 */
#include "desktop/schemes/schemes.h"

#include <gtest/gtest.h>

#include "json/value.h"

namespace vantle::desktop::schemes {
namespace {

const unsigned char kIndex[] = "<!doctype html><title>Vantle</title>";
const unsigned char kJs[] = "export {}";
const unsigned char kFont[] = "wOF2....";
const unsigned char kOdd[] = "\x89PNG\r\n\x1a\n....";

const embed::Tree& Files() {
  // Each size is one less than the array's, since the string literals add a terminating zero that
  // is not part of the file. The table is static so that it lives as long as the tree built from
  // it.
  static const embed::Entry entries[] = {
      {"index.html", kIndex, sizeof kIndex - 1, sizeof kIndex - 1, false},
      {"assets/index-abc.js", kJs, sizeof kJs - 1, sizeof kJs - 1, false},
      {"assets/inter latin.woff2", kFont, sizeof kFont - 1, sizeof kFont - 1, false},
      {"blob", kOdd, sizeof kOdd - 1, sizeof kOdd - 1, false},
  };
  static const embed::Tree tree(entries);
  return tree;
}

// The result views into the answer's headers, so the answer has to outlive it. A missing header
// gives an empty view, which fails the comparison with the policy.
std::string_view Csp(const Answer& a) {
  for (const auto& [k, v] : a.headers) {
    if (k == "Content-Security-Policy") return v;
  }
  return {};
}

TEST(AppFilesTest, FilesAreTypedAndUnknownOnesAre404) {
  const std::string policy = ContentSecurityPolicy();
  struct Case {
    std::string_view host, path;
    int status;
    std::string_view type;
  };
  // The 404 rows fail at different steps: "/missing.js" and "/assets" are clean paths with no
  // entry, ".." and the doubled slash fail the segment check, "/%zz" cannot be decoded, and the
  // last row has another host.
  const Case cases[] = {
      {"localhost", "/index.html", 200, "text/html; charset=utf-8"},
      {"localhost", "/", 200, "text/html; charset=utf-8"},
      {"localhost", "/assets/index-abc.js", 200, "text/javascript; charset=utf-8"},
      {"localhost", "/assets/inter%20latin.woff2", 200, "font/woff2"},
      {"localhost", "/blob", 200, "image/png"},  // no extension: the first bytes decide
      {"localhost", "/missing.js", 404, "text/plain; charset=utf-8"},
      {"localhost", "/assets", 404, "text/plain; charset=utf-8"},  // a folder is no file
      {"localhost", "/assets/../index.html", 404, "text/plain; charset=utf-8"},
      {"localhost", "//index.html", 404, "text/plain; charset=utf-8"},
      {"localhost", "/%zz", 404, "text/plain; charset=utf-8"},
      {"example.com", "/index.html", 404, "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    Answer a = ServeAppFile(Files(), c.host, c.path, policy);
    EXPECT_EQ(a.status, c.status) << c.host << c.path;
    EXPECT_EQ(a.content_type, c.type) << c.path;
    EXPECT_EQ(Csp(a), policy) << c.path;  // on every answer, 404s included
  }
  // The Answer is a temporary, but its body views the static array and not the answer's own
  // storage, so it can still be compared here.
  EXPECT_EQ(ServeAppFile(Files(), "localhost", "/index.html", policy).body,
            "<!doctype html><title>Vantle</title>");
}

TEST(AppFilesTest, PolicyAllowsOnlyTheAppTheChannelLoopbackAndWebFonts) {
  // Two different made-up origins show which argument lands where: the first in style-src, the
  // second in font-src.
  std::string p = ContentSecurityPolicy("https://fonts.example", "https://files.example");
  EXPECT_EQ(p,
            "default-src 'self' vantle-app://localhost; "
            "img-src 'self' vantle-app://localhost data: blob: http://127.0.0.1:*; "
            "style-src 'self' vantle-app://localhost 'unsafe-inline' https://fonts.example; "
            "font-src 'self' vantle-app://localhost data: https://files.example; "
            "connect-src 'self' vantle-app://localhost vantle-ipc://localhost http://127.0.0.1:*");
  EXPECT_EQ(p.find("unsafe-eval"), std::string::npos);
  EXPECT_EQ(p.find("script-src"), std::string::npos);  // scripts fall back to the app only
}

TEST(AppFilesTest, OnlyAppPagesAndInlineFramesMayBeNavigatedTo) {
  for (std::string_view ok : {"vantle-app://localhost/index.html", "vantle-app://localhost/",
                              "about:blank", "about:srcdoc"}) {
    EXPECT_TRUE(AllowedNavigation(ok)) << ok;
  }
  // Several entries are near misses: another host that begins with "localhost", the command
  // channel's own scheme, and "about:blank" with a fragment, which an exact comparison refuses.
  for (std::string_view no :
       {"https://example.com/", "http://127.0.0.1:9373/", "vantle-app://localhost.evil.example/",
        "vantle-app://other/index.html", "vantle-ipc://localhost/open_url", "file:///etc/passwd",
        "data:text/html,<script>1</script>", "javascript:alert(1)", "about:blank#x", ""}) {
    EXPECT_FALSE(AllowedNavigation(no)) << no;
  }
}

// The order of the headers matters to the tests: they change the origin through headers[0] and the
// content type through headers[1].
IpcRequest Post(std::string path, std::string type, std::string body) {
  IpcRequest r;
  r.method = "POST";
  r.from_window = true;
  r.path = std::move(path);
  r.body = std::move(body);
  r.headers = {{"origin", "vantle-app://localhost"}, {"content-type", std::move(type)}};
  return r;
}

int StatusOf(const IpcRoute& r) {
  // 0 stands for a route that is not an Answer, so an expected 403 or 400 also proves that no call
  // came out.
  return std::holds_alternative<Answer>(r) ? std::get<Answer>(r).status : 0;
}

TEST(IpcTest, RefusalsComeBeforeAnyCall) {
  IpcRequest get = Post("/open_url", "application/json", "{}");
  get.method = "GET";
  IpcRequest foreign = Post("/open_url", "application/json", "{}");
  foreign.headers[0].second = "https://evil.example";
  IpcRequest null_origin = Post("/open_url", "application/json", "{}");
  // Browsers send the text "null" for an opaque origin, such as a sandboxed frame. It is an
  // ordinary value here that does not equal the app origin.
  null_origin.headers[0].second = "null";
  IpcRequest no_origin = Post("/open_url", "application/json", "{}");
  // Removes the origin header, which Post puts first. A missing origin is read as empty text and
  // refused like a foreign one.
  no_origin.headers.erase(no_origin.headers.begin());
  IpcRequest other_view = Post("/open_url", "application/json", "{}");
  other_view.from_window = false;
  IpcRequest put = Post("/open_url", "application/json", "{}");
  put.method = "PUT";
  // Each request departs from a valid one in a single point, so each 403 can be traced to that
  // point.
  for (const auto* r : {&get, &foreign, &null_origin, &no_origin, &other_view, &put}) {
    EXPECT_EQ(StatusOf(RouteIpc(*r)), 403) << r->method;
  }
  // Sender, origin and method are right in these last two, so they get past the 403 checks and
  // fail on the media type and on the JSON text.
  IpcRequest plain = Post("/open_url", "text/plain", "{}");
  EXPECT_EQ(StatusOf(RouteIpc(plain)), 415);
  IpcRequest bad = Post("/open_url", "application/json", "{nope");
  EXPECT_EQ(StatusOf(RouteIpc(bad)), 400);
}

TEST(IpcTest, PreflightFromTheAppIsAllowed) {
  // The content type is left empty on purpose: a preflight is answered before the media type is
  // read.
  IpcRequest pre = Post("/save_binary_file", "", "");
  pre.method = "OPTIONS";
  pre.headers.emplace_back("access-control-request-method", "POST");
  IpcRoute r = RouteIpc(pre);
  ASSERT_EQ(StatusOf(r), 204);
  // The origin check comes before the preflight branch, so the same request from another origin
  // gets 403 and no permission headers.
  pre.headers[0].second = "https://evil.example";
  EXPECT_EQ(StatusOf(RouteIpc(pre)), 403);
}

TEST(IpcTest, CallsCarryTheirArgumentsOrRawBody) {
  // The charset parameter is cut off before the media type is compared, so this still counts as
  // JSON.
  IpcRoute json = RouteIpc(Post("/open_url", "application/json; charset=utf-8", R"({"url":"x"})"));
  ASSERT_TRUE(std::holds_alternative<commands::Call>(json));
  const auto& c = std::get<commands::Call>(json);
  EXPECT_EQ(c.name, "open_url");
  EXPECT_EQ(std::get<json::Value>(c.payload).Get("url").AsString(), "x");

  // An empty body becomes an empty object, so a command without arguments still receives an object
  // as its payload.
  IpcRoute empty = RouteIpc(Post("/restart_app", "application/json", ""));
  ASSERT_TRUE(std::holds_alternative<commands::Call>(empty));
  EXPECT_TRUE(std::get<json::Value>(std::get<commands::Call>(empty).payload).IsObject());

  // The length is given explicitly because the first byte is zero; without it the string would be
  // empty. The second byte is not valid UTF-8, so the body must pass through untouched as raw
  // bytes.
  IpcRequest raw_req = Post("/save_binary_file", "application/octet-stream", std::string("\0\xff", 2));
  raw_req.headers.emplace_back("x-kind", "png");
  IpcRoute raw = RouteIpc(raw_req);
  ASSERT_TRUE(std::holds_alternative<commands::Call>(raw));
  const auto& body = std::get<commands::RawBody>(std::get<commands::Call>(raw).payload);
  EXPECT_EQ(body.bytes, std::string("\0\xff", 2));
  EXPECT_EQ(body.Header("x-kind"), "png");

  // The colon arrives percent-encoded and is found only after decoding, which turns the call into
  // a Facility.
  IpcRoute facility = RouteIpc(Post("/window%3Aclose", "application/json", "{}"));
  ASSERT_TRUE(std::holds_alternative<Facility>(facility));
  EXPECT_EQ(std::get<Facility>(facility).name, "window:close");
}

TEST(IpcTest, PartsOfALargeBodyNeedTheirUploadSizeAndOffset) {
  // Takes the headers by value so that it can move them into the request, after the origin and
  // content type that Post sets.
  auto part = [](std::vector<std::pair<std::string, std::string>> extra) {
    IpcRequest r = Post("/__part", "application/octet-stream", "");
    for (auto& h : extra) r.headers.push_back(std::move(h));
    return r;
  };
  // Describes a part that starts at byte 8 of a 20-byte upload. The body is empty, as routing
  // reads only the headers.
  IpcRoute ok = RouteIpc(part({{"x-vantle-upload", "a1-B_"}, {"x-vantle-size", "20"},
                               {"x-vantle-offset", "8"}}));
  ASSERT_TRUE(std::holds_alternative<Part>(ok));
  EXPECT_EQ(std::get<Part>(ok).upload, "a1-B_");
  EXPECT_EQ(std::get<Part>(ok).size, 20u);
  EXPECT_EQ(std::get<Part>(ok).offset, 8u);

  // In order: no upload name, a slash in it, a name of 65 letters, no size, a negative size, a
  // hexadecimal offset, and a size of 2^48. The other headers in each row are well formed, so the
  // one at fault causes the 400.
  const std::vector<std::vector<std::pair<std::string, std::string>>> bad = {
      {{"x-vantle-size", "20"}, {"x-vantle-offset", "0"}},
      {{"x-vantle-upload", "a/b"}, {"x-vantle-size", "20"}, {"x-vantle-offset", "0"}},
      {{"x-vantle-upload", std::string(65, 'a')},
       {"x-vantle-size", "20"},
       {"x-vantle-offset", "0"}},
      {{"x-vantle-upload", "a"}, {"x-vantle-offset", "0"}},
      {{"x-vantle-upload", "a"}, {"x-vantle-size", "-1"}, {"x-vantle-offset", "0"}},
      {{"x-vantle-upload", "a"}, {"x-vantle-size", "20"}, {"x-vantle-offset", "0x10"}},
      {{"x-vantle-upload", "a"},
       {"x-vantle-size", "281474976710656"},  // 2^48
       {"x-vantle-offset", "0"}},
  };
  for (const auto& headers : bad) EXPECT_EQ(StatusOf(RouteIpc(part(headers))), 400);
  // A complete set of part headers, so the refusals below come only from what each request
  // changes.
  const std::vector<std::pair<std::string, std::string>> one = {
      {"x-vantle-upload", "a"}, {"x-vantle-size", "1"}, {"x-vantle-offset", "0"}};
  IpcRequest json = part(one);
  json.headers[1].second = "application/json";
  EXPECT_EQ(StatusOf(RouteIpc(json)), 400);
  // The channel's own checks come first.
  IpcRequest foreign = part(one);
  foreign.headers[0].second = "https://evil.example";
  EXPECT_EQ(StatusOf(RouteIpc(foreign)), 403);
  // The origin is put back first, so this second 403 can come only from from_window.
  foreign.headers[0].second = "vantle-app://localhost";
  foreign.from_window = false;
  EXPECT_EQ(StatusOf(RouteIpc(foreign)), 403);
}

TEST(IpcTest, AnswersAreJsonResultsOrJsonErrorTexts) {
  Answer ok = IpcAnswer(json::Value::Array({json::Value("/a.vnt")}));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.owned, R"(["/a.vnt"])");
  // A default-constructed value is written as null, so a command with no result still answers with
  // valid JSON.
  Answer null = IpcAnswer(json::Value());
  EXPECT_EQ(null.owned, "null");
  Answer err = IpcAnswer(std::unexpected(std::string("Command <x> not found")));
  EXPECT_EQ(err.status, 400);
  // The writer escapes the angle brackets, so the error text holds no literal markup when the page
  // receives it.
  EXPECT_EQ(err.owned, R"("Command \u003cx\u003e not found")");
  EXPECT_EQ(err.headers, IpcCorsHeaders());
}

}  // namespace
}  // namespace vantle::desktop::schemes
