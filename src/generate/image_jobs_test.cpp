// The image jobs against a fake service: pictures stored as assets, stock credit, background
// edits and the checks on their source images.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fsx/testdir.h"
#include "generate/generate_testing.h"
#include "json/parse.h"

namespace vantle::generate {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Eventually;
using testing::Fixture;
using testing::GeminiAnswer;
using testing::kGeminiPath;
using testing::kOpenRouterPath;
using testing::Png;
using testing::Jpeg;
using testing::kWebP;
namespace fs = std::filesystem;

// Runs image jobs from request to settled record against a local fake service, then inspects what
// they left: the record, the node's fill and metadata, the files in the asset folder and the
// requests the service received. A test sets its replies and clients, opens a document, calls
// Generate and waits with Settled before it reads anything. The helpers here list a document's
// asset files and plant source images. The last test leaves jobs aside and checks the reader of
// local files by itself.
struct ImageJobTest : Fixture {
  // The files in d's asset folder.
  static std::vector<std::string> Assets(doc::Document& d) {
    std::vector<std::string> out;
    const fs::path path(d.Path());
    // Assets live beside the document in a folder named after its stem: dir/name.ext keeps them in
    // dir/name-assets.
    const fs::path dir = path.parent_path() / (path.stem().string() + "-assets");
    // The folder may not exist when nothing has been stored, which counts as no assets.
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    return out;
  }
  // Writes an asset file and returns its address.
  static std::string PutAsset(doc::Document& d, const std::string& name, const std::string& bytes) {
    // Writing through the document gives back the address by which a job can name the file as its
    // source.
    auto a = d.WriteAsset(name, bytes);
    EXPECT_TRUE(a.has_value());
    return a ? a->URL : "";
  }
};

// The declared type and the bytes disagree on purpose, and the bytes have to win. The file is then
// named after the record's ID with the extension "jpg", and the node's fill points to it.
TEST_F(ImageJobTest, AnAIPictureBecomesAnAssetUnderItsSniffedExtension) {
  auto c = Local();
  c.GeminiKey = "k";
  Make(c);
  // The service calls it a WebP; the bytes are a JPEG.
  svc.Reply(std::string(kGeminiPath), 200, GeminiAnswer(providers::testing::kJPEGBytes, "image/webp"));
  auto d = Open(R"([{"id":"img","type":"rectangle","width":10,"height":10}])");
  auto rec = *Generate(*d, "ai", "img", "a fox");
  const doc::Pending done = Settled(*d, rec.ID);
  ASSERT_EQ(done.Status, "resolved") << done.Error;
  EXPECT_THAT(done.URL, ::testing::EndsWith(rec.ID + ".jpg"));
  EXPECT_EQ(Node(*d, "img").Get("fill").Get("url").AsString(), done.URL);
  EXPECT_EQ(Assets(*d), std::vector<std::string>{rec.ID + ".jpg"});
}

// Each answer claims to be image/png, so it is the sniffed content that gets it refused. One
// document serves all rows, and the empty asset folder at the end covers the three of them
// together.
TEST_F(ImageJobTest, MarkupAnswersAreStoredNowhere) {
  auto c = Local();
  c.GeminiKey = "k";
  Make(c);
  auto d = Open(R"([{"id":"img","type":"rectangle"}])");
  // The SVG row expects just the prefix "text/", leaving the exact text type open; the other two
  // rows name theirs in full.
  const struct {
    std::string bytes, want;
  } cases[] = {
      {R"(<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>)", "text/"},
      {"<!DOCTYPE html><html><script>alert(1)</script></html>", "text/html; charset=utf-8"},
      {"%PDF-1.7", "application/pdf"},
  };
  for (const auto& tc : cases) {
    svc.Reply(std::string(kGeminiPath), 200, GeminiAnswer(tc.bytes, "image/png"));
    auto rec = *Generate(*d, "ai", "img", "x");
    const doc::Pending failed = Settled(*d, rec.ID);
    EXPECT_EQ(failed.Status, "failed");
    EXPECT_THAT(failed.Error, StartsWith("generated file is " + tc.want));
    EXPECT_THAT(failed.Error, HasSubstr(", not a PNG, JPEG, WebP or GIF image"));
    // The node had no fill to begin with, so after the failure it must have none again.
    EXPECT_FALSE(Node(*d, "img").Has("fill")) << "the placeholder fill is dropped";
  }
  EXPECT_TRUE(Assets(*d).empty());
}

TEST_F(ImageJobTest, TheTargetsAspectGoesToTheService) {
  home.cfg.ImageProvider = "openrouter";
  auto c = Local();
  c.OpenRouterKey = "r";
  Make(c);
  std::vector<std::string> bodies;
  // The handler runs on the service's thread while the test thread owns the list. The test reads
  // it after every job has settled.
  std::mutex mu;
  svc.On(std::string(kOpenRouterPath), [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mu);
      bodies.push_back(req.body);
    }
    res.set_content(R"({"data":[{"b64_json":")" + base::EncodeBase64(providers::testing::kPNGBytes) + R"("}]})",
                    "application/json");
  });
  // 1000 by 560 is about 1.786, close to 16:9 at 1.778, and 500 by 500 is exactly 1:1. The node
  // without a width has no ratio, so the field must be absent from its request.
  auto d = Open(R"~([{"id":"wide","type":"rectangle","width":1000,"height":560},
                     {"id":"square","type":"rectangle","width":500,"height":500},
                     {"id":"free","type":"rectangle","height":500}])~");
  // The jobs run one after another, each settled before the next, so the bodies arrive in the
  // order of the nodes.
  for (std::string node : {"wide", "square", "free"}) {
    auto rec = *Generate(*d, "ai", node, "x");
    EXPECT_EQ(Settled(*d, rec.ID).Status, "resolved");
  }
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_THAT(bodies[0], HasSubstr(R"("aspect_ratio":"16:9")"));
  EXPECT_THAT(bodies[1], HasSubstr(R"("aspect_ratio":"1:1")"));
  EXPECT_THAT(bodies[2], ::testing::Not(HasSubstr("aspect_ratio")));
}

