#include "mcp/remote.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/strings.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::mcp {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

base::Error fieldTypeError(const json::Value& v, std::string_view field, std::string_view want) {
  return base::Errorf("json: cannot unmarshal {} into field Result.{} of type {}",
                      json::KindName(v), field, want);
}

base::Status stringList(const json::Value& v, std::string_view field,
                        std::vector<std::string>& out) {
  if (!v.IsArray()) return base::Fail(fieldTypeError(v, field, "[]string"));
  for (const json::Value& item : v.Items()) {
    if (!item.IsString() && !item.IsNull()) return base::Fail(fieldTypeError(item, field, "string"));
    out.push_back(item.AsString());
  }
  return base::Ok();
}

// The answer body as a JSON value; an empty body reads as the end of input.
base::Result<json::Value> decodeBody(const std::string& body) { return json::Parse(body); }

std::string encode(const json::Value& v) {
  auto text = json::Write(v);
  return text ? *text : "null";
}

}  // namespace

std::string pathEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    bool keep = unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' ||
                c == '@';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

std::string queryEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

base::Result<execute::RunResult> resultFromJSON(const json::Value& v) {
  execute::RunResult r;
  if (v.IsNull()) return r;
  if (!v.IsObject()) return base::Fail(fieldTypeError(v, "(answer)", "object"));
  for (const auto& [key, val] : v.Members()) {
    if (val.IsNull()) continue;
    if (key == "success") {
      if (!val.IsBool()) return base::Fail(fieldTypeError(val, key, "bool"));
      r.success = val.AsBool();
    } else if (key == "error" || key == "editId") {
      if (!val.IsString()) return base::Fail(fieldTypeError(val, key, "string"));
      (key == "error" ? r.error : r.editID) = val.AsString();
    } else if (key == "names") {
      if (!val.IsObject()) return base::Fail(fieldTypeError(val, key, "map[string]string"));
      for (const auto& [name, id] : val.Members()) {
        if (!id.IsString() && !id.IsNull()) return base::Fail(fieldTypeError(id, key, "string"));
        r.names[name] = id.AsString();
      }
    } else if (key == "logs") {
      TRY(stringList(val, key, r.logs));
    } else if (key == "warnings") {
      TRY(stringList(val, key, r.warnings));
    } else if (key == "images") {
      TRY(stringList(val, key, r.images));
    } else if (key == "files") {
      TRY(stringList(val, key, r.files));
    }
  }
  return r;
}

RemoteBackend::RemoteBackend(std::string base, std::string token, std::string agent)
    : Base(std::move(base)),
      agent_(std::move(agent)),
      // The daemon is on loopback, so private addresses are what this client is for.
      http_(netguard::ClientOptions{.timeout = kRemoteTimeout, .allow_private = true}) {
  if (!token.empty()) headers_.push_back({"Authorization", "Bearer " + token});
  if (!agent_.empty()) headers_.push_back({"X-Vantle-Agent", agent_});
}

base::Result<netguard::Response> RemoteBackend::send(const base::Context& ctx,
                                                     const std::string& method,
                                                     const std::string& route,
                                                     const std::string* body) {
  netguard::Request req;
  req.method = method;
  req.url = Base + route;
  req.headers = headers_;
  if (body != nullptr) {
    req.headers.push_back({"Content-Type", "application/json"});
    req.body = *body;
  }
  return http_.Do(ctx, req);
}

base::Result<json::Value> RemoteBackend::post(const base::Context& ctx, const std::string& route,
                                              const std::string& body) {
  auto res = send(ctx, "POST", route, &body);
  if (!res) return base::Fail(base::Wrap("daemon request " + route, res.error()));
  auto decoded = decodeBody(res->body);
  if (decoded && !decoded->IsObject() && !decoded->IsNull()) {
    decoded = base::Fail(
        base::Errorf("json: cannot unmarshal {} into an object", json::KindName(*decoded)));
  }
  if (!decoded) return base::Fail(base::Wrap("decode daemon response", decoded.error()));
  if (res->status < 300) return decoded->IsNull() ? json::Value::Object() : *decoded;
  const json::Value* message = decoded->Find("error");
  return base::Failf("daemon returned {}: {}", res->status,
                     message != nullptr && message->IsString() ? message->AsString() : "");
}

