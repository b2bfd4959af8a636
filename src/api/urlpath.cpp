/*
 * Splits a raw request target at its first "?", and escapes, unescapes and cleans the parts. The
 * three public escapers share one loop and differ only in the characters they keep and in how they
 * write a space. RawPath and RawQuery return views into the caller's target, which must outlive
 * them.
 */
#include "api/urlpath.h"

#include <fmt/format.h>

#include "base/percent.h"
#include "fsx/path.h"

namespace vantle::api {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

std::string escape(std::string_view s, std::string_view keep, bool space_as_plus) {
  std::string out;
  // Unsigned bytes keep values from 0x80 up positive, so a UTF-8 "é" becomes "%C3%A9".
  for (unsigned char c : s) {
    if (unreserved(c) || keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == ' ' && space_as_plus) {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

}  // namespace

std::string_view RawPath(std::string_view target) {
  return target.substr(0, target.find('?'));
}

std::string_view RawQuery(std::string_view target) {
  size_t q = target.find('?');
  return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

std::optional<std::string> UnescapePath(std::string_view raw) { return base::PathUnescape(raw); }

std::string EscapeSegment(std::string_view s) { return escape(s, "!$&'()*+,;=:@", false); }
std::string EscapePath(std::string_view s) { return escape(s, "!$&'()*+,;=:@/", false); }
// Nothing extra is kept, so a literal "+" becomes "%2B" and cannot be mistaken for a space.
std::string EscapeQuery(std::string_view s) { return escape(s, "", true); }

std::string CleanRequestPath(std::string_view path) {
  if (path.empty()) return "/";
  std::string clean = fsx::Clean(path.front() == '/' ? std::string(path) : "/" + std::string(path));
  // "/a//b/" cleans to "/a/b" and gets its slash back here; the root already ends in one.
  if (path.back() == '/' && clean != "/") clean += '/';
  return clean;
}

}  // namespace vantle::api