// Openverse answers one photo with its credit.
void openverse(testing::FakeService& svc) {
  // The photo's address in the search result points back to the fake service, so the download that
  // follows stays local.
  svc.Reply("/v1/images/", 200,
            R"({"results":[{"url":")" + svc.URL("/fox.jpg") +
                R"(","width":1600,"height":900,"title":"Fox","creator":"Ann","license":"by","license_version":"4.0",)"
                R"("license_url":"https://creativecommons.org/licenses/by/4.0/","source":"flickr",)"
                R"("foreign_landing_url":"https://flickr.example/fox","attribution":"\"Fox\" by Ann"}]})");
  svc.Reply("/fox.jpg", 200, providers::testing::kJPEGBytes, "image/jpeg");
}

// The credit has to reach two places: the pending record, for whoever follows the job, and the
// node's metadata, which stays with the document. The existing "note" shows that metadata is added
// to and not replaced.
TEST_F(ImageJobTest, OpenverseCreditGoesOnTheNodeAndTheRecord) {
  Make(Local());
  openverse(svc);
  auto d = Open(R"([{"id":"img","type":"rectangle","metadata":{"note":"keep"}}])");
  auto rec = *Generate(*d, "stock", "img", "fox");
  const doc::Pending done = Settled(*d, rec.ID);
  ASSERT_EQ(done.Status, "resolved") << done.Error;
  EXPECT_EQ(done.Credit.Get("creator").AsString(), "Ann");
  // Built from two fields of the search result: license "by" and license_version "4.0" become "CC
  // BY 4.0".
  EXPECT_EQ(done.Credit.Get("license").AsString(), "CC BY 4.0");
  // The node's credit is written by a separate edit after the record resolves, so it is waited for
  // on its own.
  ASSERT_TRUE(Eventually([&] { return Node(*d, "img").Get("metadata").Has("imageCredit"); }));
  const json::Value meta = Node(*d, "img").Get("metadata");
  EXPECT_EQ(meta.Get("type").AsString(), "stock-photo");
  EXPECT_EQ(meta.Get("note").AsString(), "keep");
  // Keys are printed in alphabetical order, not in the order in which recordCredit lists them.
  EXPECT_EQ(Text(meta.Get("imageCredit")),
            R"({"attribution":"\"Fox\" by Ann","creator":"Ann","landingUrl":"https://flickr.example/fox",)"
            R"("license":"CC BY 4.0","licenseUrl":"https://creativecommons.org/licenses/by/4.0/",)"
            R"("source":"flickr","title":"Fox"})");
}

