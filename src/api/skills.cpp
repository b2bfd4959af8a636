/*
 * Translates the skill routes into calls on skills::Manager and its results into JSON answers.
 * Installing is the one route that reads a body: the body is first decoded and type-checked as a
 * whole, then a single source is chosen from it and handed to the manager. Errors from the manager
 * reach the caller as their own text, and the handler picks the status by comparing the error with
 * the known skill errors.
 */
#include "api/skills.h"

#include <optional>
#include <string>

#include "api/respond.h"
#include "base/base64.h"
#include "json/value.h"
#include "skills/install.h"
#include "skills/manager.h"

namespace vantle::api {
namespace {

void listSkills(Call& call, skills::Manager& manager) {
  json::Value items = json::Value::Array();
  for (const skills::Skill& s : manager.List()) items.Push(s.ToJSON());
  writeJSON(call.res, 200, json::Value::Record({{"skills", std::move(items)}}));
}

// The rest of the path after /api/skills/ is the name, slashes and all ("vantle/guide/slides").
// Every failure, a bad document path included, reads as "no such document" to the caller.
void getSkill(Call& call, skills::Manager& manager) {
  const std::string name = call.PathValue("name");
  auto text = manager.Get(name);
  if (!text) return writeError(call.res, 404, text.error().Text());
  writeJSON(call.res, 200, json::Value::Record({{"name", name}, {"content", std::move(*text)}}));
}

// Answers under the same "skills" member as listSkills, but with catalog entries, which have a
// different shape from the skills in that list.
void skillCatalog(Call& call, skills::Manager& manager) {
  json::Value items = json::Value::Array();
  for (const skills::Entry& e : manager.Catalog()) items.Push(e.ToJSON());
  writeJSON(call.res, 200, json::Value::Record({{"skills", std::move(items)}}));
}

// An install request: a skill of at most 20 MiB travels as base64, a third larger, plus the JSON
// around it.
constexpr int64_t kInstallBody = 31457280;

// Only one source is used: path first, then zip, then files. An empty field means the same as one
// that was not sent.
struct InstallRequest {
  std::string path;
  std::string zip;         // archive bytes
  skills::Files files;     // uploaded path → bytes; a later path replaces an earlier one
  std::string name;
  bool replace = false;
};

// A member that is absent or null keeps its zero value; any other type refuses the body.
std::optional<std::string> text(const json::Value& v, std::string_view key) {
  const json::Value m = v.Get(key);
  if (m.IsNull()) return std::string();
  if (!m.IsString()) return std::nullopt;
  return m.AsString();
}

// Gives nothing both for a member that is not a string and for text that is not base64; an absent
// member gives empty bytes.
std::optional<std::string> bytes(const json::Value& v, std::string_view key) {
  auto t = text(v, key);
  if (!t) return std::nullopt;
  return base::DecodeBase64(*t);
}

// Checks every member, including sources that will not be used, so a malformed zip refuses a
// request that also has a good path.
std::optional<InstallRequest> decodeInstall(const json::Value& v) {
  if (!v.IsObject()) return std::nullopt;
  InstallRequest r;
  auto path = text(v, "path");
  auto zip = bytes(v, "zip");
  auto name = text(v, "name");
  if (!path || !zip || !name) return std::nullopt;
  r.path = std::move(*path);
  r.zip = std::move(*zip);
  r.name = std::move(*name);
  const json::Value replace = v.Get("replace");
  if (!replace.IsNull() && !replace.IsBool()) return std::nullopt;
  r.replace = replace.AsBool();
  const json::Value files = v.Get("files");
  if (!files.IsNull()) {
    if (!files.IsArray()) return std::nullopt;
    for (const json::Value& f : files.Items()) {
      // A null entry is skipped, while an entry of any other non-object type refuses the whole
      // body.
      if (f.IsNull()) continue;
      if (!f.IsObject()) return std::nullopt;
      auto p = text(f, "path");
      auto data = bytes(f, "data");
      if (!p || !data) return std::nullopt;
      // An entry without a path is stored under the empty path and goes on to CheckFiles with the
      // rest.
      r.files[std::move(*p)] = std::move(*data);
    }
  }
  return r;
}

void addSkill(Call& call, skills::Manager& manager) {
  auto body = call.JSONBody();
  std::optional<InstallRequest> req = body ? decodeInstall(*body) : std::nullopt;
  if (!req) return writeError(call.res, 400, "invalid json body, or the skill is over 20 MB");
  const skills::Manager& m = manager;
  // A placeholder only: each branch below either returns or assigns the real outcome.
  base::Result<skills::Entry> entry = base::Fail("no skill");
  if (!req->path.empty()) {
    // A relative path would be resolved against the daemon's working directory, which the caller
    // does not know.
    if (!req->path.starts_with('/')) return writeError(call.res, 400, "path must be absolute");
    // The request's name is not passed on here; it applies to zips and uploaded files only.
    entry = m.InstallPath(req->path, "", req->replace);
  } else if (!req->zip.empty()) {
    entry = m.InstallZip(req->zip, req->name, req->replace);
  } else {
    // A request with no source at all also lands here with an empty map, and is answered as a
    // skill without SKILL.md. A CheckFiles error is wrapped as the entry's, so the shared handling
    // below answers it.
    auto files = skills::CheckFiles(req->files);
    entry = files ? m.InstallFiles(*files, req->name, req->replace)
                  : base::Result<skills::Entry>(base::Fail(files.error()));
  }
  if (!entry) {
    const int status = base::Is(entry.error(), skills::ErrSkillExists) ? 409 : 400;
    return writeError(call.res, status, entry.error().Text());
  }
  writeJSON(call.res, 201, entry->ToJSON());
}

void removeSkill(Call& call, skills::Manager& manager) {
  auto st = manager.Remove(call.PathValue("name"));
  if (!st) {
    const int status = base::Is(st.error(), skills::ErrSkillNotFound) ? 404 : 500;
    return writeError(call.res, status, st.error().Text());
  }
  call.res.status = 204;
}

}  // namespace

base::Status RegisterSkillRoutes(Server& s, skills::Manager& manager) {
  TRY(s.Handle("GET /api/agent/skills", WithService(manager, skillCatalog)));
  // The one route here registered with a body limit of its own, since archives travel inside the
  // JSON.
  TRY(s.Handle("POST /api/agent/skills", WithService(manager, addSkill), kInstallBody));
  TRY(s.Handle("DELETE /api/agent/skills/{name}", WithService(manager, removeSkill)));
  TRY(s.Handle("GET /api/skills", WithService(manager, listSkills)));
  TRY(s.Handle("GET /api/skills/{name...}", WithService(manager, getSkill)));
  return base::Ok();
}

}  // namespace vantle::api
