/*
 * Runs the asset routes over HTTP against a test daemon, with a temporary document and real files
 * on disk. Images reach the asset folder in two ways: through the upload route, which checks them,
 * or written there directly, so that the GET route can be shown content an upload would refuse.
 * The checks cover the round trip, content types, confinement to the folder, error answers and the
 * two size limits. The helpers build a minimal PNG, the JSON upload body and the folder's path.
 */
#include "api/assets.h"

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/daemon_testing.h"
#include "api/render_routes.h"
#include "api/urlpath.h"
#include "base/base64.h"
#include "json/parse.h"

namespace vantle::api {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::D;
using testing::Daemon;
using testing::errorOf;


// The header of a PNG of w by h.
std::string png(uint32_t w, uint32_t h) {
  // The length is given because the literal holds NUL bytes; without it the string would end after
  // the first 8 bytes.
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h}) {
    // PNG stores sizes with the high byte first, so 64 becomes 00 00 00 40.
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
  }
  // With the 16 bytes above and 8 of dimensions this makes 33 bytes. No pixel data follows, so the
  // tests rely on the upload check needing only the header.
  out += std::string("\x08\x06\0\0\0" "\0\0\0\0", 9);
  return out;
}

// The name goes in unescaped, so it must hold no quotes, backslashes or control characters; base64
// needs no escaping. BodyLimitFitsTheLargestImage relies on data being the last member.
std::string upload(std::string_view name, std::string_view data) {
  return R"({"name":")" + std::string(name) + R"(","data":")" + base::EncodeBase64(data) + R"("})";
}

// Gives the path only. Tests that write files there themselves must create the folder first.
std::string assetDir(const doc::Document& d) { return fs::path(d.Path()).parent_path() / "P-assets"; }