// Two cases where a stock picture arrives but the tree gets no credit: the Unsplash result brings
// none, and a target inside an instance has no node of its own to hold it.
TEST_F(ImageJobTest, NoCreditFromUnsplashNorOnAnInstancePath) {
  {
    auto c = Local();
    c.UnsplashKey = "u";
    Make(c);
    // Needs a handler that captures the fixture, because the answer contains the service's own
    // address. The photo address has a query, while the reply below is registered by path alone.
    svc.On("/search/photos", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"results":[{"urls":{"raw":")" + svc.URL("/photo?ixid=1") + R"("}}]})", "application/json");
    });
    svc.Reply("/photo", 200, providers::testing::kJPEGBytes, "image/jpeg");
    auto d = Open(R"([{"id":"img","type":"rectangle"}])");
    auto rec = *Generate(*d, "stock", "img", "fox");
    const doc::Pending done = Settled(*d, rec.ID);
    ASSERT_EQ(done.Status, "resolved") << done.Error;
    EXPECT_TRUE(done.Credit.IsNull());
    EXPECT_FALSE(Node(*d, "img").Has("metadata"));
    // The fixture's destructor closes just the orchestrator held at the end, so this one is closed
    // before Make replaces it.
    o->Close();
  }
  Make(Local());
  openverse(svc);
  // "inst/pic" names the child "pic" as seen through the instance "inst". The picture is stored as
  // an override under the instance's descendants, and the component itself is not where the test
  // expects it.
  auto d = Open(R"~([
    {"id":"comp","type":"frame","reusable":true,"children":[{"id":"pic","type":"rectangle"}]},
    {"id":"inst","type":"ref","ref":"comp"}])~");
  auto rec = *Generate(*d, "stock", "inst/pic", "fox");
  const doc::Pending done = Settled(*d, rec.ID);
  ASSERT_EQ(done.Status, "resolved") << done.Error;
  EXPECT_FALSE(done.Credit.IsNull()) << "the record keeps it";
  EXPECT_EQ(Node(*d, "inst").Get("descendants").Get("pic").Get("fill").Get("url").AsString(), done.URL);
  // Searches the text of the whole tree, so credit placed by mistake on the component or the
  // instance would be found as well.
  EXPECT_THAT(Text(d->Tree()->Root), ::testing::Not(HasSubstr("imageCredit")));
}

using BackgroundJobTest = ImageJobTest;

// A source that cannot be used must fail the record before any call to the background service. The
// two rows with an empty want show that usable sources do get through.
TEST_F(BackgroundJobTest, SourcesAreCheckedBeforeTheService) {
  auto c = Local();
  c.RecraftKey = "rk";
  Make(c);
  // The service's answer carries its picture as a data URL, here a PNG that passes the check on
  // the result.
  const std::string ok = "data:image/png;base64," + base::EncodeBase64(providers::testing::kPNGBytes);
  svc.Reply("/v1/images/remove_background", 200, R"({"image":")" + ok + R"("})");
  svc.Reply("/v1/images/replace_background", 200, R"({"image":")" + ok + R"("})");
  svc.Reply("/small.png", 200, Png(200, 200), "image/png");
  // The height of 300 is within range, so it is the width of 5000, above 4096, that fails. The 200
  // by 200 pictures fail at the lower end, and 300 by 300 passes.
  svc.Reply("/wide.jpg", 200, Jpeg(5000, 300), "image/jpeg");
  svc.Reply("/fine.png", 200, Png(300, 300), "image/png");
  auto d = Open(R"([{"id":"img","type":"rectangle"}])");
  // The 20 bytes of header are enough to be recognised as WebP but give no size, so the size check
  // has nothing to reject. The 3 MiB of filler brings it to 3145748 bytes, a length that
  // identifies it among the requests later.
  const std::string bigWebP = kWebP + std::string(size_t{3} << 20, 'x');
  const std::string webpAsset = PutAsset(*d, "photo.webp", bigWebP);
  const std::string smallAsset = PutAsset(*d, "small.png", Png(200, 200));
  // It is not waited for. Its address serves as the source in the first row, and no picture ever
  // arrives there.
  auto other = *Generate(*d, "ai", "img", "later");  // no provider: fails on its own

  const struct {
    std::string kind, source, want;  // want: "" for resolved
  } cases[] = {
      {"remove-background", other.URL, "source image has not arrived yet (still pending)"},
      {"remove-background", svc.URL("/small.png"), "source image is 200x200, must be between 256px and 4096px"},
      {"replace-background", smallAsset, "source image is 200x200, must be between 256px and 4096px"},
      {"remove-background", svc.URL("/wide.jpg"), "source image is 5000x300, must be between 256px and 4096px"},
      {"remove-background", svc.URL("/missing.png"), "download source returned 404"},
      {"remove-background", "./x/../secret.png", R"(invalid asset path "./x/../secret.png")"},
      {"remove-background", webpAsset, ""},
      {"replace-background", svc.URL("/fine.png"), ""},
  };
  for (const auto& tc : cases) {
    // Marks where this row's requests begin, so that calls made by earlier rows are not held
    // against it.
    const size_t calls = svc.Requests().size();
    auto rec = *Generate(*d, tc.kind, tc.source, "a beach");
    const doc::Pending done = Settled(*d, rec.ID);
    if (tc.want.empty()) {
      EXPECT_EQ(done.Status, "resolved") << tc.source << ": " << done.Error;
      continue;
    }
    EXPECT_EQ(done.Status, "failed") << tc.source;
    EXPECT_EQ(done.Error, tc.want) << tc.source;
    // Fetching the source itself is allowed, so /small.png may appear; a path under /v1/images/
    // may not.
    for (size_t i = calls; i < svc.Requests().size(); ++i) {
      EXPECT_THAT(svc.Requests()[i].path, ::testing::Not(StartsWith("/v1/images/"))) << "no service call";
    }
  }
  // The WebP went to the service whole, unchecked.
  bool sent = false;
  // The upload is a multipart form with the picture in the field "image". Equal length shows that
  // the file was neither cut nor encoded again.
  for (const auto& r : svc.Requests()) {
    if (r.path == "/v1/images/remove_background" && r.files.count("image") &&
        r.files.find("image")->second.content.size() == bigWebP.size()) {
      sent = true;
    }
  }
  EXPECT_TRUE(sent);
}

