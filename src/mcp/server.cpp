#include "mcp/server.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "buildinfo/buildinfo.h"
#include "json/parse.h"
#include "json/compact_raw.h"
#include "json/skip.h"
#include "json/write.h"
#include "mcp/tools.h"

namespace vantle::mcp {
namespace {

constexpr size_t kReadChunk = size_t{64} << 10;

// The end of the (valid) JSON value that starts at s[i]; a value the text cuts short runs to
// its end.
size_t skipValue(std::string_view s, size_t i) {
  return std::min(json::SkipValue(s, i), s.size());
}

// A member that must be a text when present; null counts as absent.
base::Status textMember(const json::Value& obj, std::string_view key, std::string_view record,
                        std::string& out) {
  const json::Value* v = obj.Find(key);
  if (v == nullptr || v->IsNull()) return base::Ok();
  if (!v->IsString()) {
    return base::Failf("json: cannot unmarshal {} into field {}.{} of type string",
                       json::KindName(*v), record, key);
  }
  out = v->AsString();
  return base::Ok();
}

// One request line as read: its text, or the mark of a line that did not fit.
struct inputLine {
  std::string text;
  bool tooLong = false;  // longer than kMaxLine - 1 bytes; its text was dropped
};

// Reads request lines: a line ends at "\n" (a "\r" before it is dropped); the last line may
// lack its newline. A line that does not fit in kMaxLine bytes is skipped up to its newline
// without being kept, and reported as too long.
class lineReader {
 public:
  explicit lineReader(int fd) : fd_(fd) { buf_.reserve(kReadChunk); }

  base::Result<std::optional<inputLine>> Next() {
    for (;;) {
      size_t nl = buf_.find('\n', scanned_);
      if (nl != std::string::npos) {
        inputLine line{.text = buf_.substr(0, nl), .tooLong = skipping_};
        buf_.erase(0, nl + 1);
        scanned_ = 0;
        skipping_ = false;
        if (line.tooLong) line.text.clear();
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
        return line;
      }
      if (skipping_) {
        buf_.clear();  // the rest of an overlong line: nothing of it is kept
      }
      scanned_ = buf_.size();
      if (eof_) {
        if (buf_.empty() && !skipping_) return std::optional<inputLine>();
        inputLine line{.text = std::move(buf_), .tooLong = skipping_};
        buf_.clear();
        scanned_ = 0;
        skipping_ = false;
        if (line.tooLong) line.text.clear();
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
        return line;
      }
      if (buf_.size() >= kMaxLine) {
        skipping_ = true;
        buf_.clear();
        scanned_ = 0;
      }
      size_t want = std::min(kReadChunk, kMaxLine - buf_.size());
      size_t old = buf_.size();
      buf_.resize(old + want);
      ssize_t n;
      do {
        n = ::read(fd_, buf_.data() + old, want);
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        int e = errno;
        buf_.resize(old);
        return base::Failf("read request: {}", std::strerror(e));
      }
      buf_.resize(old + static_cast<size_t>(n));
      if (n == 0) eof_ = true;
    }
  }

