/*
 * Each provider makes two kinds of exchange: a search whose JSON answer names photographs, then a
 * download of an address taken from that answer. Searches go through c.HTTP and downloads through
 * c.Download, so the guard on answer-supplied addresses applies to the second step. Decoding reads
 * fields through a Fields object and checks its Status once after the reads, before the values are
 * used. The functions keep nothing between calls.
 */
#include "providers/stock.h"

#include <algorithm>

#include "base/gofmt.h"
#include "base/strings.h"
#include "providers/answer.h"
#include "providers/exchange.h"
#include "providers/media.h"

namespace vantle::providers {
namespace {

// Joins at most n words; an n beyond the list simply takes them all.
std::string joinWords(const std::vector<std::string_view>& words, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += words[i];
  }
  return out;
}

// Limits the downloads of one call; the searches are bounded separately by the length of
// broaderQueries.
constexpr size_t kOpenverseTries = 3;
constexpr double kWide = 1000;

}  // namespace

base::Result<ImageResult> UnsplashStock(const base::Context& ctx, const Clients& c,
                                        std::string_view query) {
  // Checked before a request is built, so a missing key costs no network traffic.
  if (c.UnsplashKey.empty()) return base::Fail("UNSPLASH_ACCESS_KEY is not configured");
  netguard::Request req;
  // Escaping keeps the query one value: "cats & dogs #1" is sent as cats+%26+dogs+%231.
  req.url = c.UnsplashAPIBase() + "/search/photos?query=" + queryEscape(query) + "&per_page=1";
  req.headers = {{"Authorization", "Client-ID " + c.UnsplashKey}};
  const std::string answer = TRY(doRequest(ctx, c.HTTP, std::move(req)));

  const json::Value v = TRY_WRAP("decode unsplash response", parseAnswer(answer));
  Fields f;
  const std::vector<json::Value> results = f.Arr(v, "results");
  std::string address;
  // Only the first result supplies the address, but the fields of the others are read too, and the
  // unused id and full, so that f.Status() covers their types as well.
  for (size_t i = 0; i < results.size(); ++i) {
    const json::Value urls = f.Obj(results[i], "urls");
    (void)f.Str(results[i], "id");
    std::string raw = f.Str(urls, "raw");
    (void)f.Str(urls, "full");
    std::string regular = f.Str(urls, "regular");
    if (i == 0) address = raw.empty() ? regular : raw;
  }
  // Comes before the empty check, so that a results field of the wrong type is a decode error and
  // not "no stock photo matched".
  TRY_WRAP("decode unsplash response", f.Status());
  if (results.empty()) return base::Failf("no stock photo matched {}", base::Quote(query));
  if (address.empty()) return base::Fail("stock photo has no url");

  netguard::Request get;
  // Joined with "&", which relies on the address already having a query: /photo/a?ixid=7 becomes
  // /photo/a?ixid=7&w=1600&q=80.
  get.url = address + "&w=1600&q=80";
  base::Result<std::string> bytes = doRequest(ctx, c.Download, std::move(get));
  if (!bytes) return base::Fail(base::Wrap("download stock photo", bytes.error()));
  // Type and extension are taken from the bytes, and must be worked out before the return moves
  // them out.
  std::string mime = sniffContentType(*bytes);
  std::string ext = extForBytes(*bytes);
  return ImageResult{.Bytes = std::move(*bytes), .Ext = std::move(ext), .MimeType = std::move(mime)};
}

// The result has at least one entry, so a blank query still gives one empty string. The strict
// comparisons avoid repeats: three words give the whole and the first two, two words give only the
// whole.
std::vector<std::string> broaderQueries(std::string_view query) {
  const std::vector<std::string_view> words = base::Fields(query);
  std::vector<std::string> out{joinWords(words, words.size())};
  if (words.size() > 3) out.push_back(joinWords(words, 3));
  if (words.size() > 2) out.push_back(joinWords(words, 2));
  return out;
}