// A missing key does not stop these kinds at Prepare. The job starts, loads the source and fails
// at the transform, so a bad source would be reported ahead of the missing key.
TEST_F(BackgroundJobTest, WithoutARecraftKeyTheSourceIsLoadedFirst) {
  Make(Local());
  svc.Reply("/fine.png", 200, Png(300, 300), "image/png");
  auto d = Open(R"([{"id":"img","type":"rectangle"}])");
  for (std::string kind : {"remove-background", "replace-background"}) {
    auto rec = *Generate(*d, kind, svc.URL("/fine.png"), "a beach");
    const doc::Pending done = Settled(*d, rec.ID);
    EXPECT_EQ(done.Status, "failed");
    EXPECT_EQ(done.Error, "RECRAFT_API_KEY is not configured");
  }
  // One download for each of the two kinds: the source was fetched even though the edit could not
  // run.
  EXPECT_EQ(Calls("/fine.png"), 2u);
}

TEST(ReadFileLimitedTest, ReadsRegularFilesOnly) {
  fsx::TestDir dir;
  const std::string file = dir / "a.png";
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // read.
  std::ofstream(file) << "bytes";
  EXPECT_EQ(readFileLimited(file).value(), "bytes");

  // Opening a FIFO for reading normally blocks until someone opens it for writing. A reader that
  // did so would hang this test, so the call has to come back with an error by itself.
  const std::string fifo = dir / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto piped = readFileLimited(fifo);  // returns at once: nobody writes
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error().Text(), "open " + fifo + ": not a regular file");

  auto missing = readFileLimited(dir / "none.png");
  ASSERT_FALSE(missing);
  // The system's reason follows the path, so the test pins the prefix and looks for the reason
  // separately.
  EXPECT_THAT(missing.error().Text(), StartsWith("open " + (dir / "none.png") + ": "));
  EXPECT_THAT(missing.error().Text(), HasSubstr("no such file or directory"));

  const std::string big = dir / "big.png";
  // The file is 100 bytes over the limit, but just one byte past it is read. That bounds the
  // memory used and is still enough to tell an oversized file from one of exactly kMaxSource
  // bytes; the function itself reports no error for it.
  std::ofstream(big) << std::string(kMaxSource + 100, 'x');
  EXPECT_EQ(readFileLimited(big).value().size(), kMaxSource + 1);
}

}  // namespace
}  // namespace vantle::generate
