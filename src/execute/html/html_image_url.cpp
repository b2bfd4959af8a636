/*
 * Decides which address an imported image keeps. The text is cleaned first, then judged by its
 * scheme: accepted absolute addresses return as cleaned, other schemes are dropped, and relative
 * ones are resolved by curl against the page and judged again. The cleaning has to come before the
 * scheme test, which reads the first characters.
 */
#include "execute/html/html_image_url.h"

#include <memory>

#include <curl/curl.h>

#include "base/strings.h"

namespace vantle::execute {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The lower-case scheme of an absolute address, or "" for a relative one.
std::string schemeOf(std::string_view url) {
  if (url.empty() || !isAlpha(url.front())) return "";
  for (size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return base::AsciiToLower(url.substr(0, i));
    // A character that cannot be in a scheme ends the search, so the colon in "images/a:b.png"
    // does not make it absolute.
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return "";
  }
  return "";
}

struct urlFree {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

std::optional<std::string> resolve(std::string_view ref, std::string_view base) {
  std::unique_ptr<CURLU, urlFree> h(curl_url());
  if (!h) return std::nullopt;
  // curl takes C strings, and a string_view need not end in a zero byte.
  const std::string b(base), r(ref);
  if (curl_url_set(h.get(), CURLUPART_URL, b.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Setting a relative address on a handle holding an absolute one resolves it.
  if (curl_url_set(h.get(), CURLUPART_URL, r.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return std::nullopt;
  }
  char* out = nullptr;
  if (curl_url_get(h.get(), CURLUPART_URL, &out, 0) != CURLUE_OK || out == nullptr) {
    return std::nullopt;
  }
  // curl owns the memory behind out, so the text is copied before it is freed.
  std::string resolved(out);
  curl_free(out);
  return resolved;
}

}  // namespace

std::optional<std::string> importedImageURL(std::string_view src, std::string_view pageURL) {
  std::string url;
  // Removes these anywhere in the text: "java\tscript:x" becomes "javascript:x" and is then
  // dropped by its scheme.
  for (char c : src) {
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  }
  // Without the cast, bytes of UTF-8 text would be negative where char is signed and would be
  // trimmed as control characters.
  auto controlOrBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!url.empty() && controlOrBlank(url.back())) url.pop_back();
  size_t lead = 0;
  while (lead < url.size() && controlOrBlank(url[lead])) ++lead;
  url.erase(0, lead);
  if (url.empty()) return std::nullopt;

  const std::string scheme = schemeOf(url);
  if (scheme == "http" || scheme == "https" || scheme == "data") return url;
  if (!scheme.empty() || pageURL.empty()) return std::nullopt;
  std::optional<std::string> resolved = resolve(url, pageURL);
  if (!resolved) return std::nullopt;
  // A relative address takes the scheme of the page, which may itself be neither http nor https.
  const std::string got = schemeOf(*resolved);
  if (got != "http" && got != "https") return std::nullopt;
  return resolved;
}

}  // namespace vantle::execute
