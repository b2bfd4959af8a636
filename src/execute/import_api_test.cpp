/*
 * Runs Import inside real snippets and compares the committed document, the names table, the
 * warnings and the error messages. The fixture adds the import function to the editing functions;
 * its two helpers cover a call that should raise and one that should return a frame. Fetch tests
 * serve pages from a local test server, so they must first allow private addresses, which the
 * engine otherwise refuses.
 */
#include "execute/import_api.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gofmt.h"
#include "execute/edit_testing.h"
#include "netguard/testserver.h"

namespace vantle::execute {
namespace {

using doc::testing::JSON;
using doc::testing::Text;
using edittest::DocRun;

std::vector<apiFunction> importFunctions() {
  std::vector<apiFunction> fns = edittest::editAPI();
  for (apiFunction& f : htmlImportAPI()) fns.push_back(std::move(f));
  return fns;
}

// Sets Content-Type and no other header, so a 3xx answer made here carries no Location to follow.
netguard::testing::Route answer(int status, std::string body) {
  netguard::testing::Route route;
  route.status = status;
  route.headers = {{"Content-Type", "text/html"}};
  route.body = std::move(body);
  return route;
}

struct HTMLImportRun : DocRun {
  HTMLImportRun() : DocRun(importFunctions()) {}

  // What Import(args) raised into the snippet ("no error" when it returned).
  std::string refusal(doc::Document& d, const std::string& args) {
    // args is pasted into the script as source, so a string must arrive already quoted, as
    // base::Quote gives it.
    std::vector<std::string> got =
        logs(d, "try { Import(" + args + "); TestLog('no error') } catch (e) { TestLog(e.message) }");
    return got.empty() ? "" : got[0];
  }
  // The committed frame Import(args) made.
  json::Value imported(doc::Document& d, const std::string& args) {
    // The snippet logs the new frame's id, which is then looked up in the document; without a log
    // line the result is an empty value.
    std::vector<std::string> got = logs(d, "TestLog(Import(" + args + "))");
    return got.empty() ? json::Value() : node(d, got[0]);
  }
};

TEST_F(HTMLImportRun, AppendsTheFrameAndRecordsNamesAndWarnings) {
  auto d = open(R"([{"type":"frame","id":"box","name":"Box","children":[{"type":"text","id":"t","content":"x"}]}])");
  RunResult r = run(*d,
                 "const a = Import('<h2>Hello</h2><div><button>Buy</button></div>');\n"
                 "const b = Import(' <p>In box</p> ', 'box');\n"
                 "TestLog(a); TestLog(b);");
  ASSERT_TRUE(r.success) << r.error;
  ASSERT_EQ(r.logs.size(), 2u);

  // The first frame went to the page, the second after the box's own child.
  json::Value root = JSON(text(*d));
  // The page held one node, box, so a size of two with the new id at index 1 means the frame was
  // appended.
  ASSERT_EQ(root.Size(), 2u);
  EXPECT_EQ(schema::NodeID(root.At(1)), r.logs[0]);
  json::Value box = node(*d, "box");
  ASSERT_EQ(box.Get("children").Size(), 2u);
  EXPECT_EQ(schema::NodeID(box.Get("children").At(1)), r.logs[1]);
  EXPECT_EQ(schema::NodeName(node(*d, r.logs[1])), "Imported Page");

  // Every named node of the new frames is in the names table; the later frame wins a name.
  EXPECT_EQ(r.names.at("Imported Page"), r.logs[1]);
  // Hello and Buy come from the first import; no later node took their names, so they stay in the
  // table.
  EXPECT_EQ(node(*d, r.names.at("Hello")).Get("fontSize"), json::Value(28));
  EXPECT_EQ(node(*d, r.names.at("Buy")).Get("fill"), json::Value("#ffffff"));
  EXPECT_EQ(r.names.count("In box"), 1u);
  // Both calls add the same text, and equal warnings are not merged.
  EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), std::string(importWarning)), 2);

  // One undo step takes both imports away.
  ASSERT_TRUE(d->Undo());
  EXPECT_EQ(JSON(text(*d)).Size(), 1u);
}

