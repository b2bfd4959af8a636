/*
 * Tests the image import from its text helpers up to whole snippets. The plain tests feed tables
 * to imageExt, assetBase and localPath; the others run ImportImage in a snippet, on files in a
 * test folder or on answers of a local server, and read stored assets back through the document.
 * Refusals are caught inside the snippet and compared by message. WebImportRun differs from
 * ImportRun in that it allows private addresses, without which the local server is out of reach.
 */
#include "execute/import_image_api.h"

#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gofmt.h"
#include "base/scoped_env.h"
#include "execute/edit_testing.h"
#include "fsx/testdir.h"
#include "netguard/testserver.h"

namespace vantle::execute {
namespace {

using edittest::DocRun;

// The length 8 covers exactly the PNG signature, and what follows is arbitrary: the content check
// looks no further.
const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a png";
const std::string kJPEG = "\xFF\xD8\xFF\xE0 jpeg data";
// The upper-case tag after an XML declaration shows that the search ignores case and does not
// expect the tag at the start.
const std::string kSVG = "<?xml version=\"1.0\"?>\n<SVG xmlns=\"http://www.w3.org/2000/svg\"/>";

netguard::testing::Route imageAnswer(const std::string& body) {
  netguard::testing::Route route;
  route.body = body;
  return route;
}

std::vector<apiFunction> imageImportFunctions() {
  std::vector<apiFunction> fns = edittest::editAPI();
  for (apiFunction& f : imageImportAPI()) fns.push_back(std::move(f));
  return fns;
}

struct ImportRun : DocRun {
  fsx::TestDir dir;
  ImportRun() : DocRun(imageImportFunctions()) {}

  // A file in the test folder holding data; its path.
  std::string file(std::string_view name, std::string_view data) {
    const std::string path = dir / name;
    fsx::TestDir::Write(path, data);
    return path;
  }
  // The URL ImportImage(source) returned, after a run that must succeed.
  std::string imported(doc::Document& d, const std::string& source) {
    std::vector<std::string> got =
        logs(d, fmt::format("TestLog(ImportImage({}))", base::Quote(source)));
    return got.empty() ? "" : got[0];
  }
  // The message ImportImage(args) raised into the snippet ("no error" when it returned).
  std::string refusal(doc::Document& d, const std::string& args) {
    std::vector<std::string> got = logs(
        d, "try { ImportImage(" + args + "); TestLog('no error') } catch (e) { TestLog(e.message) }");
    return got.empty() ? "" : got[0];
  }
  static std::string asset(doc::Document& d, const std::string& url) {
    // Maps the ./ URL of a fill back to a file on disk; a URL the document does not resolve fails
    // the test and yields an empty text.
    auto path = d.AssetPath(url);
    EXPECT_TRUE(path.has_value());
    return path ? fsx::TestDir::Read(*path) : "";
  }
};

TEST(ImageExt, ChoosesTheExtensionFromTheContent) {
  struct extCase {
    std::string data;
    std::string name;
    std::string want;  // "" when refused
  };
  // In several rows name and content disagree: the bytes win over the extension, except for SVG,
  // which needs both. Literals with zero bytes carry an explicit length, or the string would end
  // at the first one. In late.svg the tag starts at byte 1030, past the 1024 searched.
  const std::vector<extCase> cases = {
      {kPNG, "photo.jpg", "png"},
      {kJPEG, "photo.png", "jpg"},
      {"GIF89a....", "anim", "gif"},
      {"GIF87a....", "anim.gif", "gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 data", 20), "pic.webp", "webp"},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "pic.webp", ""},
      {kSVG, "logo.svg", "svg"},
      {kSVG, "LOGO.SVG", "svg"},
      {kSVG, "logo", ""},
      {kSVG, "logo.svg.txt", ""},
      {std::string(1030, ' ') + "<svg/>", "late.svg", ""},
      {std::string("BM\x36\0\0\0 bitmap", 13), "a.bmp", ""},
      {std::string("\0\0\1\0 icon", 9), "favicon.ico", ""},
      {"<html><body>hi</body></html>", "page.png", ""},
  };
  for (const extCase& c : cases) {
    EXPECT_EQ(imageExt(c.data, c.name).value_or(""), c.want) << c.name;
  }
}

