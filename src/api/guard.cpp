/*
 * Decides whether a request may go on to its route, and writes the answer for those that may not.
 * Guard runs its checks in a fixed order: Host, Origin, fetch metadata, preflight, token and last
 * the media type; the first that fails fills the response and ends the run. The order carries
 * meaning, since the Origin is compared with a Host that has already been accepted, and a valid
 * token lifts the fetch-metadata check. The other functions parse or compare one value each and
 * keep no state, so the outcome depends on the request, its path and the configuration alone.
 */
#include "api/guard.h"

#include <arpa/inet.h>

#include <cstring>

#include <fmt/format.h>

#include "api/respond.h"
#include "base/markup.h"
#include "base/strings.h"

namespace vantle::api {
namespace {

// The refusal texts in the order Guard reaches them, with the statuses 400, 403, 403, 403, 401 and
// 415.
constexpr std::string_view kTwoHosts = "more than one Host header";
constexpr std::string_view kHostRefused = "host not allowed; use localhost or 127.0.0.1";
constexpr std::string_view kCrossOrigin = "cross-origin requests are not allowed";
constexpr std::string_view kAppNeedsToken =
    "app origins require the daemon to run with VANTLE_TOKEN";
constexpr std::string_view kBadToken = "missing or invalid token";
constexpr std::string_view kNotJSON = "POST requires Content-Type: application/json";

// What a browser that opens the daemon's page without the token sees instead of the API's JSON
// error: how to open Vantle. {address} is the address the browser asked for.
constexpr std::string_view kOpenWithTokenPage =
    "<!doctype html>\n"
    "<html lang=\"en\">\n"
    "<head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\"><title>Vantle</title></head>\n"
    "<body>\n"
    "<h1>Open Vantle with its access token</h1>\n"
    "<p>This Vantle daemon runs with an access token, and this address does not carry it.</p>\n"
    "<p>Open <code>{address}/?token=</code> followed by the token: the value of "
    "<code>VANTLE_TOKEN</code> the daemon was started with, also kept in the token file in the "
    "<code>run</code> folder of the Vantle home. <code>vantle-daemon serve</code> prints the "
    "address it listens on when it starts.</p>\n"
    "<p>After that, reloading the page or opening it in a new tab works without the token in the "
    "address until the browser is closed.</p>\n"
    "</body>\n"
    "</html>\n";

std::string_view trimBrackets(std::string_view s) {
  while (!s.empty() && (s.front() == '[' || s.front() == ']')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '[' || s.back() == ']')) s.remove_suffix(1);
  return s;
}

enum class IPKind { kNone, kLoopback, kUnspecified, kOther };

IPKind classifyIP(std::string_view text) {
  // inet_pton needs a terminated string, which a view does not promise.
  std::string s(text);
  unsigned char buf[16];
  if (inet_pton(AF_INET, s.c_str(), buf) == 1) {
    if (buf[0] == 127) return IPKind::kLoopback;
    if (buf[0] == 0 && buf[1] == 0 && buf[2] == 0 && buf[3] == 0) return IPKind::kUnspecified;
    return IPKind::kOther;
  }
  if (inet_pton(AF_INET6, s.c_str(), buf) == 1) {
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // True while the first 15 bytes are all zero; the last byte then tells ::1 from ::.
    bool zero10 = true;
    for (int i = 0; i < 15; ++i) zero10 = zero10 && buf[i] == 0;
    if (zero10 && buf[15] == 1) return IPKind::kLoopback;
    if (zero10 && buf[15] == 0) return IPKind::kUnspecified;
    if (std::memcmp(buf, kMapped, 12) == 0) {
      if (buf[12] == 127) return IPKind::kLoopback;
      if (buf[12] == 0 && buf[13] == 0 && buf[14] == 0 && buf[15] == 0) return IPKind::kUnspecified;
    }
    return IPKind::kOther;
  }
  return IPKind::kNone;
}

// The characters MIME allows in a token: printable ASCII without the space and the listed
// separators.
bool isTokenChar(char c) {
  if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

bool readMethod(const httplib::Request& req) { return req.method == "GET" || req.method == "HEAD"; }

// The index page, the one page whose request may carry the token in the cookie.
bool indexPage(const httplib::Request& req, std::string_view path) {
  return readMethod(req) && (path == "/" || path == "/index.html");
}

// A page a browser opens: the index page or one of the client's routes, which lead to it.
bool pageRequest(const httplib::Request& req, std::string_view path) {
  // Paths such as /projects/abc count as pages, while /api/ paths and names with a dot, such as
  // /app.js, do not.
  return readMethod(req) && !path.starts_with("/api/") && !staticFile(path);
}

void writeOpenWithToken(httplib::Response& res, std::string_view host) {
  std::string page(kOpenWithTokenPage);
  const std::string_view marker = "{address}";
  // The page text must contain the marker: without it find returns npos and replace throws. The
  // host comes from the request, so it is escaped before it goes into the HTML.
  page.replace(page.find(marker), marker.size(), base::EscapeMarkup("http://" + std::string(host)));
  res.status = 401;
  // Keeps the browser from storing this answer and showing it again after the token has been
  // supplied.
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_content(std::move(page), "text/html; charset=utf-8");
}

bool sameOrigin(std::string_view origin, std::string_view host) {
  if (origin.empty()) return true;
  return origin == "http://" + std::string(host) || origin == "https://" + std::string(host);
}

bool appOrigin(std::string_view origin, const config::Config& cfg) {
  // A configured list replaces the built-in origins instead of adding to them.
  if (!cfg.AllowedOrigins.empty()) {
    for (const std::string& o : cfg.AllowedOrigins) {
      if (o == origin) return true;
    }
    return false;
  }
  for (std::string_view o : DefaultAppOrigins) {
    if (o == origin) return true;
  }
  return false;
}

}  // namespace

// Splits at the last colon, or after the bracket for IPv6: "[::1]:8080" gives "::1" and "8080",
// and ":8080" gives an empty host. A bare "::1" fails with too many colons. The port may be empty
// and is not checked to be a number; callers do that.
base::Result<std::pair<std::string, std::string>> SplitHostPort(std::string_view hp) {
  auto fail = [&](std::string_view why) {
    return base::Failf("address {}: {}", std::string(hp), why);
  };
  if (!hp.empty() && hp.front() == '[') {
    size_t end = hp.find(']');
    if (end == std::string_view::npos) return fail("missing ']' in address");
    if (end + 1 == hp.size()) return fail("missing port in address");
    if (hp[end + 1] != ':') return fail("missing port in address");
    std::string_view host = hp.substr(1, end - 1), port = hp.substr(end + 2);
    if (host.find_first_of("[]") != std::string_view::npos || port.find_first_of("[]") != std::string_view::npos) {
      return fail("unexpected '[' or ']' in address");
    }
    return std::pair{std::string(host), std::string(port)};
  }
  size_t colon = hp.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host = hp.substr(0, colon), port = hp.substr(colon + 1);
  if (host.find(':') != std::string_view::npos) return fail("too many colons in address");
  if (hp.find_first_of("[]") != std::string_view::npos) return fail("unexpected '[' or ']' in address");
  return std::pair{std::string(host), std::string(port)};
}

namespace {

// A port of 1 to 65535 written in at most five digits; nothing otherwise.
std::optional<unsigned> portNumber(std::string_view port) {
  // Five digits keep n at 99999 or below, so the sum cannot overflow. Leading zeros count towards
  // the five: "00080" is 80, "000080" is nothing.
  if (port.empty() || port.size() > 5) return std::nullopt;
  unsigned n = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n == 0 || n > 65535) return std::nullopt;
  return n;
}

// A Host value as a browser sends it: a name of letters, digits, "." and "-", an IPv4 address
// or an IPv6 address in brackets, then nothing or ":" and a port of 1 to 65535. The host comes
// back lower-cased without brackets and the port as written ("" when none); nothing for any
// other text ("127.0.0.1:80@evil.test", "127.0.0.1:80/x", "127.0.0.1:99999", "a b").
std::optional<std::pair<std::string, std::string>> hostAndPort(std::string_view value) {
  std::string_view host = value;
  std::string_view port;
  // Tells "localhost:" from "localhost": both leave the port empty, but the first has a colon
  // without a number and is refused at the end.
  bool hasPort = false;
  if (value.starts_with('[')) {
    const size_t end = value.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    host = value.substr(1, end - 1);
    std::string_view rest = value.substr(end + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
      hasPort = true;
    }
    unsigned char buf[16];
    if (inet_pton(AF_INET6, std::string(host).c_str(), buf) != 1) return std::nullopt;
  } else {
    // Splits at the first colon, so a second one lands in the port and fails there. An IPv6
    // address without brackets fails too: "::1" leaves an empty host.
    if (const size_t colon = value.find(':'); colon != std::string_view::npos) {
      host = value.substr(0, colon);
      port = value.substr(colon + 1);
      hasPort = true;
    }
    if (host.empty()) return std::nullopt;
    for (char c : host) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '-')) {
        return std::nullopt;
      }
    }
  }
  if (hasPort && !portNumber(port)) return std::nullopt;
  return std::pair{base::AsciiToLower(host), std::string(port)};
}

}  // namespace

