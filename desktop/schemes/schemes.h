// The window's two URI schemes. "vantle-app" serves the web client's built-in files under the
// origin "vantle-app://localhost" (the daemon accepts that origin). "vantle-ipc" is the command
// channel: the page POSTs a call to vantle-ipc://localhost/<name> and gets the command's answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/commands/call.h"
#include "platform/embed/embed.h"

namespace vantle::desktop::schemes {

inline constexpr std::string_view kAppScheme = "vantle-app";
inline constexpr std::string_view kAppOrigin = "vantle-app://localhost";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kStartPage = "vantle-app://localhost/index.html";
inline constexpr std::string_view kIpcScheme = "vantle-ipc";
inline constexpr std::string_view kIpcOrigin = "vantle-ipc://localhost";

using Headers = std::vector<std::pair<std::string, std::string>>;

// One answer of a scheme handler. body views either the built-in files (alive for the whole
// program) or owned.
struct Answer {
  int status = 200;
  std::string content_type;
  std::string owned;
  std::string_view body;
  Headers headers;
};

// The window's content security policy: everything from the app's own origin; images also from
// data:, blob: and plain HTTP on any port of 127.0.0.1; inline styles and the web-font
// stylesheet origin; fonts also from data: and the web-font file origin; connections to the
// command channel and to plain HTTP on 127.0.0.1.
std::string ContentSecurityPolicy(std::string_view fonts_css_origin,
                                  std::string_view fonts_files_origin);
// With the daemon's default web-font origins.
std::string ContentSecurityPolicy();

// The answer for vantle-app://<host><path> (path as in the URI, percent-encoded, with its
// leading "/"). "/" is the index page. Unknown files, another host and unclean paths are 404.
// Every answer carries the policy as a Content-Security-Policy header.
Answer ServeAppFile(const embed::Tree& files, std::string_view host, std::string_view path,
                    std::string_view policy);

// Whether a frame of the window may navigate to uri: only the app's own pages and the empty and
// inline documents of frames. Every other navigation (another site, the daemon's own pages) is
// refused, so the connection script and the command channel stay with the app.
bool AllowedNavigation(std::string_view uri);

// A request on the command channel, as the window's handler reads it.
struct IpcRequest {
  std::string method;
  Headers headers;             // names in lower case
  bool from_window = false;    // made by the window's own web view
  std::string path;            // as in the URI, with its leading "/"
  std::string body;
};

// A call to a command, or to a toolkit facility (a name holding ":"), or the answer that ends
// the request without a call (refusal, preflight, unreadable request).
struct Facility {
  std::string name;
  commands::Call call;
};
// One part of a large raw body (see uploads.h), still to be read from the request.
struct Part {
  std::string upload;
  uint64_t size = 0;    // of the whole upload
  uint64_t offset = 0;  // of this part in it
};
using IpcRoute = std::variant<commands::Call, Facility, Part, Answer>;

// Checks and reads a request: only POST from the app origin in the window's own web view gets
// through; anything else is 403 before any command sees it. A CORS preflight from the app origin
// is answered 204. "application/json" bodies are the named arguments (an empty body is none),
// "application/octet-stream" bodies are raw bodies with the request's headers; other media
// types are 415. A raw body posted to the part path is a Part when its headers name an upload,
// its size and the part's offset (else 400).
IpcRoute RouteIpc(const IpcRequest& req);

// 200 with the result as JSON, or 400 with the error text as a JSON string.
Answer IpcAnswer(const commands::Outcome& outcome);

// The headers every command channel answer carries so the app origin may read it.
Headers IpcCorsHeaders();

}  // namespace vantle::desktop::schemes