TEST(AssetRoutes, UploadAnswersTheAssetAndServesItBack) {
  Daemon daemon;
  auto d = daemon.Open("[]");
  const std::string image = png(64, 32);
  auto r = daemon.Post(D(d->ID()) + "/assets", upload("My Logo (final).PNG", image));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << r->body;
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  // The whole body must match, including the newline that ends it. The name is lower-cased, its
  // runs of spaces and brackets become single hyphens, and six varying characters come before the
  // extension.
  EXPECT_THAT(r->body, MatchesRegex(R"(\{"url":"\./P-assets/my-logo-final-[a-z0-9]{6}\.png","width":64,"height":32\}
)"));
  const std::string url = json::Parse(r->body)->Get("url").AsString();

  // The address is read from the answer, since its varying part cannot be known beforehand.
  auto got = daemon.Get(D(d->ID()) + "/assets?url=" + EscapeQuery(url));
  ASSERT_TRUE(got);
  ASSERT_EQ(got->status, 200) << got->body;
  EXPECT_EQ(got->body, image);
  EXPECT_EQ(got->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(got->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(got->get_header_value("Content-Security-Policy"),
            "default-src 'none'; img-src data:; style-src 'unsafe-inline'; sandbox");
}

TEST(AssetRoutes, ServesTheAddressesThatRenderedPagesUse) {
  Daemon daemon("secret token");
  auto d = daemon.Open("[]");
  fs::create_directories(assetDir(*d));
  fsx::TestDir::Write(assetDir(*d) + "/a b.svg", "<svg/>");
  // The spaces in both the token and the file name make this depend on correct query escaping.
  const std::string address = assetAddress("127.0.0.1:" + std::to_string(daemon.port()), d->ID(),
                                           daemon.cfg().Token)("./P-assets/a b.svg");
  // Drops the scheme and host, as the client already holds them, and keeps the path with its
  // query.
  const std::string target = address.substr(address.find("/api/"));
  // Sent exactly as built (the client would escape "+" again); the token rides in the query,
  // as in a frame.
  httplib::Client client = daemon.Client();
  client.set_url_encode(false);
  auto got = client.Get(target);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->status, 200) << got->body;
  EXPECT_EQ(got->body, "<svg/>");
  EXPECT_EQ(got->get_header_value("Content-Type"), "image/svg+xml");
}

TEST(AssetRoutes, ContentTypesByExtension) {
  Daemon daemon;
  auto d = daemon.Open("[]");
  fs::create_directories(assetDir(*d));
  struct Case {
    std::string file;
    std::string data;
    std::string type;
  } cases[] = {
      {"a.PNG", png(1, 1), "image/png"},
      {"b.jpg", "x", "image/jpeg"},
      {"c.JPEG", "x", "image/jpeg"},
      {"d.webp", "x", "image/webp"},
      {"e.svg", "x", "image/svg+xml"},
      {"f.gif", "x", "image/gif"},
      // Other names: the type the bytes show, never one from the name.
      {"g.html", "<html><script>alert(1)</script>", "text/plain; charset=utf-8"},
      {"h.bin", png(1, 1), "image/png"},
      {"noext", std::string("\0\1\2", 3), "application/octet-stream"},
  };
  for (const Case& c : cases) {
    // Written straight to disk, so one-byte "images" can be served: for a known extension the name
    // alone decides the type.
    fsx::TestDir::Write(assetDir(*d) + "/" + c.file, c.data);
    auto got = daemon.Get(D(d->ID()) + "/assets?url=" + EscapeQuery("./P-assets/" + c.file));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->status, 200) << c.file << ": " << got->body;
    EXPECT_EQ(got->get_header_value("Content-Type"), c.type) << c.file;
    EXPECT_EQ(got->get_header_value("X-Content-Type-Options"), "nosniff") << c.file;
    EXPECT_EQ(got->body, c.data);
  }
}

TEST(AssetRoutes, GetRefusesWhatIsNotInTheAssetFolder) {
  Daemon daemon;
  auto d = daemon.Open("[]");
  fs::create_directories(assetDir(*d));
  fsx::TestDir outside;
  fsx::TestDir::Write(outside / "secret.png", png(1, 1));
  // This link and the next lie inside the folder by name but lead out of it, so only a check made
  // after resolving links refuses them.
  fs::create_symlink(outside / "secret.png", assetDir(*d) + "/out.png");
  fs::create_directory_symlink(outside.Path(), assetDir(*d) + "/dir");
  // A sibling folder whose name merely begins with the asset folder's name.
  fs::create_directories(fs::path(d->Path()).parent_path() / "P-assets2");
  // A bare prefix comparison without a separator would let this file through.
  fsx::TestDir::Write(fs::path(d->Path()).parent_path() / "P-assets2" / "x.png", "x");

  struct Case {
    std::string url;
    int status;
    std::string error;
  } cases[] = {
      {"", 400, "missing url query parameter"},
      {"./P-assets/../P.vnt", 400, "invalid asset path \"./P-assets/../P.vnt\""},
      {"../secret.png", 400, "invalid asset path \"../secret.png\""},
      {"./P-assets/out.png", 400, "asset path \"./P-assets/out.png\" is not inside the asset folder"},
      {"./P-assets/dir/secret.png", 400, "asset path \"./P-assets/dir/secret.png\" is not inside the asset folder"},
      {"./P-assets2/x.png", 400, "asset path \"./P-assets2/x.png\" is not inside the asset folder"},
      {"./P.vnt", 400, "asset path \"./P.vnt\" is not inside the asset folder"},
      {"./P-assets/missing.png", 404, "asset not found (generation may still be pending or failed)"},
  };
  for (const Case& c : cases) {
    auto got = daemon.Get(D(d->ID()) + "/assets?url=" + EscapeQuery(c.url));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, c.status) << c.url;
    EXPECT_EQ(errorOf(got), c.error) << c.url;
  }
  // The document is looked up before the url, so an unknown id gives 404 whatever the reference
  // is.
  auto notOpen = daemon.Get(D("000000000000") + "/assets?url=x.png");
  ASSERT_TRUE(notOpen);
  EXPECT_EQ(notOpen->status, 404);
}