TEST(AssetBase, KeepsOnlyLowerCaseLettersAndDigits) {
  // Just the last extension goes, so archive.tar.gz keeps tar. The two bytes of Ü are outside a-z
  // and count as a gap, which is dropped at the start of the name. The last four names leave
  // nothing to keep.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"My Photo (1).JPG", "my-photo-1"},
      {"archive.tar.gz", "archive-tar"},
      {"--Über__Bild--.png", "ber-bild"},
      {"hero", "hero"},
      {"!!!.png", "image"},
      {".", "image"},
      {"/", "image"},
      {"", "image"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(assetBase(name), want) << name;
}

TEST(LocalPath, TurnsFileURLsIntoPaths) {
  // The query and fragment go, a host makes a network path and a drive letter loses its leading
  // slash. The bad escape %zz is left as written, and FILE: in capitals is no file URL here, so it
  // passes through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"file:///tmp/my%20photo.png", "/tmp/my photo.png"},
      {"file://localhost/tmp/my%20photo.png", "/tmp/my photo.png"},
      {"file://server/tmp/my%20photo.png", "//server/tmp/my photo.png"},
      {"file:///C:/images/a.png", "C:/images/a.png"},
      {"file:///tmp/a.png?v=2#top", "/tmp/a.png"},
      {"file:///tmp/%zz.png", "/tmp/%zz.png"},
      {"file://", ""},
      {"FILE:///tmp/a.png", "FILE:///tmp/a.png"},
      {"relative/a.png", "relative/a.png"},
  };
  for (const auto& [source, want] : cases) EXPECT_EQ(localPath(source), want) << source;
}

TEST_F(ImportRun, StoresByContentUnderASanitisedNameAndFillsTheNode) {
  auto d = open(R"([{"id":"f1","type":"frame","fill":{"type":"solid","color":"#fff"}},
                   {"id":"r1","type":"rectangle"}])");
  const std::string jpgNamedPng = file("My Photo (1).JPG", kJPEG);
  const std::string pngNamedJpg = file("photo.jpg", kPNG);
  // The second source is a file URL with blanks around it, which are trimmed; its empty mode falls
  // back to cover.
  std::vector<std::string> urls = logs(
      *d, fmt::format("TestLog(ImportImage({}, 'f1', {{mode: 'fit'}}));"
                      "TestLog(ImportImage('  file://' + {} + '  ', 'r1', {{mode: ''}}));",
                      base::Quote(jpgNamedPng), base::Quote(pngNamedJpg)));
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_TRUE(std::regex_match(urls[0], std::regex(R"(\./[^/]+-assets/my-photo-1-[a-z0-9]{6}\.jpg)")))
      << urls[0];
  EXPECT_TRUE(std::regex_match(urls[1], std::regex(R"(\./[^/]+-assets/photo-[a-z0-9]{6}\.png)")))
      << urls[1];
  EXPECT_EQ(asset(*d, urls[0]), kJPEG);
  EXPECT_EQ(asset(*d, urls[1]), kPNG);
  // The new fill replaces the solid one whole, so no color key is left; the keys are printed in
  // alphabetical order.
  EXPECT_EQ(doc::testing::Text(node(*d, "f1").Find("fill") ? *node(*d, "f1").Find("fill")
                                                            : json::Value()),
            fmt::format(R"({{"mode":"fit","type":"image","url":"{}"}})", urls[0]));
  EXPECT_EQ(doc::testing::Text(*node(*d, "r1").Find("fill")),
            fmt::format(R"({{"mode":"cover","type":"image","url":"{}"}})", urls[1]));
}

TEST_F(ImportRun, AcceptsExactly25MiBAndRefusesOneByteMore) {
  auto d = open("[]");
  std::string data = kPNG;
  // Pads the signature with x up to 26214400 bytes, so the content check passes and size alone
  // decides.
  data.resize(maxImportBytes, 'x');
  const std::string url = imported(*d, file("big.png", data));
  EXPECT_EQ(asset(*d, url).size(), maxImportBytes);

  data.push_back('x');
  EXPECT_EQ(refusal(*d, base::Quote(file("bigger.png", data))),
            "ImportImage: image is larger than 25 MB");
}

TEST_F(ImportRun, RefusesWhatIsNotAnImageOrNotAFillableNode) {
  auto d = open(R"([{"id":"t1","type":"text","text":"hi"},{"id":"p1","type":"path"},
                   {"id":"f1","type":"frame"}])");
  const std::string svgNoName = file("logo", kSVG);
  const std::string bmp = file("pic.bmp", "BM\x36\0\0\0 bitmap");
  // Never created, so a message about the node rather than the file proves which check ran first.
  const std::string missing = dir / "missing.png";
  struct refusalCase {
    std::string args;
    std::string want;
  };
  // The capital HTTPS address is taken for a local path, hence the open error instead of a
  // download.
  const std::vector<refusalCase> cases = {
      {"", "ImportImage requires a file path or url"},
      {"'   '", "ImportImage requires a file path or url"},
      // The node is checked before the (missing) file is read.
      {base::Quote(missing) + ", 't1'", "ImportImage cannot fill a text node; use a frame or rectangle"},
      {base::Quote(missing) + ", 'p1'", "ImportImage cannot fill a path node; use a frame or rectangle"},
      {base::Quote(missing) + ", 'nope'", "node \"nope\" not found"},
      {base::Quote(missing), "ImportImage: open " + missing + ": no such file or directory"},
      {"'HTTPS://example.com/a.png'",
       "ImportImage: open HTTPS://example.com/a.png: no such file or directory"},
      {base::Quote(svgNoName), "ImportImage: " + svgNoName +
                                   " is not an image (png, jpeg, webp, gif or svg)"},
      {base::Quote(bmp) + ", 'f1'", "ImportImage: " + bmp +
                                        " is not an image (png, jpeg, webp, gif or svg)"},
  };
  for (const refusalCase& c : cases) {
    EXPECT_EQ(refusal(*d, c.args), c.want) << c.args;
  }
  // The bmp case named f1, yet the refusal came before any fill was set.
  EXPECT_EQ(node(*d, "f1").Find("fill"), nullptr);
}