// Accepts names that always mean this machine, loopback addresses, and the very host the server
// was told to listen on. Another name that merely resolves to this machine is refused, which keeps
// a foreign site from reaching the daemon under its own name.
bool allowedHost(std::string_view host_header, std::string_view listen) {
  auto parsed = hostAndPort(host_header);
  if (!parsed) return false;
  const auto& [host, port] = *parsed;
  auto bound = SplitHostPort(listen);
  // A port, when given, is the one this server listens on (once that is known).
  if (!port.empty() && bound) {
    // The port passed portNumber inside hostAndPort, so the dereference holds. When the listen
    // address has no usable port number, any valid port is accepted.
    if (std::optional<unsigned> listening = portNumber(bound->second);
        listening && *listening != *portNumber(port)) {
      return false;
    }
  }
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  if (classifyIP(host) == IPKind::kLoopback) return true;

  // An address like ":8080" names no host, so nothing beyond the local names and loopback can
  // match.
  if (!bound || bound->first.empty()) return false;
  std::string_view listen_host = trimBrackets(bound->first);
  if (!base::EqualFold(listen_host, host)) return false;
  return classifyIP(host) != IPKind::kUnspecified;
}

// Gathers the differences of all bytes before answering, so the time does not show where the first
// mismatch lies. Texts of different length are told apart at once.
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  }
  return diff == 0;
}

