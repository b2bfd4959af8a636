/*
 * Decides whether a page's request may go out, refusing whatever no rule accepts. Data addresses
 * pass first, then file addresses are decoded and compared with the page's file and folder, and
 * the rest must share an origin with the font service.
 */
#include "render/requests.h"

#include "base/percent.h"
#include "base/strings.h"
#include "render/fonts.h"

namespace vantle::render {
namespace {

// "scheme://host[:port]" of an absolute web address, lower-cased; "" for anything else.
std::string originOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  // Starts past the "://" so its slashes do not end the origin.
  const size_t end = url.find_first_of("/?#", scheme + 3);
  return base::AsciiToLower(url.substr(0, end));
}

// The local path of a file address without a host, decoded; "" when it is none or holds a
// "." or ".." segment.
std::string filePath(std::string_view url) {
  constexpr std::string_view prefix = "file:///";
  if (!base::AsciiToLower(url.substr(0, prefix.size())).starts_with(prefix)) return "";
  std::string_view rest = url.substr(prefix.size() - 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto path = base::PathUnescape(rest);
  if (!path || path->find('\0') != std::string::npos) return "";
  // Checked after decoding, so "%2e%2e" is caught as "..".
  for (std::string_view seg : base::Split(*path, "/")) {
    if (seg == "." || seg == "..") return "";
  }
  return *path;
}

}  // namespace

bool AllowedRequest(std::string_view url, const RequestPolicy& policy) {
  if (base::AsciiToLower(url.substr(0, 5)) == "data:") return true;
  if (const std::string path = filePath(url); !path.empty()) {
    if (!policy.pagePath.empty() && path == policy.pagePath) return true;
    std::string_view dir = policy.baseDir;
    while (dir.size() > 1 && dir.ends_with('/')) dir.remove_suffix(1);
    // The slash test keeps "/docs" from admitting "/docs2/a.png"; the size test keeps the index in
    // range.
    return !dir.empty() && path.size() > dir.size() && path.starts_with(dir) &&
           (dir == "/" || path[dir.size()] == '/');
  }
  const std::string origin = originOf(url);
  if (origin.empty()) return false;
  const FontService fonts = CurrentFontService();
  // Empty settings are skipped, and a full address counts by its origin alone.
  for (const std::string& allowed : {fonts.CSSURL, fonts.Origin, fonts.FilesOrigin}) {
    if (!allowed.empty() && originOf(allowed) == origin) return true;
  }
  return false;
}

}  // namespace vantle::render