TEST(AssetRoutes, UploadErrors) {
  Daemon daemon;
  auto d = daemon.Open("[]");
  struct Case {
    std::string name;
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"not JSON", "{", 400, "invalid json body"},
      {"not an object", "[1]", 400, "invalid json body"},
      {"data of another type", R"({"name":"a.png","data":5})", 400, "invalid json body"},
      {"no data", R"({"name":"a.png"})", 400, "data must be the image in base64"},
      {"not base64", R"({"name":"a.png","data":"not base64!"})", 400, "data must be the image in base64"},
      {"not an image", upload("a.png", "hello"), 415, "not a PNG, JPEG, WebP, GIF or SVG image"},
      {"unsafe SVG", upload("a.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><script/></svg>)"), 415,
       "the SVG uses features Vantle does not accept: the <script> element"},
      {"over 20 MiB of image", upload("a.png", std::string(assets::MaxSize + 1, ' ')), 413,
       "image is larger than 20 MB"},
      {"GIF declaring 65535 x 65535",
       upload("a.gif", std::string("GIF89a\xff\xff\xff\xff\x80\0\0\0\0\0\xff\xff\xff"
                                   "\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3b", 35)),
       413, "image is larger than 100 megapixels: it is 65535 × 65535 pixels"},
      {"SVG with an outside DTD",
       upload("a.svg", R"(<!DOCTYPE svg SYSTEM "http://127.0.0.1:9/x.dtd"><svg xmlns="http://www.w3.org/2000/svg"/>)"),
       415, "the SVG uses features Vantle does not accept: a DOCTYPE naming an outside DTD"},
  };
  for (const Case& c : cases) {
    auto r = daemon.Post(D(d->ID()) + "/assets", c.body);
    ASSERT_TRUE(r) << c.name << ": " << httplib::to_string(r.error());
    EXPECT_EQ(r->status, c.status) << c.name;
    EXPECT_EQ(errorOf(r), c.error) << c.name;
  }
  // The folder is never created by this test, so its absence shows that no refused upload wrote
  // anything.
  EXPECT_FALSE(fs::exists(assetDir(*d)));
}

TEST(AssetRoutes, BodyLimitFitsTheLargestImage) {
  // 20 MiB / 3 rounds down to 6,990,506 groups; times 4 is 27,962,024, plus 4,096. The rounding
  // drops one group of 4 characters, which the extra room covers.
  EXPECT_EQ(kAssetUploadLimit, 27966120);
  Daemon daemon;
  auto d = daemon.Open("[]");
  std::string image = png(8, 8);
  // Zeros after the header bring the file to exactly the largest size while it still declares 8 x
  // 8 pixels.
  image.resize(assets::MaxSize, '\0');
  auto atLimit = daemon.Post(D(d->ID()) + "/assets", upload("big.png", image));
  ASSERT_TRUE(atLimit) << httplib::to_string(atLimit.error());
  EXPECT_EQ(atLimit->status, 201) << atLimit->body.substr(0, 200);

  std::string over = upload("a.png", png(1, 1));
  // Inserting before the closing quote and brace keeps the JSON well formed, so size alone is the
  // reason for refusal. The body starts at 70 bytes, and 27,966,051 more make it one over the
  // limit.
  over.insert(over.size() - 2, kAssetUploadLimit + 1 - over.size(), 'A');
  ASSERT_EQ(over.size(), static_cast<size_t>(kAssetUploadLimit) + 1);
  auto r = daemon.Post(D(d->ID()) + "/assets", over);
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 413);
  // The same text as for an oversized image within the body limit, though here the body is refused
  // before it is decoded.
  EXPECT_EQ(errorOf(r), "image is larger than 20 MB");
}

}  // namespace
}  // namespace vantle::api
