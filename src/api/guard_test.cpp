/*
 * Tests the request guard in two ways. The first two tests start a real server with a chosen
 * config, send it raw HTTP text, so that malformed or doubled headers can be sent too, and compare
 * the status, body and headers that come back. The remaining tests call the guard's helper
 * functions directly with strings and need no server. The server tests share one token, one set of
 * routes and one builder for the expected JSON error. In the table, the server has to be running
 * before a request is written out, because its port goes into the Host, Origin and Cookie lines.
 */
#include "api/guard.h"

#include <gtest/gtest.h>

#include "api/respond.h"
#include "api/server_testing.h"
#include "json/value.h"

namespace vantle::api {
namespace {

using testing::RawRequest;
using testing::RunningServer;

// Builds the exact bytes of a JSON error answer, closing newline included, because the tests
// compare whole bodies. The message goes in unescaped, so it must hold no quote, backslash or
// control character.
std::string errorBody(std::string_view message) {
  return "{\"error\":\"" + std::string(message) + "\"}\n";
}

// It holds only letters, digits and a hyphen, so it can stand unescaped in a header line and in a
// query. The rows with a wrong token are built around it: "s3cret-tokem" has the same length and
// differs in the last byte, and "s3cret" is a bare prefix.
constexpr std::string_view kToken = "s3cret-token";

// Passed to the server under test to register its routes. The handlers do next to nothing, so a
// 200 on one of these routes means that the guard let the request through. The function has to
// return void, since a failing ASSERT_TRUE leaves it with a plain return. Only GET is registered
// for health, and GET and POST for documents, which is why the DELETE and PUT rows expect "unknown
// endpoint".
void addRoutes(Server& s) {
  ASSERT_TRUE(s.Handle("GET /api/health", [](Call& c) {
    json::Value v = json::Value::Object();
    v.Set("ok", json::Value(true));
    writeJSON(c.res, 200, v);
  }));
  ASSERT_TRUE(s.Handle("GET /api/documents", [](Call& c) { writeJSON(c.res, 200, json::Value::Object()); }));
  ASSERT_TRUE(s.Handle(
      "POST /api/documents", [](Call& c) { writeJSON(c.res, 200, json::Value::Object()); },
      kDefaultBodyLimit));
}

// One row of the table: how the daemon is configured, what is sent and what must come back. An
// empty want_headers is itself an expectation, since such a row must also come back without
// Access-Control-Allow-Origin. A wanted value of "" means that the header must read as empty, as
// in the rows where no cookie may be set.
struct GuardCase {
  const char* name;
  bool with_token;                      // the daemon runs with kToken
  std::vector<std::string> origins;     // "allowed_origins"
  const char* method;
  std::string target;
  std::string headers;                  // raw header lines; "{host}" is 127.0.0.1:<port>, "{port}" the port
  int status;
  std::string body;                     // exact body; "" skips the check
  std::vector<std::pair<std::string, std::string>> want_headers;  // lower-case names
};

std::string expand(std::string s, const std::string& host) {
  // Searches from the start again after each replacement, so a placeholder may occur more than
  // once, as in the row that sends the same Host twice. The loop ends only because host does not
  // itself contain "{host}". Both placeholders are 6 characters long, hence the 6 here and below.
  for (size_t at; (at = s.find("{host}")) != std::string::npos;) s.replace(at, 6, host);
  const std::string port = host.substr(host.rfind(':') + 1);
  for (size_t at; (at = s.find("{port}")) != std::string::npos;) s.replace(at, 6, port);
  return s;
}

// Sends one request per row through a running server. Several rows fix the order of the checks: a
// foreign Host gets 403 even with the right token in the query, and a POST without a content type
// gets 415 even on an unknown path, so the guard answers before routing does. Others fix which
// credential counts: a wrong Bearer header is final even beside a right X-Vantle-Token, while a
// lower-case "bearer" is passed over and the header is used.
TEST(GuardTest, Table) {
  const std::string bearer = "Authorization: Bearer " + std::string(kToken) + "\r\n";
  const std::string xtoken = "X-Vantle-Token: " + std::string(kToken) + "\r\n";
  const std::string q = "?token=" + std::string(kToken);
  const std::string cookieValue = TokenCookieValue(kToken);
  const std::string cookie = "Cookie: vantle_token_{port}=" + cookieValue + "\r\n";
  // The whole header value is compared, so the order of the attributes matters, and an added
  // Domain or Max-Age would fail the rows that expect this cookie.
  const std::string setCookie = "vantle_token_{port}=" + cookieValue + "; Path=/; HttpOnly; SameSite=Strict";
  const std::string hostRefused = errorBody("host not allowed; use localhost or 127.0.0.1");
  // The same answer is expected for a refused Origin header and for a refused Sec-Fetch-Site
  // value.
  const std::string crossOrigin = errorBody("cross-origin requests are not allowed");
  // Expected for API calls and for requests from an app origin, even one for "/". A page asked for
  // without an Origin header gets an HTML answer instead, so those 401 rows leave the body empty
  // and a separate test checks that page.
  const std::string badToken = errorBody("missing or invalid token");
  const std::string notJSON = errorBody("POST requires Content-Type: application/json");
  // These are expected on 401 and 403 answers to an app origin as well as on 200. Without them a
  // browser engine would hide the answer from the page's script, which could then not read the
  // error.
  const std::vector<std::pair<std::string, std::string>> cors = {
      {"access-control-allow-origin", "vantle-app://localhost"},
      {"vary", "Origin"},
      {"access-control-expose-headers", "X-Vantle-Warnings, X-Vantle-Warning-Count"}};
  // Works on a copy, because the rows for ordinary app requests still need the shorter list.
  auto preflight = cors;
  preflight.insert(preflight.end(),
                   {{"access-control-allow-methods", "GET, POST, PATCH, DELETE, OPTIONS"},
                    {"access-control-allow-headers", "Content-Type, Authorization, X-Vantle-Token"},
                    {"access-control-max-age", "600"}});

  const GuardCase cases[] = {
      // Host.
      {"foreign host", false, {}, "GET", "/api/health", "Host: example.test:9373\r\n", 403, hostRefused, {}},
      {"upper-case localhost", false, {}, "GET", "/api/health", "Host: LOCALHOST:{port}\r\n", 200, "", {}},
      {"name under .localhost", false, {}, "GET", "/api/health", "Host: app.localhost\r\n", 200, "", {}},
      {"IPv6 loopback", false, {}, "GET", "/api/health", "Host: [::1]:{port}\r\n", 200, "", {}},
      {"loopback on another port", false, {}, "GET", "/api/health", "Host: 127.0.0.1:9\r\n", 403, hostRefused, {}},
      {"loopback with a user part", true, {}, "GET", "/api/documents" + q, "Host: 127.0.0.1:{port}@evil.example\r\n",
       403, hostRefused, {}},
      {"loopback with a path", true, {}, "GET", "/api/documents" + q, "Host: 127.0.0.1:{port}/evil.example\r\n", 403,
       hostRefused, {}},
      {"port out of range", false, {}, "GET", "/api/health", "Host: 127.0.0.1:99999\r\n", 403, hostRefused, {}},
      {"two Host headers", true, {}, "GET", "/api/documents" + q,
       "Host: 127.0.0.1:{port}\r\nHost: evil.example\r\n", 400, errorBody("more than one Host header"), {}},
      {"the same Host twice", false, {}, "GET", "/api/health", "Host: {host}\r\nHost: {host}\r\n", 400, "", {}},
      {"other loopback address", false, {}, "GET", "/api/health", "Host: 127.0.0.2\r\n", 200, "", {}},
      {"foreign host before a valid token", true, {}, "GET", "/api/documents" + q, "Host: example.test\r\n", 403, hostRefused, {}},
      // Origin.
      {"foreign origin", false, {}, "GET", "/api/health", "Origin: http://evil.test\r\n", 403, crossOrigin, {}},
      {"same origin", false, {}, "GET", "/api/documents", "Origin: http://{host}\r\n", 200, "", {}},
      {"same host under another name", false, {}, "GET", "/api/documents",
       "Origin: http://localhost:{port}\r\nHost: {host}\r\n", 403, crossOrigin, {}},
      // Fetch metadata without a token.
      {"cross-site fetch", false, {}, "GET", "/api/documents", "Sec-Fetch-Site: cross-site\r\n", 403, crossOrigin, {}},
      {"same-site fetch", false, {}, "GET", "/api/documents", "Sec-Fetch-Site: same-site\r\n", 403, crossOrigin, {}},
      {"typed address", false, {}, "GET", "/api/documents", "Sec-Fetch-Site: none\r\n", 200, "", {}},
      {"same-origin fetch", false, {}, "GET", "/api/documents", "Sec-Fetch-Site: same-origin\r\n", 200, "", {}},
      {"cross-site fetch with the token", true, {}, "GET", "/api/documents", bearer + "Sec-Fetch-Site: cross-site\r\n", 200, "", {}},
      // Token.
      {"no token", true, {}, "GET", "/api/documents", "", 401, badToken, {}},
      {"bearer token", true, {}, "GET", "/api/documents", bearer, 200, "", {}},
      {"header token", true, {}, "GET", "/api/documents", xtoken, 200, "", {}},
      {"query token", true, {}, "GET", "/api/documents" + q, "", 200, "", {}},
      {"wrong header token", true, {}, "GET", "/api/documents", "X-Vantle-Token: s3cret-tokem\r\n", 401, badToken, {}},
      {"token prefix only", true, {}, "GET", "/api/documents", "X-Vantle-Token: s3cret\r\n", 401, badToken, {}},
      {"lower-case scheme falls back to the header", true, {}, "GET", "/api/documents",
       "Authorization: bearer nope\r\n" + xtoken, 200, "", {}},
      {"wrong bearer beats a right header", true, {}, "GET", "/api/documents",
       "Authorization: Bearer nope\r\n" + xtoken, 401, badToken, {}},
      {"health needs no token", true, {}, "GET", "/api/health", "", 200, "", {}},
      {"health by any method needs no token", true, {}, "DELETE", "/api/health", "", 404,
       errorBody("unknown endpoint DELETE /api/health"), {}},
      {"static file needs no token", true, {}, "GET", "/assets/app-1a2b3c.js", "", 200, "", {}},
      // Pages a browser opens without the token answer 401 with a page of their own
      // (PageWithoutTheTokenSaysHowToOpenVantle).
      {"index needs the token", true, {}, "GET", "/", "", 401, "", {}},
      {"index by name needs the token", true, {}, "GET", "/index.html", "", 401, "", {}},
      {"client route needs the token", true, {}, "GET", "/project/0123456789ab", "", 401, "", {}},
      {"index with the query token", true, {}, "GET", "/" + q, "", 200, "", {{"set-cookie", setCookie}}},
      {"index with the bearer token", true, {}, "GET", "/index.html", bearer, 200, "", {{"set-cookie", setCookie}}},
      {"API call with the token sets no cookie", true, {}, "GET", "/api/documents", bearer, 200, "", {{"set-cookie", ""}}},
      {"no cookie without a token configured", false, {}, "GET", "/", "", 200, "", {{"set-cookie", ""}}},
      // The token cookie: the index page only, from this origin only, this daemon's port only.
      {"index with the cookie", true, {}, "GET", "/", cookie, 200, "", {{"set-cookie", setCookie}}},
      {"index by name with the cookie", true, {}, "GET", "/index.html", cookie, 200, "", {}},
      {"HEAD of the index with the cookie", true, {}, "HEAD", "/", cookie, 200, "", {}},
      {"typed address with the cookie", true, {}, "GET", "/", cookie + "Sec-Fetch-Site: none\r\n", 200, "", {}},
      {"cookie among others", true, {}, "GET", "/",
       "Cookie: theme=dark; vantle_token_{port}=" + cookieValue + "; x=\"1\"\r\n", 200, "", {}},
      {"API call with the cookie", true, {}, "GET", "/api/documents", cookie, 401, badToken, {}},
      {"POST with the cookie", true, {}, "POST", "/api/documents", cookie + "Content-Type: application/json\r\nContent-Length: 2\r\n",
       401, badToken, {}},
      {"client route with the cookie", true, {}, "GET", "/project/0123456789ab", cookie, 401, "", {}},
      {"cookie from another site", true, {}, "GET", "/", cookie + "Sec-Fetch-Site: same-site\r\n", 403, crossOrigin, {}},
      {"cookie of another port", true, {}, "GET", "/", "Cookie: vantle_token_1=" + cookieValue + "\r\n", 401, "", {}},
      {"the token itself in the cookie", true, {}, "GET", "/", "Cookie: vantle_token_{port}=" + std::string(kToken) + "\r\n", 401, "", {}},
      {"wrong cookie", true, {}, "GET", "/", "Cookie: vantle_token_{port}=" + TokenCookieValue("s3cret-tokem") + "\r\n", 401, "", {}},
      {"cookie from an app origin", true, {}, "GET", "/", "Origin: vantle-app://localhost\r\n" + cookie, 401, badToken, cors},
      // App origins.
      {"app preflight", true, {}, "OPTIONS", "/api/documents", "Origin: vantle-app://localhost\r\n", 204, "", preflight},
      {"app preflight without a daemon token", false, {}, "OPTIONS", "/api/documents",
       "Origin: vantle-app://localhost\r\n", 204, "", preflight},
      {"app request with the token", true, {}, "GET", "/api/documents", "Origin: vantle-app://localhost\r\n" + bearer, 200, "", cors},
      {"app request without the token", true, {}, "GET", "/api/documents", "Origin: vantle-app://localhost\r\n", 401, badToken, cors},
      {"app request while the daemon has no token", false, {}, "GET", "/api/documents",
       "Origin: vantle-app://localhost\r\n", 403, errorBody("app origins require the daemon to run with VANTLE_TOKEN"), cors},
      {"app origin over http", true, {}, "GET", "/api/health", "Origin: http://vantle-app.localhost\r\n", 200, "",
       {{"access-control-allow-origin", "http://vantle-app.localhost"}}},
      {"configured origins replace the defaults", true, {"https://desk.test"}, "GET", "/api/health",
       "Origin: vantle-app://localhost\r\n", 403, crossOrigin, {}},
      {"configured origin", true, {"https://desk.test"}, "OPTIONS", "/api/health",
       "Origin: https://desk.test\r\n", 204, "", {{"access-control-allow-origin", "https://desk.test"}}},
      {"preflight from no app origin is routed", false, {}, "OPTIONS", "/api/documents", "", 404,
       errorBody("unknown endpoint OPTIONS /api/documents"), {}},
      {"preflight outside the API is routed", false, {}, "OPTIONS", "/x", "", 405, errorBody("method not allowed"), {}},
      // Content type.
      {"POST without a content type", false, {}, "POST", "/api/documents", "Content-Length: 2\r\n", 415, notJSON, {}},
      {"POST with text", false, {}, "POST", "/api/documents", "Content-Type: text/plain\r\nContent-Length: 2\r\n", 415, notJSON, {}},
      {"POST with a broken parameter", false, {}, "POST", "/api/documents",
       "Content-Type: application/json; charset\r\nContent-Length: 2\r\n", 415, notJSON, {}},
      {"POST with JSON in capitals and a charset", false, {}, "POST", "/api/documents",
       "Content-Type: Application/JSON; charset=UTF-8\r\nContent-Length: 2\r\n", 200, "{}\n", {}},
      {"POST to an unknown path without a content type", false, {}, "POST", "/api/nowhere", "Content-Length: 0\r\n", 415, notJSON, {}},
      {"POST with JSON outside the API", false, {}, "POST", "/elsewhere",
       "Content-Type: application/json\r\nContent-Length: 2\r\n", 405, errorBody("method not allowed"), {}},
      {"PUT to a known path", false, {}, "PUT", "/api/documents", "Content-Length: 0\r\n", 404,
       errorBody("unknown endpoint PUT /api/documents"), {}},
  };

  // Every row gets a server of its own, because the token and the allowed origins belong to the
  // config the server is built with. The checks are EXPECT, not ASSERT, so one failing row does
  // not hide the ones after it.
  for (const GuardCase& c : cases) {
    config::Config cfg;
    if (c.with_token) cfg.Token = std::string(kToken);
    cfg.AllowedOrigins = c.origins;
    ServerOptions opts;
    opts.threads = 4;
    RunningServer srv(cfg, addRoutes, opts);
    // The bytes sent have to agree with the length the row declares: "{}" goes with
    // "Content-Length: 2", and nothing goes with 0. A new row should keep to these two lengths,
    // since any other is not matched by a body here. The method is compared with a std::string
    // because comparing two char pointers would compare addresses, not text.
    std::string body = c.method == std::string("POST") || c.method == std::string("PUT")
                           ? (c.headers.find("Content-Length: 2") != std::string::npos ? "{}" : "")
                           : "";
    testing::RawAnswer a =
        RawRequest(srv.port(), c.method, c.target, expand(c.headers, srv.host()), body);
    EXPECT_EQ(a.status, c.status) << c.name << "\n" << a.body;
    if (!c.body.empty()) {
      EXPECT_EQ(a.body, c.body) << c.name;
    }
    // The wanted value is expanded too, since the cookie's name contains the port of this row's
    // server.
    for (const auto& [k, v] : c.want_headers) EXPECT_EQ(a.Header(k), expand(v, srv.host())) << c.name << ": " << k;
    // A row that lists no headers also proves that no cross-origin permission was given, for
    // example to a foreign origin refused with 403. Rows that list other headers, such as
    // Set-Cookie, are not checked for this.
    if (c.want_headers.empty() && c.status != 204) {
      EXPECT_EQ(a.Header("access-control-allow-origin"), "") << c.name;
    }
    // The request in such a row does not carry the token, so finding it in the body would mean
    // that the server had written its own secret into the page.
    if (c.status == 401 && c.target.find(".html") != std::string::npos) {
      EXPECT_EQ(a.body.find(kToken), std::string::npos) << c.name;
    }
  }
}

// Reaches the 401 page in several ways: no token at all, and a wrong one in the query, the cookie
// or the Authorization header. The page must be the same kind of answer each time.
TEST(GuardTest, PageWithoutTheTokenSaysHowToOpenVantle) {
  // A browser that opens the daemon's page without the token (a reload after the browser was
  // closed, a link passed on) gets a page telling how to open Vantle, never the API's JSON.
  config::Config cfg;
  cfg.Token = std::string(kToken);
  RunningServer srv(cfg, addRoutes);
  // The address the page has to show stops after "token=", leaving the reader to add the token. It
  // is the root address even when a client route such as "/project/0123456789ab?page=p1" was asked
  // for.
  const std::string address = "http://" + srv.host() + "/?token=";
  // Pairs of a target and raw header lines. They are not passed through expand, so the cookie row
  // writes the port itself.
  const std::string cases[][2] = {
      {"/", ""},
      {"/index.html", ""},
      {"/project/0123456789ab?page=p1", ""},
      {"/?token=wrong", ""},
      {"/", "Cookie: vantle_token_" + std::to_string(srv.port()) + "=wrong\r\n"},
      {"/", "Authorization: Bearer wrong\r\n"},
  };
  for (const auto& [target, headers] : cases) {
    testing::RawAnswer a = RawRequest(srv.port(), "GET", target, headers);
    SCOPED_TRACE(target + " " + headers);
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.Header("content-type"), "text/html; charset=utf-8");
    // The same address can answer 200 later, once the browser holds the cookie, so a stored copy
    // of the refusal must not be shown in its place.
    EXPECT_EQ(a.Header("cache-control"), "no-store");
    // The cookie alone opens the index page, so setting it on a refusal would let in a browser
    // that never had the token.
    EXPECT_EQ(a.Header("set-cookie"), "");
    EXPECT_NE(a.body.find("<h1>Open Vantle with its access token</h1>"), std::string::npos) << a.body;
    EXPECT_NE(a.body.find("<code>" + address + "</code>"), std::string::npos) << a.body;
    EXPECT_NE(a.body.find("VANTLE_TOKEN"), std::string::npos);
    EXPECT_EQ(a.body.find(kToken), std::string::npos);
    EXPECT_EQ(a.body.find("missing or invalid token"), std::string::npos);
  }
  // The API keeps its JSON error; HEAD gets the same answer without a body.
  EXPECT_EQ(RawRequest(srv.port(), "GET", "/api/documents").body, errorBody("missing or invalid token"));
  testing::RawAnswer head = RawRequest(srv.port(), "HEAD", "/");
  EXPECT_EQ(head.status, 401);
  EXPECT_EQ(head.body, "");
}

// The name takes the port from a bracketed IPv6 address as well, where the first colon is not the
// one before the port, and an empty address gives the bare name without a suffix. The value has
// two lower-case digits per byte, so the 11 bytes below give 22 digits, beginning with 61 for "a".
// Bytes above 0x7f must be handled as unsigned: \xc3 has to give "c3", not a sign-extended number.
TEST(GuardTest, TokenCookieNameAndValue) {
  EXPECT_EQ(TokenCookieName("127.0.0.1:9373"), "vantle_token_9373");
  EXPECT_EQ(TokenCookieName("[::1]:41234"), "vantle_token_41234");
  EXPECT_EQ(TokenCookieName(""), "vantle_token");
  // Blanks, separators, "%" and bytes outside ASCII cannot stand in a cookie value as they are.
  EXPECT_EQ(TokenCookieValue("a&=1 ;,\"%\xc3\xa9"), "61263d31203b2c2225c3a9");
  EXPECT_EQ(TokenCookieValue(""), "");
}

TEST(GuardTest, UnspecifiedListenHostIsNoHostName) {
  // Bound to every interface, the daemon still refuses "0.0.0.0" as a Host; a named listen
  // host is accepted by that name.
  struct Case {
    const char* host;
    const char* listen;
    bool ok;
  };
  const Case cases[] = {
      {"0.0.0.0:9373", "0.0.0.0:9373", false},
      {"[::]:9373", "[::]:9373", false},
      {"devbox:9373", "devbox:9373", true},
      {"DEVBOX", "devbox:9373", true},
      {"192.168.1.5:9373", "192.168.1.5:9373", true},
      {"192.168.1.6:9373", "192.168.1.5:9373", false},
      {"example.test", "garbage", false},
      {"", "127.0.0.1:9373", false},
      {"[::ffff:127.0.0.1]:9373", "127.0.0.1:9373", true},
      {"[::ffff:127.0.0.1]:80", "127.0.0.1:9373", false},
      {"localhost.evil.test", "127.0.0.1:9373", false},
  };
  for (const Case& c : cases) EXPECT_EQ(allowedHost(c.host, c.listen), c.ok) << c.host << " / " << c.listen;
}

TEST(GuardTest, HostMustBeWellFormedWithTheBoundPort) {
  struct Case {
    const char* host;
    bool ok;
  };
  const Case cases[] = {
      {"127.0.0.1:9373", true},
      {"127.0.0.1", true},
      {"localhost", true},
      {"[::1]", true},
      {"[::1]:9373", true},
      {"127.0.0.1:09373", true},
      {"127.0.0.1:9374", false},
      {"127.0.0.1:9373@evil.com", false},
      {"127.0.0.1:9373/evil.com", false},
      {"127.0.0.1:99999", false},
      {"127.0.0.1:", false},
      {"127.0.0.1:0", false},
      {"127.0.0.1:9373:9373", false},
      {"127.0.0.1 ", false},
      {"evil.com@127.0.0.1:9373", false},
      {"127.0.0.1%2f:9373", false},
      {"[::1]x:9373", false},
      {"[127.0.0.1]:9373", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(allowedHost(c.host, "127.0.0.1:9373"), c.ok) << c.host;
  }
  // Before the port is known, any well-formed one will do.
  EXPECT_TRUE(allowedHost("127.0.0.1:9374", ""));
  // An unknown listen address lifts the comparison of ports, not the check of the syntax.
  EXPECT_FALSE(allowedHost("127.0.0.1:9374@evil.com", ""));
}

// Checks the small yes-or-no helpers at their limits, such as 32 digits against 33 for the agent
// value.
TEST(GuardTest, SmallPredicates) {
  EXPECT_TRUE(WellFormedAgent("0123456789abcdef"));
  EXPECT_TRUE(WellFormedAgent(std::string(32, 'a')));
  EXPECT_FALSE(WellFormedAgent(std::string(33, 'a')));
  EXPECT_FALSE(WellFormedAgent(""));
  EXPECT_FALSE(WellFormedAgent("abcD"));
  EXPECT_FALSE(WellFormedAgent("abc\xc3\xa9"));

  struct Static {
    const char* path;
    bool ok;
  };
  // "/a.b/c" has its dot in a directory, and only the last element counts. "/api/x.json" has an
  // extension but lies under "/api/", so it still needs the token. The type is repeated on each
  // element because a range-for cannot deduce the list's type from bare nested braces.
  for (Static c : {Static{"/assets/app.js", true}, Static{"/logo.png", true},
                   Static{"/index.html", false}, Static{"/", false}, Static{"/api/x.json", false},
                   Static{"/project/0123456789ab", false}, Static{"/a.b/c", false}}) {
    EXPECT_EQ(staticFile(c.path), c.ok) << c.path;
  }

  EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
  // A common prefix is not enough: the lengths must match too, or "s3cret" would pass for the
  // whole token.
  EXPECT_FALSE(ConstantTimeEqual("abc", "abcd"));
  EXPECT_FALSE(ConstantTimeEqual("", "a"));
}

TEST(GuardTest, MediaTypes) {
  struct Case {
    const char* in;
    const char* want;  // nullptr: an error
  };
  // A lone ";" at the end is accepted, but a parameter that is begun must have both a name and
  // "=", so "; charset" and "; =x" are errors. The value may be quoted and blanks may stand before
  // the ";". A blank inside the type is an error, as is a type without a subtype.
  const Case cases[] = {
      {"application/json", "application/json"},
      {"Application/JSON; charset=UTF-8", "application/json"},
      {"application/json ; charset=\"utf-8\"", "application/json"},
      {"text/plain;", "text/plain"},
      {"", nullptr},
      {"application", nullptr},
      {"application/json; charset", nullptr},
      {"application/json; =x", nullptr},
      {"appli cation/json", nullptr},
  };
  for (const Case& c : cases) {
    auto got = ParseMediaType(c.in);
    if (c.want) {
      // This has to be an ASSERT: the next line reads the value, which is there only on success. A
      // failure here ends the test, so the cases after it are not tried.
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*got, c.want) << c.in;
    } else {
      EXPECT_FALSE(got.has_value()) << c.in;
    }
  }
}

// The brackets are removed from the host, and the port stays text with no check of its range, so
// ":0" gives an empty host and "0". An IPv6 address without brackets is refused because its colons
// are ambiguous: splitting "::1" at the last one would give host ":" and port "1".
TEST(GuardTest, SplitHostPortFollowsGo) {
  EXPECT_EQ(SplitHostPort("[::1]:80").value(), (std::pair<std::string, std::string>{"::1", "80"}));
  EXPECT_EQ(SplitHostPort("localhost:9373").value(),
            (std::pair<std::string, std::string>{"localhost", "9373"}));
  EXPECT_EQ(SplitHostPort(":0").value(), (std::pair<std::string, std::string>{"", "0"}));
  EXPECT_FALSE(SplitHostPort("::1").has_value());
  EXPECT_FALSE(SplitHostPort("localhost").has_value());
  EXPECT_FALSE(SplitHostPort("[::1]").has_value());
}

}  // namespace
}  // namespace vantle::api
