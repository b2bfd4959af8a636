/*
 * Drives the document routes over HTTP against a Daemon, and calls assetAddress and warningsHeader
 * directly. Route tests that need a document open kCard, send a request and check status, headers
 * and body. Where a text or an export comes from the engine, the test also calls the engine itself
 * and expects the route to pass on the same result. The tests of long warning lists decode the
 * header with unescapeQuery and parse it as JSON, so they check the list a client would get back.
 */
#include "api/render_routes.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/daemon_testing.h"
#include "api/urlpath.h"
#include "json/parse.h"

namespace vantle::api {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::D;
using testing::Daemon;
using testing::errorOf;


// A query component decoded: "+" as a blank, "%XY" as its byte.
std::string unescapeQuery(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      // Two hex digits make one byte, so "%2F" gives 0x2F, "/". The bound i + 2 < s.size() still
      // accepts an escape at the very end, while a "%" with fewer than two characters after it is
      // copied as it stands.
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Two top-level nodes, so a test can tell a node's own subtree from the rest. "card" holds one
// relative and one absolute image URL, which the render route treats differently; "other" has no
// image and therefore exports without warnings.
constexpr std::string_view kCard = R"([
  {"id": "card", "type": "frame", "name": "Card", "layout": "none", "x": 0, "y": 0,
   "width": 120, "height": 80, "children": [
    {"id": "pic", "type": "rectangle", "width": 40, "height": 40,
     "fill": {"type": "image", "url": "./P-assets/x.png"}},
    {"id": "far", "type": "rectangle", "x": 50, "width": 40, "height": 40,
     "fill": {"type": "image", "url": "https://example.test/y.png"}}]},
  {"id": "other", "type": "rectangle", "x": 300, "width": 10, "height": 10, "fill": "#00FF00"}
])";

// Boxes are expected for the requested node and its child but not for "other", which lies outside
// the subtree. The 120 is the width kCard gives the card.
TEST(RenderRoute, AnswersThePreviewWithItsBoxes) {
  Daemon daemon;
  auto d = daemon.Open(kCard);
  auto r = daemon.Get(D(d->ID()) + "/render?node=card");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  auto v = json::Parse(r->body);
  ASSERT_TRUE(v);
  EXPECT_THAT(v->Get("html").AsString(), HasSubstr("data-pid=\"pic\""));
  EXPECT_EQ(v->Get("box").Get("W").AsNumber(), 120);
  EXPECT_TRUE(v->Get("boxes").Has("card"));
  EXPECT_TRUE(v->Get("boxes").Has("pic"));
  EXPECT_FALSE(v->Get("boxes").Has("other"));
}

// An absent "node" and an empty one reach the handler as the same empty string, so both answer
// 400. An unknown node gets its 404 because the engine's error text contains "not found"; a
// rewording there would turn the answer into a 500.
TEST(RenderRoute, RefusesAMissingNodeAndPassesTheEntryPointsText) {
  Daemon daemon;
  auto d = daemon.Open(kCard);
  auto none = daemon.Get(D(d->ID()) + "/render");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 400);
  EXPECT_EQ(errorOf(none), "node is required");
  auto empty = daemon.Get(D(d->ID()) + "/render?node=");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 400);

  auto direct = daemon.eng().Exec().Render(base::Background(), *d, "nope");
  ASSERT_FALSE(direct);
  auto unknown = daemon.Get(D(d->ID()) + "/render?node=nope");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(errorOf(unknown), direct.error().Text());
}

TEST(RenderRoute, ImageFillsPointAtTheAssetRouteOnTheListenAddress) {
  struct Case {
    std::string token;
    std::string host;  // the Host header sent; "" the client's default (the listen address)
    std::string suffix;
  } cases[] = {
      {"", "", ""},
      {"", "localhost:PORT", ""},
      {"tok/en+1 2", "", "&token=tok%2Fen%2B1+2"},
  };
  for (const Case& c : cases) {
    Daemon daemon(c.token);
    auto d = daemon.Open(kCard);
    const std::string host = "127.0.0.1:" + std::to_string(daemon.port());
    httplib::Headers h = daemon.Auth();
    // A non-empty host in the case only switches the header on; the value sent is built here,
    // since the port is known only once the daemon runs.
    if (!c.host.empty()) h.emplace("Host", "localhost:" + std::to_string(daemon.port()));
    auto r = daemon.Client().Get(D(d->ID()) + "/render?node=card", h);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    std::string html = json::Parse(r->body)->Get("html").AsString();
    std::string want = "http://" + host + "/api/documents/" + d->ID() +
                       "/assets?url=.%2FP-assets%2Fx.png" + c.suffix;
    // The fill is a CSS background inside a style attribute, whose "&" the writer escapes.
    std::string inHTML = want;
    // Replacing the first "&" is enough: the address has at most one, the one before "token",
    // because an "&" inside the reference or the token would be escaped.
    if (size_t amp = inHTML.find('&'); amp != std::string::npos) inHTML.replace(amp, 1, "&amp;");
    EXPECT_THAT(html, HasSubstr("url('" + inHTML + "')")) << c.token << " " << c.host;
    EXPECT_THAT(html, HasSubstr("https://example.test/y.png")) << "remote URLs stay as they are";
    if (c.token.empty()) {
      EXPECT_THAT(html, Not(HasSubstr("token=")));
    }
  }
}