TEST_F(HTMLImportRun, Refusals) {
  auto d = open(R"([{"type":"rectangle","id":"r"}])");
  struct Case {
    std::string args;
    std::string message;
  };
  // A number or an object counts as no source, like a missing argument; the last two cases pass
  // that check and fail on the parent and on the parse.
  const std::vector<Case> cases = {
      {"", "Import requires a URL or HTML string"},
      {"''", "Import requires a URL or HTML string"},
      {"42", "Import requires a URL or HTML string"},
      {"{html: '<p>x</p>'}", "Import requires a URL or HTML string"},
      {"'<p>x</p>', 'nowhere'", "node \"nowhere\" not found"},
      {"'<frameset><frame></frameset>'", "html has no body"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(*d, c.args), c.message) << c.args;
  // A failed import leaves nothing behind.
  RunResult r = run(*d, "Import('<p>kept?</p>'); Import('')");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(text(*d), Text(JSON(R"([{"type":"rectangle","id":"r"}])")));
}

TEST_F(HTMLImportRun, CapitalSchemeIsHTMLText) {
  auto d = open("[]");
  // The scheme test is case-sensitive, so this is mapped as text with no server involved and gives
  // a frame without layers.
  json::Value frame = imported(*d, "'HTTPS://example.test/page'");
  EXPECT_EQ(schema::NodeName(frame), "Imported Page");
  EXPECT_EQ(frame.Get("children").Size(), 0u);
}

TEST_F(HTMLImportRun, FetchesPagesAndResolvesTheirImages) {
  netguard::testing::TestServer server;
  ASSERT_TRUE(server.ok());
  server.Handle("/site/page.html",
                answer(200, "<html><body><h1>Shop</h1><img src='img/a.png'>"
                            "<img src='file:///etc/passwd'><img src='data:image/png;base64,AAAA'>"
                            "</body></html>"));
  engine.SetAllowPrivateFetch(true);
  auto d = open("[]");

  // Blanks around the address are dropped before fetching.
  json::Value frame = imported(*d, base::Quote("  " + server.Url("/site/page.html") + "\n"));
  json::Value kids = frame.Get("children");
  ASSERT_EQ(kids.Size(), 4u);
  EXPECT_EQ(kids.At(0).Get("content"), json::Value("Shop"));
  // img/a.png is joined to the page's folder, /site/, not to the server's root.
  EXPECT_EQ(kids.At(1).Get("fill").Get("url"), json::Value(server.Url("/site/img/a.png")));
  // The file: address is not passed on; the layer gets a plain colour in its place.
  EXPECT_EQ(kids.At(2).Get("fill"), json::Value("#e5e7eb"));
  EXPECT_EQ(kids.At(3).Get("fill").Get("url"), json::Value("data:image/png;base64,AAAA"));

  const std::vector<std::string> requests = server.Requests();
  // The page is the one request: the image addresses are stored in the fills without being
  // fetched.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].starts_with("GET /site/page.html HTTP/1.1\r\n")) << requests[0];
}

TEST_F(HTMLImportRun, FailedFetches) {
  netguard::testing::TestServer server;
  ASSERT_TRUE(server.ok());
  server.Handle("/missing", answer(404, "<h1>Not here</h1>"));
  server.Handle("/moved", answer(301, ""));
  const std::string missing = server.Url("/missing");
  auto d = open("[]");

  // Without the setting a loopback address is refused, with a hint at the setting.
  std::string refused = refusal(*d, base::Quote(missing));
  EXPECT_TRUE(refused.starts_with("fetch " + missing + ": ")) << refused;
  EXPECT_TRUE(refused.ends_with(
      "refusing to fetch from a private or local network address: 127.0.0.1 (set "
      "allow_private_fetch in ~/.vantle/config.json to import from localhost)"))
      << refused;

  engine.SetAllowPrivateFetch(true);
  EXPECT_EQ(refusal(*d, base::Quote(missing)), "fetch " + missing + ": status 404");
  EXPECT_EQ(refusal(*d, base::Quote(server.Url("/moved"))),
            "fetch " + server.Url("/moved") + ": status 301");
  EXPECT_EQ(text(*d), "[]");
}

TEST_F(HTMLImportRun, LongPagesAreCut) {
  netguard::testing::TestServer server;
  ASSERT_TRUE(server.ok());
  // The heading past the limit is never read; the one before it is.
  std::string page = "<p>first</p><p>" + std::string(maxImportedPage, 'x') + "</p><p>after</p>";
  server.Handle("/long", answer(200, page));
  engine.SetAllowPrivateFetch(true);
  auto d = open("[]");
  json::Value kids = imported(*d, base::Quote(server.Url("/long"))).Get("children");
  ASSERT_EQ(kids.Size(), 2u);
  EXPECT_EQ(kids.At(0).Get("content"), json::Value("first"));
  // 8388608 bytes are read, and the 15 before the second paragraph's content are among them, which
  // leaves 8388593 x's. The cut paragraph is kept though its end tag was not read.
  EXPECT_EQ(kids.At(1).Get("content").AsString().size(), maxImportedPage - std::string("<p>first</p><p>").size());
}

}  // namespace
}  // namespace vantle::execute
