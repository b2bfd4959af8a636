/*
 * Requests on the command channel are sorted here into calls, facility calls, upload parts or
 * immediate answers, and command outcomes are turned into HTTP-style answers. RouteIpc goes from
 * cheap refusals to parsing: sender and origin, preflight, method, path, then body by media type.
 * It runs no command itself; the caller acts on the returned variant and can pass the outcome to
 * IpcAnswer. Answers built here carry the CORS headers, refusals included.
 */
#include <fmt/format.h>

#include "base/percent.h"
#include "base/strings.h"
#include "desktop/schemes/schemes.h"
#include "desktop/schemes/uploads.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::desktop::schemes {
namespace {

// Names are compared exactly, so callers pass lower case, and the first match wins. The result
// views into h and must not outlive it.
std::optional<std::string_view> header(const Headers& h, std::string_view name) {
  for (const auto& [k, v] : h) {
    if (k == name) return v;
  }
  return std::nullopt;
}

Answer textAnswer(int status, std::string text) {
  Answer a;
  a.status = status;
  a.content_type = "text/plain; charset=utf-8";
  // The text is stored in owned and body stays empty, so whoever sends the answer has to look at
  // both.
  a.owned = std::move(text);
  a.headers = IpcCorsHeaders();
  return a;
}

// The media type of a Content-Type value: before any ";", trimmed, lower case.
std::string mediaType(std::string_view v) {
  size_t semi = v.find(';');
  // Without a ";" the position is npos and substr keeps the whole value.
  return base::AsciiToLower(base::TrimSpace(v.substr(0, semi)));
}

}  // namespace

Headers IpcCorsHeaders() {
  return {{"Access-Control-Allow-Origin", std::string(kAppOrigin)}, {"Vary", "Origin"}};
}

IpcRoute RouteIpc(const IpcRequest& req) {
  std::string_view origin = header(req.headers, "origin").value_or("");
  // Refused before anything reads the request: another web view, another origin (a page that
  // somehow left the app, or none at all), another method.
  if (!req.from_window || origin != kAppOrigin) return textAnswer(403, "forbidden\n");
  // A preflight is answered before the path is looked at, so it succeeds for unknown command names
  // too.
  if (req.method == "OPTIONS" && header(req.headers, "access-control-request-method") == "POST") {
    Answer a = textAnswer(204, "");
    a.headers.emplace_back("Access-Control-Allow-Methods", "POST");
    a.headers.emplace_back("Access-Control-Allow-Headers",
                           "Content-Type, X-File-Name, X-Kind, X-Vantle-Upload, X-Vantle-Size, "
                           "X-Vantle-Offset, X-Vantle-Parts");
    a.headers.emplace_back("Access-Control-Max-Age", "600");
    return a;
  }
  if (req.method != "POST") return textAnswer(403, "forbidden\n");

  if (!req.path.starts_with('/')) return textAnswer(404, "not found\n");
  // The raw path is compared, before percent-decoding, so an encoded spelling of it is not taken
  // as a part.
  if (req.path == kPartPath) {
    std::string_view upload = header(req.headers, kUploadHeader).value_or("");
    auto size = HeaderNumber(header(req.headers, kSizeHeader).value_or(""));
    auto offset = HeaderNumber(header(req.headers, kOffsetHeader).value_or(""));
    if (mediaType(header(req.headers, "content-type").value_or("")) != "application/octet-stream" ||
        !ValidUploadID(upload) || !size || !offset) {
      return textAnswer(400, "bad part\n");
    }
    return Part{std::string(upload), *size, *offset};
  }
  auto name = base::PathUnescape(std::string_view(req.path).substr(1));
  // The check follows decoding, so a name with "%2F" in it is refused like one with a plain slash.
  if (!name || name->empty() || name->find('/') != std::string::npos) {
    return textAnswer(404, "not found\n");
  }

  commands::Call call;
  call.name = *name;
  std::string media = mediaType(header(req.headers, "content-type").value_or(""));
  if (media == "application/json") {
    if (base::TrimSpace(req.body).empty()) {
      call.payload = json::Value::Object();
    } else {
      auto args = json::Parse(req.body);
      // A parse error goes out as a JSON string with status 400, the same form as a failed
      // command.
      if (!args) return IpcAnswer(std::unexpected(args.error().Text()));
      call.payload = *args;
    }
  } else if (media == "application/octet-stream") {
    call.payload = commands::RawBody{req.body, req.headers};
  } else {
    return textAnswer(415, "unsupported media type\n");
  }
  // Braced initialisers are evaluated left to right, so the name is copied before call is moved
  // from. "/window%3Aclose" arrives here as "window:close".
  if (call.name.find(':') != std::string::npos) return Facility{call.name, std::move(call)};
  return call;
}

Answer IpcAnswer(const commands::Outcome& outcome) {
  Answer a;
  a.content_type = "application/json";
  a.headers = IpcCorsHeaders();
  if (outcome) {
    a.status = 200;
    auto text = json::Write(*outcome);
    if (!text) {
      a.status = 400;
      std::string msg = "the result cannot be sent: " + text.error().Text();
      // If even the message cannot be written, the body is still valid JSON: a pair of quotes.
      a.owned = json::Write(json::Value(msg)).value_or("\"\"");
    } else {
      a.owned = std::move(*text);
    }
  } else {
    a.status = 400;
    a.owned = json::Write(json::Value(outcome.error())).value_or("\"\"");
  }
  return a;
}

}  // namespace vantle::desktop::schemes
