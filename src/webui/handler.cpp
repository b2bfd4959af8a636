#include "webui/handler.h"

#include <fmt/format.h>

#include "fsx/path.h"
#include "json/write.h"
#include "webui/content_type.h"

namespace vantle::webui::dist {
const embed::Tree& Files();
}

namespace vantle::webui {
namespace {

// Shown when the program was built without the web client.
constexpr std::string_view kNotBuiltPage =
    "<!doctype html>\n"
    "<html lang=\"en\">\n"
    "<head><meta charset=\"utf-8\"><title>Vantle</title></head>\n"
    "<body>\n"
    "<h1>Vantle daemon is running</h1>\n"
    "<p>The web client was not built into this program. Build <code>vantle-daemon</code> with "
    "<code>make build</code>, which builds the client from the <code>web</code> folder (Node "
    "20.19 or newer) and compiles it in. The HTTP API under <code>/api/</code> works without "
    "it.</p>\n"
    "</body>\n"
    "</html>\n";

constexpr std::string_view kYear = "public, max-age=31536000, immutable";

bool hasExtension(std::string_view name) {
  size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  return last.find('.') != std::string_view::npos;
}

// Bytes that may not stand bare in a header value are sent percent-escaped.
std::string headerSafe(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7f) {
      out += fmt::format("%{:02X}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string rawQuery(const httplib::Request& req) {
  size_t q = req.target.find('?');
  return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

}  // namespace

const embed::Tree& Dist() { return dist::Files(); }

std::string RouteLocation(std::string_view route, std::string_view query) {
  // The browser never sends the fragment, so a token left after "#" would not reach the server
  // when the index page is asked for: it goes into the page's own query instead.
  std::string_view token;
  bool found = false;
  std::string rest;
  size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    size_t amp = query.find('&', start);
    std::string_view part =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    std::string_view key = part.substr(0, part.find('='));
    if (key == "token") {
      if (!found) {
        size_t eq = part.find('=');
        token = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
        found = true;
      }
    } else if (!part.empty()) {
      if (!rest.empty()) rest += '&';
      rest += part;
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  if (!found) {
    std::string location = "/#/" + std::string(route);
    if (!query.empty()) location += "?" + std::string(query);
    return location;
  }
  std::string location = "/?token=" + std::string(token) + "#/" + std::string(route);
  if (!rest.empty()) location += "?" + rest;
  return location;
}

std::string ConnectionScript(std::string_view token) {
  std::string out = "<script>window.__VANTLE__={\"token\":";
  json::AppendString(out, token);
  out += "}</script>";
  return out;
}

Handler::Handler(const embed::Tree& tree, TokenFunc token)
    : tree_(&tree), token_(std::move(token)) {}

void Handler::serveIndex(httplib::Response& res) const {
  res.set_header("Cache-Control", "no-store");
  // The page is opened with the token in its address; no request it makes may pass that
  // address on.
  res.set_header("Referrer-Policy", "no-referrer");
  constexpr const char* kHtml = "text/html; charset=utf-8";
  std::optional<std::string_view> page = tree_->Read("index.html");
  if (!page) {
    res.status = 200;
    res.set_content(std::string(kNotBuiltPage), kHtml);
    return;
  }
  std::string body(*page);
  size_t head = body.find("</head>");
  if (head != std::string::npos) body.insert(head, ConnectionScript(token_ ? token_() : ""));
  res.status = 200;
  res.set_content(std::move(body), kHtml);
}

void Handler::Serve(const httplib::Request& req, std::string_view path,
                    httplib::Response& res) const {
  std::string name = fsx::Clean("/" + std::string(path)).substr(1);
  if (name.empty() || name == "index.html") {
    serveIndex(res);
    return;
  }
  std::optional<std::string_view> data = tree_->Read(name);
  if (!data) {
    if (hasExtension(name)) {
      res.status = 404;
      res.set_content("404 page not found\n", "text/plain; charset=utf-8");
      return;
    }
    // A route of the client's hash router, typed or bookmarked as a plain path.
    res.status = 302;
    res.set_header("Location", headerSafe(RouteLocation(name, rawQuery(req))));
    return;
  }
  if (name.starts_with("assets/")) res.set_header("Cache-Control", std::string(kYear));
  // The status is left for the server to pick, so that a Range request gets its 206.
  res.set_content(std::string(*data), ContentType(name, *data));
}

}  // namespace vantle::webui