// Takes the first candidate found: a Bearer value, or X-Vantle-Token when there is none, and the
// query parameter only when that left nothing. A wrong token in a header is therefore not rescued
// by a right one in the query. An empty configured token matches nothing.
bool validToken(const httplib::Request& req, std::string_view token) {
  std::string candidate;
  std::string auth = req.get_header_value("Authorization");
  if (auth.starts_with("Bearer ")) {
    candidate = auth.substr(7);
  } else {
    candidate = req.get_header_value("X-Vantle-Token");
  }
  if (candidate.empty()) candidate = req.get_param_value("token");
  return !token.empty() && ConstantTimeEqual(candidate, token);
}

std::string TokenCookieName(std::string_view listen) {
  auto split = SplitHostPort(listen);
  if (!split || split->second.empty()) return "vantle_token";
  for (char c : split->second) {
    if (c < '0' || c > '9') return "vantle_token";
  }
  return "vantle_token_" + split->second;
}

// Two hex digits per byte, so a token holding ";", quotes or spaces cannot break the cookie's
// syntax: "a;b" becomes "613b62".
std::string TokenCookieValue(std::string_view token) {
  std::string out;
  out.reserve(token.size() * 2);
  for (unsigned char c : token) out += fmt::format("{:02x}", c);
  return out;
}