TEST_F(ImportRun, RefusesFifosAndDevicesWithoutBlocking) {
  auto d = open("[]");
  const std::string fifo = dir / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO without a writer would wait for ever; the run must answer at once.
  EXPECT_EQ(refusal(*d, base::Quote(fifo)), "ImportImage: open " + fifo + ": not a regular file");
  // /dev/zero never ends, so a read would run up to the size limit; the type check refuses it
  // first.
  EXPECT_EQ(refusal(*d, "'/dev/zero'"), "ImportImage: open /dev/zero: not a regular file");
}

TEST_F(ImportRun, ReadsBelowTheHomeFolderAndKeepsAssetsOfFailedSnippets) {
  auto d = open(R"([{"id":"f1","type":"frame"}])");
  file("avatar.png", kPNG);
  base::ScopedEnv home("HOME", dir.Path());
  RunResult r = run(*d, "TestLog(ImportImage('~/avatar.png', 'f1')); throw new Error('later')");
  ASSERT_FALSE(r.success);
  ASSERT_EQ(r.logs.size(), 1u);
  EXPECT_EQ(asset(*d, r.logs[0]), kPNG);       // the asset stays
  EXPECT_EQ(node(*d, "f1").Find("fill"), nullptr);  // the fill is rolled back
}

struct WebImportRun : ImportRun {
  netguard::testing::TestServer server;
  // The test server listens on a loopback address, which the engine refuses unless this is set.
  WebImportRun() { engine.SetAllowPrivateFetch(true); }
};

TEST_F(WebImportRun, DownloadsImagesAndReportsRefusedAnswers) {
  auto d = open("[]");
  // Registered in escaped form, as it stands in the request; the asset name uses the decoded Hero
  // Shot.png.
  server.Handle("/pics/Hero%20Shot.png", imageAnswer(kPNG));
  server.Handle("/brand/logo.svg", imageAnswer(kSVG));
  server.Handle("/brand/logo", imageAnswer(kSVG));
  server.Handle("/", imageAnswer(kJPEG));

  const std::string hero = imported(*d, server.Url("/pics/Hero%20Shot.png"));
  EXPECT_TRUE(std::regex_match(hero, std::regex(R"(\./[^/]+-assets/hero-shot-[a-z0-9]{6}\.png)")))
      << hero;
  EXPECT_EQ(asset(*d, hero), kPNG);
  const std::string logo = imported(*d, server.Url("/brand/logo.svg"));
  EXPECT_TRUE(logo.ends_with(".svg")) << logo;
  EXPECT_EQ(asset(*d, logo), kSVG);
  // An address without a path yields the source name ".", whose stem is empty, so the asset is
  // called image and the JPEG bytes give jpg.
  const std::string bare = imported(*d, server.Url(""));
  EXPECT_TRUE(std::regex_match(bare, std::regex(R"(\./[^/]+-assets/image-[a-z0-9]{6}\.jpg)")))
      << bare;

  const std::string missing = server.Url("/missing.png");
  EXPECT_EQ(refusal(*d, base::Quote(missing)),
            "ImportImage: download " + missing + ": status 404");
  const std::string unnamedSVG = server.Url("/brand/logo");
  EXPECT_EQ(refusal(*d, base::Quote(unnamedSVG)),
            "ImportImage: " + unnamedSVG + " is not an image (png, jpeg, webp, gif or svg)");

  bool agent = false;
  for (const std::string& req : server.Requests()) {
    // One request with the header is enough to pass; the line breaks around it make sure that a
    // whole header line matched.
    agent = agent || req.find("\r\nUser-Agent: vantle/0.1\r\n") != std::string::npos;
  }
  EXPECT_TRUE(agent);
}

TEST_F(ImportRun, LoopbackAddressesNeedPrivateFetching) {
  netguard::testing::TestServer server;
  server.Handle("/a.png", imageAnswer(kPNG));
  auto d = open("[]");
  const std::string url = server.Url("/a.png");
  const std::string err = refusal(*d, base::Quote(url));
  EXPECT_TRUE(err.starts_with("ImportImage: download " + url + ": ")) << err;
  EXPECT_NE(err.find("refusing to fetch from a private or local network address"), std::string::npos)
      << err;
  EXPECT_TRUE(err.ends_with(" (set allow_private_fetch in ~/.vantle/config.json to allow)")) << err;
  // An empty list shows that the address was refused before a request was sent.
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace vantle::execute