 private:
  int fd_;
  std::string buf_;
  size_t scanned_ = 0;     // bytes of buf_ already searched for a newline
  bool skipping_ = false;  // inside a line longer than kMaxLine
  bool eof_ = false;
};

base::Status writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(base::Wrap("write response", base::Error(std::strerror(errno))));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return base::Ok();
}

json::Value initializeResult() {
  json::Value caps = json::Value::Object();
  caps.Set("tools", json::Value::Object());
  json::Value info = json::Value::Record();
  info.Set("name", "vantle");
  info.Set("version", buildinfo::Version());
  json::Value r = json::Value::Record();
  r.Set("protocolVersion", kProtocolVersion);
  r.Set("capabilities", caps);
  r.Set("serverInfo", info);
  return r;
}

std::expected<json::Value, rpcError> toolsCall(const base::Context& ctx, Backend& backend,
                                               std::optional<std::string_view> params) {
  auto invalid = [](const base::Error& e) {
    return std::unexpected(rpcError{kInvalidParams, "invalid params: " + e.Text()});
  };
  if (!params) return invalid(base::Error("unexpected end of JSON input"));
  auto parsed = json::Parse(*params);
  if (!parsed) return invalid(parsed.error());
  std::string name;
  std::optional<std::string_view> args;
  if (!parsed->IsNull()) {
    if (!parsed->IsObject()) {
      return invalid(base::Errorf("json: cannot unmarshal {} into tool call parameters",
                                  json::KindName(*parsed)));
    }
    if (auto ok = textMember(*parsed, "name", "toolCallParams", name); !ok) {
      return invalid(ok.error());
    }
    args = rawMember(*params, "arguments");
  }
  callOutcome out = callTool(ctx, backend, name, args.value_or(""));
  if (!out) return std::unexpected(std::move(out.error()));
  return out->ToJSON();
}

std::expected<json::Value, rpcError> dispatch(const base::Context& ctx, Backend& backend,
                                              std::string_view method,
                                              std::optional<std::string_view> params) {
  if (method == "initialize") return initializeResult();
  if (method == "ping") return json::Value::Object();
  if (method == "tools/list") {
    json::Value list = json::Value::Array();
    for (const Tool& t : Tools(backend)) list.Push(t.ToJSON());
    json::Value r = json::Value::Record();
    r.Set("tools", list);
    return r;
  }
  if (method == "tools/call") return toolsCall(ctx, backend, params);
  return std::unexpected(
      rpcError{kMethodNotFound, "method " + base::Quote(method) + " not found"});
}

// An error answer line: the code, the message and the id as raw JSON text.
std::string errorLine(std::string_view id, const rpcError& err) {
  std::string out = "{\"jsonrpc\":\"2.0\",\"id\":";
  out += json::CompactRaw(id);
  out += ",\"error\":{\"code\":";
  out += std::to_string(err.code);
  out += ",\"message\":";
  json::AppendString(out, err.message);
  out += "}}\n";
  return out;
}

// Whether the member id of a request object may stand as a JSON-RPC id: absent, a text, a
// finite number or null. Objects, arrays and booleans may not.
bool validID(const json::Value& request) {
  const json::Value* id = request.Find("id");
  return id == nullptr || id->IsNull() || id->IsString() || id->IsNumber();
}

// Why a decoded line is not a JSON-RPC 2.0 request; ok when it is one.
base::Status checkRequest(const json::Value& request) {
  if (!request.IsObject()) {
    return base::Failf("json: cannot unmarshal {} into a request object", json::KindName(request));
  }
  const json::Value* version = request.Find("jsonrpc");
  if (version == nullptr || !version->IsString() || version->AsString() != "2.0") {
    return base::Fail("jsonrpc must be \"2.0\"");
  }
  const json::Value* method = request.Find("method");
  if (method == nullptr || !method->IsString()) return base::Fail("method must be a text");
  if (!validID(request)) return base::Fail("id must be a text, a number or null");
  return base::Ok();
}

// Handles one trimmed, non-empty line; the answer line (newline included), or nothing.
// Text that is not JSON is answered -32700 and JSON that is not a request -32600, with the id
// null unless the request carried an id that may stand as one, so a client waiting for that id
// hears of its mistake.
std::optional<std::string> handleLine(const base::Context& ctx, Backend& backend,
                                      const base::Logger& log, std::string_view line) {
  auto parsed = base::utf8::Valid(line) ? json::Parse(line)
                                        : base::Result<json::Value>(base::Fail("invalid UTF-8"));
  if (!parsed) {
    log.Warn("mcp: bad request line", {{"error", parsed.error()}});
    // A number too large for a double is well-formed JSON that is no valid request.
    const bool syntax = base::As<json::SyntaxError>(parsed.error()) != nullptr ||
                        !base::utf8::Valid(line);
    return syntax ? errorLine("null", {kParseError, "parse error"})
                  : errorLine("null", {kInvalidRequest, "invalid request"});
  }
  if (base::Status ok = checkRequest(*parsed); !ok) {
    log.Warn("mcp: bad request line", {{"error", ok.error()}});
    std::optional<std::string_view> id = rawMember(line, "id");
    const bool echo = id && parsed->IsObject() && validID(*parsed);
    return errorLine(echo ? *id : "null", {kInvalidRequest, "invalid request: " + ok.error().Text()});
  }
  std::optional<std::string_view> id = rawMember(line, "id");
  if (!id) return std::nullopt;  // a notification: neither run nor answered

  auto result = dispatch(ctx, backend, parsed->Get("method").AsString(), rawMember(line, "params"));
  if (!result) return errorLine(*id, result.error());
  std::string out = "{\"jsonrpc\":\"2.0\",\"id\":";
  // The request id goes out compactly, with the writer's HTML-safe escapes.
  out += json::CompactRaw(*id);
  out += ",\"result\":";
  if (auto ok = json::Append(out, *result); !ok) {
    log.Error("mcp: encode response", {{"error", ok.error()}});
    return std::nullopt;
  }
  out += "}\n";
  return out;
}

}  // namespace