base::Result<json::Value> RemoteBackend::get(const base::Context& ctx, const std::string& route,
                                             int* status) {
  auto res = send(ctx, "GET", route, nullptr);
  if (!res) return base::Fail(base::Wrap("daemon request " + route, res.error()));
  if (status != nullptr) *status = res->status;
  if (res->status >= 300) return base::Failf("daemon returned {} for {}", res->status, route);
  return decodeBody(res->body);
}

namespace {

// path made absolute: against dir when relative and dir is set, then the working folder.
base::Result<std::string> absolutePath(const std::string& dir, const std::string& path) {
  std::filesystem::path p(path);
  if (!path.starts_with("/") && !dir.empty()) p = std::filesystem::path(dir) / p;
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  if (ec) return base::Fail(base::Wrap("resolve " + path, base::Error(ec.message())));
  std::string clean = abs.lexically_normal().string();
  if (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The status with which the daemon refuses a document id it has not open.
constexpr int kNotOpen = 404;

}  // namespace

base::Result<std::string> RemoteBackend::openID(const base::Context& ctx, const std::string& path) {
  std::string clean = TRY(absolutePath(Dir, path));
  json::Value body = json::Value::Record();
  body.Set("path", clean);
  json::Value info = TRY(post(ctx, "/api/documents", encode(body)));
  const json::Value* id = info.Find("id");
  if (id == nullptr || !id->IsString() || id->AsString().empty()) {
    return base::Fail("daemon returned no document id");
  }
  // Remembered only while the daemon's file is on disk here: a daemon elsewhere, or a path
  // that names no file of its own, is opened on every call.
  const json::Value* file = info.Find("path");
  if (file != nullptr && file->IsString() && fileExists(file->AsString())) {
    std::lock_guard lock(known_->mu);
    known_->byPath[clean] = {file->AsString(), id->AsString()};
  }
  return id->AsString();
}

std::optional<std::string> RemoteBackend::knownID(const std::string& path) const {
  auto clean = absolutePath(Dir, path);
  if (!clean) return std::nullopt;
  knownDocument doc;
  {
    std::lock_guard lock(known_->mu);
    auto it = known_->byPath.find(*clean);
    if (it == known_->byPath.end()) return std::nullopt;
    doc = it->second;
  }
  // A file renamed, moved or deleted since: the path may name another document now.
  if (!fileExists(doc.file)) return std::nullopt;
  return doc.id;
}

void RemoteBackend::forgetID(const std::string& path) {
  auto clean = absolutePath(Dir, path);
  if (!clean) return;
  std::lock_guard lock(known_->mu);
  known_->byPath.erase(*clean);
}

template <class T>
base::Result<T> RemoteBackend::onDocument(
    const base::Context& ctx, const std::string& path,
    const std::function<std::pair<base::Result<T>, int>(const std::string& id)>& op) {
  if (std::optional<std::string> id = knownID(path)) {
    auto [result, status] = op(*id);
    if (status != kNotOpen) return std::move(result);
    forgetID(path);  // closed in the daemon, or another daemon: open it there first
  } else {
    forgetID(path);
  }
  std::string id = TRY(openID(ctx, path));
  return std::move(op(id).first);
}

base::Result<execute::RunResult> RemoteBackend::Execute(const base::Context& ctx,
                                                     const std::string& path,
                                                     const execute::Request& req) {
  const std::string body = encode(req.ToJSON());
  using answer = std::pair<base::Result<execute::RunResult>, int>;
  return onDocument<execute::RunResult>(ctx, path, [&](const std::string& id) -> answer {
    auto res = send(ctx, "POST", "/api/documents/" + id + "/execute", &body);
    if (!res) return {base::Fail(base::Wrap("daemon execute", res.error())), 0};
    // Whatever the status: a refusal ({"error": ...}) reads as a failed run with that message.
    auto decoded = decodeBody(res->body);
    if (!decoded) {
      return {base::Fail(base::Wrap("decode execute result", decoded.error())), res->status};
    }
    auto result = resultFromJSON(*decoded);
    if (!result) {
      return {base::Fail(base::Wrap("decode execute result", result.error())), res->status};
    }
    return {std::move(result), res->status};
  });
}

base::Result<json::Value> RemoteBackend::State(const base::Context& ctx, const std::string& path) {
  using answer = std::pair<base::Result<json::Value>, int>;
  return onDocument<json::Value>(ctx, path, [&](const std::string& id) -> answer {
    int status = 0;
    auto state = get(ctx, "/api/documents/" + id + "/state", &status);
    return {std::move(state), status};
  });
}

base::Result<std::string> RemoteBackend::Skill(const base::Context& ctx, const std::string& name) {
  std::string_view trimmed = name;
  while (trimmed.starts_with('/')) trimmed.remove_prefix(1);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string route = "/api/skills/";
  bool first = true;
  for (std::string_view part : base::Split(trimmed, "/")) {
    if (!first) route += '/';
    first = false;
    route += pathEscape(part);
  }
  json::Value answer = TRY(get(ctx, route));
  const json::Value* content = answer.Find("content");
  if (content != nullptr && !content->IsString() && !content->IsNull()) {
    return base::Failf("json: cannot unmarshal {} into field content of type string",
                       json::KindName(*content));
  }
  return content != nullptr ? content->AsString() : std::string();
}

base::Result<json::Value> RemoteBackend::Comments(const base::Context& ctx,
                                                  const std::string& path,
                                                  const std::string& page, bool resolved) {
  std::string id = TRY(openID(ctx, path));
  // Members in key order, as an encoded query always has them.
  std::string query = "agent=1";
  if (!page.empty()) query += "&page=" + queryEscape(page);
  if (resolved) query += "&resolved=1";
  return get(ctx, "/api/documents/" + id + "/comments?" + query);
}

base::Result<json::Value> RemoteBackend::ReplyComment(const base::Context& ctx,
                                                      const std::string& path,
                                                      const std::string& threadID,
                                                      const std::string& body) {
  std::string id = TRY(openID(ctx, path));
  json::Value reply = json::Value::Record();
  reply.Set("body", body);
  reply.Set("by", "agent");
  return post(ctx, "/api/documents/" + id + "/comments/" + pathEscape(threadID), encode(reply));
}

bool RemoteBackend::CanSpawn() const { return Spawning && !agent_.empty(); }

base::Result<json::Value> RemoteBackend::Spawn(const base::Context& ctx, const std::string& path,
                                               const std::vector<SubTask>& tasks) {
  std::string id = TRY(openID(ctx, path));
  json::Value agents = json::Value::Array();
  for (const SubTask& t : tasks) agents.Push(t.ToJSON());
  json::Value body = json::Value::Record();
  body.Set("agents", agents);
  return post(ctx, "/api/documents/" + id + "/agent/spawn", encode(body));
}

base::Result<json::Value> RemoteBackend::WaitAgents(
    const base::Context& ctx, const std::optional<std::vector<std::string>>& ids) {
  json::Value list;  // null: every sub-agent of the caller
  if (ids) {
    list = json::Value::Array();
    for (const std::string& i : *ids) list.Push(json::Value(i));
  }
  json::Value body = json::Value::Record();
  body.Set("ids", list);
  return post(ctx, "/api/agent/wait", encode(body));
}

bool RemoteBackend::CanAsk() const { return !agent_.empty(); }

base::Result<AskResult> RemoteBackend::AskUser(const base::Context& ctx,
                                               const std::string& questionID,
                                               const std::string& questions) {
  std::string body;
  if (!questionID.empty()) {
    json::Value resume = json::Value::Record();
    resume.Set("questionId", questionID);
    body = encode(resume);
  } else {
    body = questions;  // the agent's arguments object, as the agent wrote it
  }
  json::Value answer = TRY(post(ctx, "/api/agent/ask", body));
  return AskResult::FromJSON(answer);
}

}  // namespace vantle::mcp
