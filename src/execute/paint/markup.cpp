#include "execute/paint/markup.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/markup.h"
#include "base/strings.h"

namespace vantle::execute {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether s begins with a URL scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool hasScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == ':') return true;
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// Whether s reads as a URL reference: no ASCII control character, and every "%" starts an
// escape of two hexadecimal digits.
bool parses(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c == '%' && (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))) return false;
  }
  return true;
}

}  // namespace

std::string fnum(double v) {
  if (!std::isfinite(v)) return "0";
  const double r = std::round(v * 100) / 100;
  if (!std::isfinite(r)) return "0";
  return base::PlainNumber(r);
}

std::string px(double v) { return fnum(v) + "px"; }

std::string esc(std::string_view s) { return base::EscapeMarkup(s); }

std::string esc(const json::Value& v) { return v.IsString() ? esc(v.AsString()) : std::string(); }

std::string cssString(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\a "; break;
      case '\r': break;
      default:
        // Every other control character as an escape: a form feed, like a line feed, would
        // end the string and let what follows it be read as declarations.
        if (u < 0x20 || u == 0x7f) {
          out += '\\';
          if (u >= 0x10) out += hex[u >> 4];
          out += hex[u & 15];
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string loadableURL(std::string_view url, bool page) {
  const std::string_view u = base::TrimSpace(url);
  const std::string lower = base::AsciiToLower(u);
  // No address holds a control character; one that does is no address to load.
  if (std::any_of(u.begin(), u.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
      })) {
    return {};
  }
  if (lower.starts_with("http://") || lower.starts_with("https://")) return std::string(u);
  if (page) return {};
  if (lower.starts_with("data:image/")) return std::string(u);
  if (!u.starts_with("//") && !hasScheme(u) && parses(u)) return std::string(u);
  return {};
}

}  // namespace vantle::execute