std::optional<std::string_view> rawMember(std::string_view obj, std::string_view key) {
  size_t i = json::SkipSpace(obj, 0);
  if (i >= obj.size() || obj[i] != '{') return std::nullopt;
  ++i;
  std::optional<std::string_view> found;
  for (;;) {
    i = json::SkipSpace(obj, i);
    if (i >= obj.size() || obj[i] != '"') break;
    size_t keyEnd = skipValue(obj, i);
    std::string_view rawKey = obj.substr(i, keyEnd - i);
    bool match;
    if (rawKey.find('\\') == std::string_view::npos) {
      match = rawKey.size() >= 2 && rawKey.substr(1, rawKey.size() - 2) == key;
    } else {
      auto k = json::Parse(rawKey);
      match = k && k->AsString() == key;
    }
    i = json::SkipSpace(obj, keyEnd);
    if (i >= obj.size() || obj[i] != ':') break;
    i = json::SkipSpace(obj, i + 1);
    size_t end = skipValue(obj, i);
    if (match) found = obj.substr(i, end - i);
    i = json::SkipSpace(obj, end);
    if (i >= obj.size() || obj[i] != ',') break;
    ++i;
  }
  return found;
}

json::Value Tool::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("name", Name);
  v.Set("description", Description);
  v.Set("inputSchema", InputSchema);
  return v;
}

json::Value Content::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("type", Type);
  if (!Text.empty()) v.Set("text", Text);
  if (!Data.empty()) v.Set("data", Data);
  if (!MimeType.empty()) v.Set("mimeType", MimeType);
  return v;
}

json::Value ToolResult::ToJSON() const {
  json::Value list = json::Value::Array();
  for (const Content& c : Contents) list.Push(c.ToJSON());
  json::Value v = json::Value::Record();
  v.Set("content", list);
  if (IsError) v.Set("isError", true);
  return v;
}

base::Status ServeFDs(const base::Context& ctx, Backend& backend, const base::Logger& log, int in,
                      int out) {
  lineReader reader(in);
  for (;;) {
    auto next = reader.Next();
    if (!next) return base::Fail(next.error());
    if (!next->has_value()) return base::Ok();
    std::optional<std::string> answer;
    if ((*next)->tooLong) {
      log.Warn("mcp: bad request line",
               {{"error", base::Errorf("line longer than {} bytes", kMaxLine - 1)}});
      answer = errorLine("null", {kInvalidRequest,
                                  fmt::format("invalid request: line longer than {} bytes",
                                              kMaxLine - 1)});
    } else {
      std::string_view line = base::TrimSpace((*next)->text);
      if (line.empty()) continue;
      answer = handleLine(ctx, backend, log, line);
    }
    if (!answer) continue;
    TRY(writeAll(out, *answer));
  }
}

base::Status Serve(const base::Context& ctx, Backend& backend, const base::Logger& log) {
  return ServeFDs(ctx, backend, log, STDIN_FILENO, STDOUT_FILENO);
}

bool canAsk(Backend& backend) {
  auto* a = dynamic_cast<Asker*>(&backend);
  return a != nullptr && a->CanAsk();
}

bool canComment(Backend& backend) { return dynamic_cast<Commenter*>(&backend) != nullptr; }

bool canSpawn(Backend& backend) {
  auto* s = dynamic_cast<Spawner*>(&backend);
  return s != nullptr && s->CanSpawn();
}

std::vector<Tool> Tools(Backend& backend) {
  return toolDefinitions(canSpawn(backend), canComment(backend), canAsk(backend));
}

std::vector<std::string> ToolNames(bool spawn) {
  std::vector<std::string> names;
  for (const Tool& t : toolDefinitions(spawn, true, true)) names.push_back(t.Name);
  return names;
}

base::Result<ToolResult> Call(const base::Context& ctx, Backend& backend, std::string_view name,
                              std::string_view arguments) {
  callOutcome out = callTool(ctx, backend, name, arguments);
  if (!out) return base::Fail(std::move(out.error().message));
  return std::move(*out);
}

callOutcome textResult(const json::Value& value) {
  auto text = json::Write(value, {.indent = true});
  if (!text) return std::unexpected(rpcError{kInternalError, text.error().Text()});
  return plainResult(std::move(*text));
}

callOutcome executeResult(const execute::RunResult& result) {
  execute::RunResult shown = result;
  shown.images.clear();
  callOutcome out = textResult(shown.ToJSON());
  if (!out) return out;
  for (const std::string& image : result.images) {
    out->Contents.push_back({.Type = "image", .Data = image, .MimeType = "image/png"});
  }
  return out;
}

ToolResult toolError(std::string message) {
  ToolResult r;
  r.Contents.push_back({.Type = "text", .Text = std::move(message)});
  r.IsError = true;
  return r;
}

ToolResult plainResult(std::string text) {
  ToolResult r;
  r.Contents.push_back({.Type = "text", .Text = std::move(text)});
  return r;
}

}  // namespace vantle::mcp
