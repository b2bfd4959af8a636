#include "providers/stock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "netguard/blocked.h"
#include "providers/test_server.h"

namespace vantle::providers {
namespace {

using ::testing::ElementsAre;
using testing::FakeService;
using testing::kJPEGBytes;
using testing::kPNGBytes;
using testing::LocalClients;

// Shared by the tests here, none of which exercises cancellation or a deadline.
const base::Context stockBg = base::Background();

// The first result has an empty raw address, so its regular one must be used. The second result's
// raw "y" must not be picked instead, since only the first result counts.
TEST(UnsplashStockTest, QueryIsOneValueAndRegularIsTheFallbackAddress) {
  FakeService svc;
  svc.On("/search/photos", [&svc](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"results":[{"id":"a","urls":{"raw":"","full":"x","regular":")" +
                        svc.URL("/photo/a?ixid=7") + R"("}},{"id":"b","urls":{"raw":"y"}}]})",
                    "application/json");
  });
  // Sent with a generic type, so the image/jpeg expected below can only come from the bytes.
  svc.Reply("/photo/a", 200, kJPEGBytes, "application/octet-stream");
  Clients c = LocalClients(svc);
  c.UnsplashKey = "u-key";

  ImageResult img = UnsplashStock(stockBg, c, "cats & dogs #1").value();
  EXPECT_EQ(img.Bytes, kJPEGBytes);
  EXPECT_EQ(img.MimeType, "image/jpeg");
  EXPECT_EQ(img.Ext, "jpg");
  EXPECT_EQ(img.SourceURL, "");
  EXPECT_FALSE(img.Credit);

  const auto seen = svc.Requests();
  // Stops the test here if a request is missing, since the lines below index both.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/search/photos?query=cats+%26+dogs+%231&per_page=1");
  EXPECT_EQ(seen[0].Header("Authorization"), "Client-ID u-key");
  EXPECT_EQ(seen[1].target, "/photo/a?ixid=7&w=1600&q=80");
  EXPECT_EQ(seen[1].Header("Authorization"), "");  // the key stays with the search
}

// The rows separate three answers that are easily confused: no results, a result without an
// address, and results of the wrong type.
TEST(UnsplashStockTest, Failures) {
  struct Case {
    std::string answer;
    std::string want;
  };
  const Case cases[] = {
      {R"({"results":[]})", R"(no stock photo matched "red fox")"},
      {R"({"results":[{"urls":{"raw":"","regular":""}}]})", "stock photo has no url"},
      {R"({"results":"none"})",
       "decode unsplash response: json: cannot unmarshal string into field results of type array"},
  };
  for (const Case& tc : cases) {
    FakeService svc;
    svc.Reply("/search/photos", 200, tc.answer);
    Clients c = LocalClients(svc);
    c.UnsplashKey = "k";
    EXPECT_EQ(UnsplashStock(stockBg, c, "red fox").error().Text(), tc.want);
  }

  // The photo's address came from the answer: a local one needs private fetch.
  FakeService svc;
  svc.Reply("/search/photos", 200,
            R"({"results":[{"urls":{"raw":")" + svc.URL("/p?a=1") + R"("}}]})");
  // The photograph is really there, so the failure below comes from the guard and not from a 404.
  svc.Reply("/p", 200, kPNGBytes);
  Clients c = LocalClients(svc);
  c.UnsplashKey = "k";
  // Only the download client changes; the search still reaches the local service.
  c.Download = DownloadClient(false);
  auto refused = UnsplashStock(stockBg, c, "fox");
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Text(), ::testing::StartsWith("download stock photo: "));
  EXPECT_TRUE(base::Is(refused.error(), netguard::ErrBlocked));
}