bool hasCookie(const httplib::Request& req, std::string_view name, std::string_view value) {
  bool found = false;
  const size_t headers = req.get_header_value_count("Cookie");
  for (size_t i = 0; i < headers; ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    std::string_view rest = header;
    while (!rest.empty()) {
      const size_t semi = rest.find(';');
      std::string_view pair = base::TrimSpace(rest.substr(0, semi));
      // The last pair has no semicolon after it, and the empty rest then ends the loop.
      rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
      const size_t eq = pair.find('=');
      if (eq == std::string_view::npos || base::TrimSpace(pair.substr(0, eq)) != name) continue;
      std::string_view v = base::TrimSpace(pair.substr(eq + 1));
      // A value may come wrapped in double quotes, which are not part of it.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      // Every cookie of that name is compared, so the time does not tell which one matched.
      found = ConstantTimeEqual(v, value) || found;
    }
  }
  return found;
}

// Goes by a dot in the last segment: /assets/app.js is a file, while /v1.2/list is not. The index
// page is excluded by name, because Guard lets static files through without a token.
bool staticFile(std::string_view path) {
  if (path.starts_with("/api/")) return false;
  size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.find('.') != std::string_view::npos && last != "index.html";
}

// One to 32 lower-case hex digits: "abc123" passes, "ABC123" does not.
bool WellFormedAgent(std::string_view value) {
  if (value.empty() || value.size() > 32) return false;
  for (char c : value) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Returns the type in lower case and drops the parameters, but refuses the whole value if one is
// malformed. "Application/JSON; charset=utf-8" is cut at the semicolon, its parameter is read
// through to the end, and "application/json" comes back.
base::Result<std::string> ParseMediaType(std::string_view value) {
  size_t semi = value.find(';');
  std::string_view type = base::TrimSpace(value.substr(0, semi));
  size_t slash = type.find('/');
  if (type.empty()) return base::Fail("mime: no media type");
  if (slash == std::string_view::npos || !isToken(type.substr(0, slash)) ||
      !isToken(type.substr(slash + 1))) {
    return base::Fail("mime: expected token after slash");
  }
  std::string_view rest = semi == std::string_view::npos ? std::string_view{} : value.substr(semi);
  // Each round begins at a semicolon and uses up one name=value pair.
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the ';'
    rest = base::TrimSpace(rest);
    if (rest.empty()) break;  // a trailing ';' is tolerated
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos || !isToken(base::TrimSpace(rest.substr(0, eq)))) {
      return base::Fail("mime: invalid media parameter");
    }
    rest = base::TrimSpace(rest.substr(eq + 1));
    if (!rest.empty() && rest.front() == '"') {
      size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        // Skips the escaped character, so an escaped quote does not end the value. A backslash at
        // the very end pushes i past the end, which the check below catches as an unclosed quote.
        if (rest[i] == '\\') ++i;
      }
      if (i >= rest.size()) return base::Fail("mime: invalid media parameter");
      rest = base::TrimSpace(rest.substr(i + 1));
    } else {
      size_t end = 0;
      while (end < rest.size() && isTokenChar(rest[end])) ++end;
      if (end == 0) return base::Fail("mime: invalid media parameter");
      rest = base::TrimSpace(rest.substr(end));
    }
    if (!rest.empty() && rest.front() != ';') return base::Fail("mime: invalid media parameter");
  }
  return base::AsciiToLower(type);
}