// Escaping keeps a reference or token within its own parameter: an "&" in a file name arrives as
// "%26" and cannot start another parameter, and "=" becomes "%3D".
TEST(AssetAddress, EscapesTheReferenceAndTheToken) {
  auto fn = assetAddress("127.0.0.1:9", "abc", "");
  EXPECT_EQ(fn("./P-assets/a b&c.png"),
            "http://127.0.0.1:9/api/documents/abc/assets?url=.%2FP-assets%2Fa+b%26c.png");
  auto withToken = assetAddress("127.0.0.1:9", "abc", "a&b=c");
  EXPECT_EQ(withToken("./x.png"),
            "http://127.0.0.1:9/api/documents/abc/assets?url=.%2Fx.png&token=a%26b%3Dc");
}

// ---- export ----

TEST(ExportRoute, RefusalsAndTheirStatuses) {
  // Values of the wrong type count as an invalid body, just like text that is no JSON. Two nodes
  // as png answer 400 while one answers 503, so the node count has to be checked before the
  // renderer is needed.
  Daemon daemon;
  auto d = daemon.Open(kCard);
  std::string path = D(d->ID()) + "/export";
  auto direct = daemon.eng().Exec().ExportCode(base::Background(), *d, {"nope"}, "html-css");
  ASSERT_FALSE(direct);
  struct Case {
    std::string body;
    int status;
    std::string error;  // exact, or a prefix when it ends in "…"
  } cases[] = {
      {"not json", 400, "invalid JSON body"},
      {"[1]", 400, "invalid JSON body"},
      {R"({"nodes": "card", "format": "png"})", 400, "invalid JSON body"},
      {R"({"nodes": [1], "format": "svg"})", 400, "invalid JSON body"},
      {R"({"nodes": ["card"], "format": "svg", "scale": "2"})", 400, "invalid JSON body"},
      {R"({"nodes": ["card", "other"], "format": "png"})", 400,
       "an image export takes exactly one node"},
      {R"({"format": "svg"})", 400, "an image export takes exactly one node"},
      {R"({"nodes": ["card"], "format": "png"})", 503,
       "image export needs the renderer: renderer unavailable"},
      {R"({"nodes": ["nope"], "format": "svg"})", 404, "node not found: …"},
      {R"({"nodes": ["card"], "format": "svg", "scale": 5})", 400, "invalid export: scale 5 …"},
      {R"({"nodes": ["card"], "format": "docx"})", 400, "unknown code format \"docx\""},
      {R"({"nodes": [], "format": "html-css"})", 400, "no nodes to export"},
      {R"({"nodes": ["nope"], "format": "html-css"})", 404, direct.error().Text()},
  };
  for (const Case& c : cases) {
    auto r = daemon.Post(path, c.body);
    ASSERT_TRUE(r) << c.body;
    EXPECT_EQ(r->status, c.status) << c.body << " -> " << r->body;
    std::string err = errorOf(r);
    if (c.error.ends_with("…")) {
      // The ellipsis takes three bytes in UTF-8, so cutting three leaves the plain prefix, such as
      // "node not found: ".
      EXPECT_TRUE(err.starts_with(c.error.substr(0, c.error.size() - 3))) << c.body << " -> " << err;
    } else {
      EXPECT_EQ(err, c.error) << c.body;
    }
  }
}

// Spaces after the object are valid JSON whitespace, so padding changes only the size. The object
// has 41 bytes and pad.substr(41) adds 65495, which makes exactly 65536; the second request
// appends the whole pad and goes over.
TEST(ExportRoute, ABodyOverItsLimitIsNotJSON) {
  Daemon daemon;
  auto d = daemon.Open(kCard);
  std::string pad(65536, ' ');
  std::string body = R"({"nodes": ["card"], "format": "html-css"})";
  auto fits = daemon.Post(D(d->ID()) + "/export", body + pad.substr(body.size()));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200) << "exactly at the limit";
  auto over = daemon.Post(D(d->ID()) + "/export", body + pad);
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 413);
  EXPECT_EQ(errorOf(over), "request body is larger than 65536 bytes");
}