// Covers both sides of each limit: four words or more give three queries, three give two, and two
// or fewer give one. Runs of blanks and tabs collapse to single blanks.
TEST(BroaderQueriesTest, WholeThenThreeThenTwoWords) {
  using V = std::vector<std::string>;
  EXPECT_EQ(broaderQueries("a  b\tc d e"), (V{"a b c d e", "a b c", "a b"}));
  EXPECT_EQ(broaderQueries("a b c d"), (V{"a b c d", "a b c", "a b"}));
  EXPECT_EQ(broaderQueries(" a b c "), (V{"a b c", "a b"}));
  EXPECT_EQ(broaderQueries("a b"), (V{"a b"}));
  EXPECT_EQ(broaderQueries("fox"), (V{"fox"}));
  // A blank query still yields one entry, the empty string.
  EXPECT_EQ(broaderQueries("  "), (V{""}));
}

// A version is ignored for cc0, while by without a version loses the "CC" prefix too.
TEST(LicenseNameTest, Codes) {
  EXPECT_EQ(licenseName("cc0", "1.0"), "CC0");
  EXPECT_EQ(licenseName("pdm", ""), "PDM");
  EXPECT_EQ(licenseName("by", "4.0"), "CC BY 4.0");
  EXPECT_EQ(licenseName("by", ""), "BY");
  EXPECT_EQ(licenseName("by-sa", "2.0"), "CC BY-SA 2.0");
}

// The JSON of one search result. extra goes in just before the closing brace, so it must begin
// with a comma; url is inserted unescaped.
std::string hit(const std::string& url, int width, const std::string& extra = "") {
  return R"({"url":")" + url + R"(","width":)" + std::to_string(width) + R"(,"height":600)" +
         extra + "}";
}

TEST(OpenverseStockTest, BroaderQueriesUntilAHit) {
  FakeService svc;
  std::vector<std::string> queries;
  svc.On("/v1/images/", [&](const httplib::Request& req, httplib::Response& res) {
    queries.push_back(req.get_param_value("q"));
    // The current query is already in the list, so this is true on the third search, the one for
    // the first two words.
    const bool found = queries.size() == 3;
    res.set_content(found ? R"({"results":[)" + hit(svc.URL("/img"), 1200) + "]}" : R"({"results":[]})",
                    "application/json");
  });
  svc.Reply("/img", 200, kPNGBytes);
  Clients c = LocalClients(svc);
  ASSERT_TRUE(OpenverseStock(stockBg, c, "red fox in snowy forest today"));
  EXPECT_THAT(queries, ElementsAre("red fox in snowy forest today", "red fox in", "red fox"));
  EXPECT_EQ(svc.Requests()[0].target,
            "/v1/images/?license=cc0%2Cpdm%2Cby&mature=false&page_size=12&q=red+fox+in+snowy+"
            "forest+today");

  // Starts the count again. "a b" makes a single query, so the count stays at one and the handler
  // finds nothing.
  queries.clear();
  auto none = OpenverseStock(stockBg, c, "a b");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), R"(no openly licensed photo matched "a b"; try simpler keywords)");
}

// Four words would allow three searches, so a single recorded request proves that the 503 ended
// the call.
TEST(OpenverseStockTest, AFailedSearchIsNotRetriedBroader) {
  FakeService svc;
  svc.Reply("/v1/images/", 503, " busy ");
  Clients c = LocalClients(svc);
  auto got = OpenverseStock(stockBg, c, "red fox in snow");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "openverse search: GET /v1/images/ returned 503: busy");
  EXPECT_EQ(svc.Requests().size(), 1u);
}

