/*
 * Splits an address into parts by cutting pieces off a shrinking view: the fragment first, then
 * the scheme, then the query, and from what is left the authority and the path. Each cut relies on
 * the ones before it, so the order matters. The file-local checks decide whether the authority is
 * acceptable, and a failure gives no URL at all. Hostname works only on the stored host, while
 * hostOf falls back to its input when parsing yields no host.
 */
#include "settings/url.h"

#include <cctype>

#include "base/strings.h"

namespace vantle::settings {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The characters a host may hold besides letters and digits (bytes above 0x7f pass too).
bool hostChar(char c) {
  // The cast is needed because a plain char may be signed, and a byte such as 0xC3 would then
  // compare as negative.
  if (isAlpha(c) || isDigit(c) || static_cast<unsigned char>(c) >= 0x80) return true;
  switch (c) {
    case '-': case '_': case '.': case '~': case '!': case '$': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':':
    case '[': case ']': case '<': case '>': case '"': case '%':
      return true;
    default:
      return false;
  }
}

// ":" followed by digits only, or nothing.
bool validPort(std::string_view p) {
  if (p.empty()) return true;
  // A lone ":" passes, since no character follows it for the loop to reject.
  if (p[0] != ':') return false;
  for (char c : p.substr(1)) {
    if (!isDigit(c)) return false;
  }
  return true;
}

bool validHost(std::string_view host) {
  for (char c : host) {
    if (!hostChar(c)) return false;
  }
  if (host.starts_with('[')) {
    const size_t close = host.rfind(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:8080" the last "]" is at 4, so ":8080" is checked as the port; other text after
    // the bracket fails.
    return validPort(host.substr(close + 1));
  }
  const size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && !validPort(host.substr(colon))) return false;
  return host.find_first_of("[]") == std::string_view::npos;
}

}  // namespace

std::string URL::Hostname() const {
  std::string_view h = host;
  if (h.starts_with('[')) {
    const size_t close = h.find(']');
    // The second argument is a length: in "[::1]:8080" close is 4, so three characters from index
    // 1 give "::1".
    return std::string(h.substr(1, close == std::string_view::npos ? h.npos : close - 1));
  }
  const size_t colon = h.rfind(':');
  if (colon != std::string_view::npos) h = h.substr(0, colon);
  return std::string(h);
}

std::optional<URL> parseURL(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  URL u;
  // Cut before the scheme scan, so a ":" or "?" inside the fragment cannot be taken for a
  // separator.
  if (const size_t hash = s.find('#'); hash != std::string_view::npos) {
    u.hasFragment = true;
    s = s.substr(0, hash);
  }
  // A scheme is a letter followed by letters, digits, "+", "-" or "." up to the first ":".
  std::string_view rest = s;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (isAlpha(c)) continue;
    if ((isDigit(c) || c == '+' || c == '-' || c == '.') && i > 0) continue;
    if (c == ':') {
      if (i == 0) return std::nullopt;  // missing protocol scheme
      u.scheme = base::AsciiToLower(s.substr(0, i));
      rest = s.substr(i + 1);
    }
    break;
  }
  // Done before the authority is split, so a "/" or "@" in the query does not shift the host.
  if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    u.hasQuery = true;
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    const size_t slash = authority.find('/');
    if (slash != std::string_view::npos) {
      u.path = std::string(authority.substr(slash));
      authority = authority.substr(0, slash);
    }
    // The last "@" ends the user information, so "a@b@host" has the host "host".
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      u.hasUser = true;
      authority = authority.substr(at + 1);
    }
    if (!validHost(authority)) return std::nullopt;
    u.host = std::string(authority);
  } else {
    // Without a scheme, a colon in the first segment would read as one.
    if (u.scheme.empty()) {
      const std::string_view first = rest.substr(0, rest.find('/'));
      if (first.find(':') != std::string_view::npos) return std::nullopt;
    }
    u.path = std::string(rest);
  }
  return u;
}

std::string hostOf(std::string_view address) {
  auto u = parseURL(address);
  if (!u || u->host.empty()) return std::string(address);
  return u->host;
}

std::string pathSegment(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (isAlpha(c) || isDigit(c) || std::string_view("-_.~$&+:=@").find(c) != std::string_view::npos) {
      out += c;
    } else {
      // Unsigned, so that the shift gives an index from 0 to 15; a space (0x20) becomes "%20" and
      // "/" becomes "%2F".
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
    }
  }
  return out;
}

}  // namespace vantle::settings