TEST(ExportRoute, SvgAnswersItsBytesAndWarnings) {
  Daemon daemon;
  auto d = daemon.Open(kCard);
  int port = daemon.port();
  // The request is written by hand, so Content-Length has to be the byte count of the body for the
  // server to know where it ends.
  auto post = [&](const std::string& body) {
    return testing::RawRequest(port, "POST", D(d->ID()) + "/export",
                               "Content-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n",
                               body);
  };
  testing::RawAnswer a = post(R"({"nodes":["card"],"format":"svg"})");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.Header("content-type"), "image/svg+xml");
  EXPECT_EQ(a.Header("content-length"), std::to_string(a.body.size()));
  EXPECT_THAT(a.body, HasSubstr("<svg"));
  // The asset file does not exist: the fill keeps its URL and the export says so.
  auto direct = daemon.eng().Exec().ExportImage(base::Background(), *d, "card", "svg", 1);
  ASSERT_TRUE(direct);
  ASSERT_EQ(direct->warnings.size(), 1u);
  EXPECT_EQ(a.Header("x-vantle-warnings"), warningsHeader(direct->warnings));
  EXPECT_EQ(a.Header("x-vantle-warning-count"), "1");
  // The answer and the direct call are two separate exports, so this also requires the same node
  // to export to the same bytes each time.
  EXPECT_EQ(a.body, direct->data);

  // Without warnings neither header is sent.
  auto clean = post(R"({"nodes":["other"],"format":"svg"})");
  ASSERT_EQ(clean.status, 200) << clean.body;
  EXPECT_EQ(clean.headers.count("x-vantle-warnings"), 0u);
  EXPECT_EQ(clean.headers.count("x-vantle-warning-count"), 0u);
}

// Unlike an svg export, which answers the raw image bytes, a code format answers a JSON object,
// here with "html" as its sole key.
TEST(ExportRoute, CodeFormatsAnswerTheCode) {
  Daemon daemon;
  auto d = daemon.Open(kCard);
  auto r = daemon.Post(D(d->ID()) + "/export", R"({"nodes": ["other"], "format": "html-css"})");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  auto v = json::Parse(r->body);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Keys(), std::vector<std::string>{"html"});
  EXPECT_THAT(v->Get("html").AsString(), HasSubstr("<html"));
}

// The export body names no nodes, which on an open document would be a 400. Expecting 404 shows
// that the document is looked up before the body is judged.
TEST(DocumentRoutes, NeedAnOpenDocument) {
  Daemon daemon;
  for (auto [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/render?node=card"}, {"POST", "/export"}, {"GET", "/events"}}) {
    auto r = method == "GET" ? daemon.Get(D("0123456789ab") + path)
                             : daemon.Post(D("0123456789ab") + path, R"({"format":"svg"})");
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_EQ(errorOf(r), "document not open; POST /api/documents first") << path;
  }
}

// ---- the warnings header ----

TEST(WarningsHeader, OneShortWarningIsItsEscapedArray) {
  EXPECT_EQ(warningsHeader({"image ./a b.png was not embedded: <gone>"}),
            "%5B%22image+.%2Fa+b.png+was+not+embedded%3A+%5Cu003cgone%5Cu003e%22%5D");
  EXPECT_EQ(warningsHeader({"a", "b"}), "%5B%22a%22%2C%22b%22%5D");
}

TEST(WarningsHeader, ManyLongWarningsKeepTheLongestPrefixThatFits) {
  std::vector<std::string> warnings;
  for (int i = 0; i < 10000; ++i) {
    warnings.push_back("warning " + std::to_string(i) + ": image ./P-assets/" +
                       std::string(60, 'x') + ".png was not embedded — “gone”");
  }
  std::string h = warningsHeader(warnings);
  EXPECT_LE(h.size(), kMaxWarningsHeader);
  auto v = json::Parse(unescapeQuery(h));
  ASSERT_TRUE(v) << h;
  const auto& items = v->Items();
  ASSERT_GE(items.size(), 2u);
  // The last item is the "…and N more warnings" note, so the kept warnings are the ones before it.
  size_t kept = items.size() - 1;
  for (size_t i = 0; i < kept; ++i) EXPECT_EQ(items[i].AsString(), warnings[i]);
  std::string last = "…and " + std::to_string(10000 - kept) + " more warnings";
  EXPECT_EQ(items.back().AsString(), last);
  EXPECT_TRUE(h.ends_with("%E2%80%A6and+" + std::to_string(10000 - kept) + "+more+warnings%22%5D"));
  // Longest prefix: one more warning would not have fitted by the running size.
  auto escapedLen = [](const std::string& s) {
    std::string text = "\"" + s + "\"";  // these warnings need no JSON escapes beyond quotes
    return EscapeQuery(text).size();
  };
  // The size is counted with the full total of 10000 in the note, 44 escaped bytes, plus 3 for the
  // "%2C" after each warning. Warnings 0 to 9 cost 157 bytes each and the two-digit ones 158, so
  // 51 fit: 44 + 10 * 157 + 41 * 158 = 8092. One more would make 8250, over 8192.
  size_t running = EscapeQuery("[\"…and 10000 more warnings\"]").size();
  for (size_t i = 0; i < kept; ++i) running += escapedLen(warnings[i]) + 3;
  EXPECT_LE(running, kMaxWarningsHeader);
  EXPECT_GT(running + escapedLen(warnings[kept]) + 3, kMaxWarningsHeader);
}

// Each item takes 11 escaped bytes and each comma 3, about 1400 in all and far below the limit.
// Exactly 100 items means that no note was added.
TEST(WarningsHeader, AListThatFitsIsNeverCut) {
  std::vector<std::string> warnings(100, "short");
  std::string h = warningsHeader(warnings);
  auto v = json::Parse(unescapeQuery(h));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Items().size(), 100u);
}

}  // namespace
}  // namespace vantle::api