// The widths 800, 1200, 1500, 999 are tried as 1200, 1500, 800. The limit of three leaves 999 out,
// which also shows that one pixel under 1000 is not wide. The error names /w800 because it was
// tried last.
TEST(OpenverseStockTest, WideHitsFirstAtMostThreeAndPagesSkipped) {
  FakeService svc;
  svc.Reply("/v1/images/", 200,
            R"({"results":[)" + hit(svc.URL("/w800"), 800) + "," + hit(svc.URL("/w1200"), 1200) +
                "," + hit(svc.URL("/w1500"), 1500) + "," + hit(svc.URL("/w999"), 999) + "]}");
  // Answers every photograph address with a web page, so no hit succeeds and the loop runs to its
  // limit.
  svc.Fallback([](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!DOCTYPE html><html><body>photo page</body></html>", "text/html");
  });
  Clients c = LocalClients(svc);
  auto got = OpenverseStock(stockBg, c, "fox");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "download openverse photo: " + svc.URL("/w800") +
                                    " is not an image (text/html; charset=utf-8)");
  std::vector<std::string> fetched;
  for (const auto& r : svc.Requests()) {
    if (r.path != "/v1/images/") fetched.push_back(r.path);
  }
  EXPECT_THAT(fetched, ElementsAre("/w1200", "/w1500", "/w800"));
}

// Of four results, the one without an address and the mature one are dropped while decoding. The
// other two are both wide, so they keep their order: /page is downloaded first and rejected, then
// /fox.jpg is returned.
TEST(OpenverseStockTest, FirstImageWithItsCredit) {
  FakeService svc;
  const std::string credit =
      R"(,"title":"Fox","creator":"Ann","license":"by","license_version":"4.0",)"
      R"("license_url":"https://creativecommons.org/licenses/by/4.0/","source":"flickr",)"
      R"("foreign_landing_url":"https://flickr.example/fox","attribution":"\"Fox\" by Ann")";
  svc.Reply("/v1/images/", 200,
            R"({"results":[{"url":"","width":2000},)" + hit(svc.URL("/mature"), 2000, R"(,"mature":true)") +
                "," + hit(svc.URL("/page"), 1600) + "," + hit(svc.URL("/fox.jpg"), 1400, credit) + "]}");
  svc.Reply("/page", 200, "<html><p>not a photo</p></html>", "image/jpeg");  // the bytes decide
  svc.Reply("/fox.jpg", 200, kJPEGBytes, "image/jpeg");
  Clients c = LocalClients(svc);
  ImageResult img = OpenverseStock(stockBg, c, "fox").value();
  EXPECT_EQ(img.Bytes, kJPEGBytes);
  EXPECT_EQ(img.MimeType, "image/jpeg");
  EXPECT_EQ(img.Ext, "jpg");
  EXPECT_EQ(img.SourceURL, svc.URL("/fox.jpg"));
  ASSERT_TRUE(img.Credit);
  // The values follow the order of Credit's fields. The licence is the composed name, not the bare
  // "by" of the answer.
  EXPECT_EQ(*img.Credit, (Credit{"Fox", "Ann", "CC BY 4.0", "https://creativecommons.org/licenses/by/4.0/",
                                 "flickr", "https://flickr.example/fox", "\"Fox\" by Ann"}));
  for (const auto& r : svc.Requests()) EXPECT_NE(r.path, "/mature");
}

// The search succeeds and the guard refuses the hit's address. ErrBlocked must still be found
// through the wrapping, so callers can tell a refusal from other download failures.
TEST(OpenverseStockTest, LocalHitRefusedWithoutPrivateFetch) {
  FakeService svc;
  svc.Reply("/v1/images/", 200, R"({"results":[)" + hit(svc.URL("/img"), 1200) + "]}");
  svc.Reply("/img", 200, kPNGBytes);
  Clients c = LocalClients(svc);
  c.Download = DownloadClient(false);
  auto got = OpenverseStock(stockBg, c, "fox");
  ASSERT_FALSE(got);
  // Only the start is compared, because the port differs from run to run.
  EXPECT_THAT(got.error().Text(), ::testing::StartsWith("download openverse photo: request 127.0.0.1:"));
  EXPECT_TRUE(base::Is(got.error(), netguard::ErrBlocked));
  // The service never saw the path, so the refusal came before a request was sent.
  for (const auto& r : svc.Requests()) EXPECT_NE(r.path, "/img");
}

}  // namespace
}  // namespace vantle::providers