// True lets the request go on to its route, possibly with headers already set on res. False means
// res holds the finished answer and the caller must add nothing.
bool Guard(const httplib::Request& req, std::string_view path, const config::Config& cfg,
           httplib::Response& res) {
  // Two Host headers leave open which one names the server; HTTP/1.1 answers that with 400.
  if (req.get_header_value_count("Host") > 1) {
    writeError(res, 400, kTwoHosts);
    return false;
  }
  std::string host = req.get_header_value("Host");
  if (!allowedHost(host, cfg.Listen)) {
    writeError(res, 403, kHostRefused);
    return false;
  }

  std::string origin = req.get_header_value("Origin");
  bool app = false;
  if (!sameOrigin(origin, host)) {
    app = appOrigin(origin, cfg);
    if (!app) {
      writeError(res, 403, kCrossOrigin);
      return false;
    }
  }

  // Without a configured token this stays false, so the fetch-metadata check then applies to all
  // requests that do not come from an app origin.
  bool token_ok = !cfg.Token.empty() && validToken(req, cfg.Token);
  const bool index = !app && !cfg.Token.empty() && indexPage(req, path);

  // Catches cross-site requests that carry no Origin, such as images or links. "none" is a
  // navigation the user began, for instance by typing the address, and a client that sends no such
  // header passes.
  if (!app && !token_ok) {
    std::string site = req.get_header_value("Sec-Fetch-Site");
    if (!site.empty() && site != "same-origin" && site != "none") {
      writeError(res, 403, kCrossOrigin);
      return false;
    }
  }

  if (app) {
    res.set_header("Access-Control-Allow-Origin", origin);
    // The answer names one origin, so a cache must not reuse it for another.
    res.set_header("Vary", "Origin");
    // Scripts on another origin cannot read custom headers unless they are listed, and image
    // exports report their warnings in these two.
    res.set_header("Access-Control-Expose-Headers", "X-Vantle-Warnings, X-Vantle-Warning-Count");
    // A preflight is answered before the token check because browsers send it without the token.
    // False is returned here although nothing was refused: the 204 is the whole answer.
    if (req.method == "OPTIONS") {
      res.set_header("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization, X-Vantle-Token");
      res.set_header("Access-Control-Max-Age", "600");
      res.status = 204;
      return false;
    }
  }

  if (app || !cfg.Token.empty()) {
    // An app origin is another site's page, so it is turned away when there is no token by which
    // it could prove itself.
    if (app && cfg.Token.empty()) {
      writeError(res, 403, kAppNeedsToken);
      return false;
    }
    // The cookie stands in for the token on the index page alone. A request from another site
    // never gets this far with it: the fetch-metadata step above has refused it already, since
    // the cookie does not count as the token there.
    const std::string cookie = TokenCookieName(cfg.Listen);
    const bool cookie_ok = index && !token_ok && hasCookie(req, cookie, TokenCookieValue(cfg.Token));
    // The health path and static files are served without a token; everything else needs the
    // token, or the cookie on the index page.
    if (path != "/api/health" && !staticFile(path) && !token_ok && !cookie_ok) {
      if (!app && pageRequest(req, path)) {
        writeOpenWithToken(res, host);
      } else {
        writeError(res, 401, kBadToken);
      }
      return false;
    }
    // Reached after the token or the cookie was accepted, so each load of the index page sets the
    // cookie again. It has no expiry and therefore ends with the browser session.
    if (index) {
      res.set_header("Set-Cookie",
                     cookie + "=" + TokenCookieValue(cfg.Token) + "; Path=/; HttpOnly; SameSite=Strict");
    }
  }

  // A plain HTML form cannot send application/json, and a script on another origin needs a
  // preflight for it. A POST without a body must carry the type as well, since an empty value does
  // not parse.
  if (req.method == "POST") {
    base::Result<std::string> type = ParseMediaType(req.get_header_value("Content-Type"));
    if (!type || *type != "application/json") {
      writeError(res, 415, kNotJSON);
      return false;
    }
  }
  return true;
}

}  // namespace vantle::api