base::Result<std::vector<OpenverseImage>> openverseSearch(const base::Context& ctx,
                                                          const Clients& c,
                                                          std::string_view query) {
  netguard::Request req;
  req.url = c.OpenverseAPIBase() + "/v1/images/?license=cc0%2Cpdm%2Cby&mature=false" +
            "&page_size=12&q=" + queryEscape(query);
  base::Result<std::string> answer = doRequest(ctx, c.HTTP, std::move(req));
  if (!answer) return base::Fail(base::Wrap("openverse search", answer.error()));

  const json::Value v = TRY_WRAP("decode openverse response", parseAnswer(*answer));
  Fields f;
  std::vector<OpenverseImage> hits;
  for (const json::Value& r : f.Arr(v, "results")) {
    OpenverseImage img;
    img.url = f.Str(r, "url");
    img.width = f.Num(r, "width");
    img.height = f.Num(r, "height");
    img.title = f.Str(r, "title");
    img.creator = f.Str(r, "creator");
    img.license = f.Str(r, "license");
    img.license_version = f.Str(r, "license_version");
    img.license_url = f.Str(r, "license_url");
    img.source = f.Str(r, "source");
    img.foreign_landing_url = f.Str(r, "foreign_landing_url");
    img.attribution = f.Str(r, "attribution");
    img.mature = f.Bool(r, "mature");
    // The flag is tested here as well, although the request already asks for mature=false.
    if (!img.url.empty() && !img.mature) hits.push_back(std::move(img));
  }
  TRY_WRAP("decode openverse response", f.Status());
  return hits;
}

std::string licenseName(std::string_view code, std::string_view version) {
  const std::string upper = base::ToUpper(code);
  // These two codes drop the version: "cc0" with "1.0" gives "CC0".
  if (code == "cc0" || code == "pdm") return upper;
  if (version.empty()) return upper;
  return "CC " + upper + " " + std::string(version);
}

base::Result<ImageResult> OpenverseStock(const base::Context& ctx, const Clients& c,
                                         std::string_view query) {
  std::vector<OpenverseImage> hits;
  for (const std::string& q : broaderQueries(query)) {
    // TRY leaves the function on a failed search; only a successful answer without hits moves on
    // to the next query.
    hits = TRY(openverseSearch(ctx, c, q));
    if (!hits.empty()) break;
  }
  if (hits.empty()) {
    return base::Failf("no openly licensed photo matched {}; try simpler keywords",
                       base::Quote(query));
  }
  // Stable, so the service's order holds within each group: widths 800, 1200, 1500, 999 become
  // 1200, 1500, 800, 999.
  std::stable_partition(hits.begin(), hits.end(),
                        [](const OpenverseImage& h) { return h.width >= kWide; });

  std::optional<base::Error> last;
  for (size_t i = 0; i < hits.size() && i < kOpenverseTries; ++i) {
    const OpenverseImage& hit = hits[i];
    netguard::Request get;
    get.url = hit.url;
    base::Result<std::string> bytes = doRequest(ctx, c.Download, std::move(get));
    if (!bytes) {
      last = bytes.error();
      continue;
    }
    std::string mime = sniffContentType(*bytes);
    // An HTML page sent in place of the photograph is passed over, whatever type its header
    // claims.
    if (!mime.starts_with("image/")) {
      last = base::Errorf("{} is not an image ({})", hit.url, mime);
      continue;
    }
    std::string ext = extForBytes(*bytes);
    return ImageResult{.Bytes = std::move(*bytes),
                       .Ext = std::move(ext),
                       .MimeType = std::move(mime),
                       .SourceURL = hit.url,
                       .Credit = Credit{.Title = hit.title,
                                        .Creator = hit.creator,
                                        .License = licenseName(hit.license, hit.license_version),
                                        .LicenseURL = hit.license_url,
                                        .Source = hit.source,
                                        .LandingURL = hit.foreign_landing_url,
                                        .Attribution = hit.attribution}};
  }
  // last is set here: hits is not empty, kOpenverseTries is above zero, and each pass that doesn't
  // return stores an error.
  return base::Fail(base::Wrap("download openverse photo", *last));
}

}  // namespace vantle::providers
