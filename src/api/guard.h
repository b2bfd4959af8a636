// The request guard: every request passes it before routing. It keeps the API to local callers
// (host check), to pages of this daemon or of the desktop program (origin and fetch metadata),
// to holders of the token when one is set, and to JSON bodies for POST; it also gives the
// desktop program's app origins their cross-origin headers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <httplib.h>

#include "base/error.h"
#include "config/config.h"

namespace vantle::api {

// The origins of the desktop program's web view, accepted when "allowed_origins" is empty.
inline constexpr std::string_view DefaultAppOrigins[] = {
    "vantle-app://localhost",
    "http://vantle-app.localhost",
    "https://vantle-app.localhost",
};

// Runs the guard on one request whose URL path (decoded, already clean) is path. True lets
// the request through (CORS headers may have been set on res); false means res holds the
// answer (an error, or 204 for a preflight).
bool Guard(const httplib::Request& req, std::string_view path, const config::Config& cfg,
           httplib::Response& res);

// True when the Host header value is well-formed (a name, an IPv4 address or a bracketed IPv6
// address, then nothing or ":" and a port of 1 to 65535), its port, when given, is the port of
// the listen address (when that is known), and it names this machine: localhost or a name
// under .localhost, a loopback address, or the host of the listen address unless that is
// unspecified.
bool allowedHost(std::string_view host, std::string_view listen);

// True when the request carries token (non-empty): a "Bearer " Authorization header, else
// X-Vantle-Token, else the query parameter "token". Compared in constant time.
bool validToken(const httplib::Request& req, std::string_view token);

// The web client takes the token out of its address once the page has it, so that the address
// bar, the history and bookmarks never hold it. A reload, a bookmark or a new tab still finds the
// token in this cookie, which the guard sets when the index page is asked for with the token and
// accepts for the index page only (GET or HEAD of "/" or "/index.html" from this origin, never an
// API call). It is HttpOnly and SameSite=Strict, has no Domain, and lasts as long as the
// browser's session. Cookies ignore the port, so the name carries the listen address's port:
// two daemons on one machine keep a cookie each.
std::string TokenCookieName(std::string_view listen);

// The cookie's value for token: its bytes in hexadecimal, since a token may hold characters that
// a cookie value cannot (blanks, ";", ",", quotes), and the HTTP server percent-decodes header
// values, which would undo any percent-encoding before the guard sees it.
std::string TokenCookieValue(std::string_view token);

// True when one of the request's cookies named name holds value (compared in constant time).
bool hasCookie(const httplib::Request& req, std::string_view name, std::string_view value);

// Equal length and bytes, in a time that does not depend on where the first difference lies.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// True for paths of the web client's files, which need no token: outside "/api/", with an
// extension in the last element, and not "index.html".
bool staticFile(std::string_view path);

// True for an X-Vantle-Agent value of 1 to 32 lower-case hexadecimal digits.
bool WellFormedAgent(std::string_view value);

// Go's net.SplitHostPort: "[::1]:80" → {"::1", "80"}; errors for a missing port or too many
// colons.
base::Result<std::pair<std::string, std::string>> SplitHostPort(std::string_view hostport);

// The media type of a Content-Type value, type and subtype lower-cased, parameters checked and
// dropped. Errors for an empty or malformed value.
base::Result<std::string> ParseMediaType(std::string_view value);

}  // namespace vantle::api
