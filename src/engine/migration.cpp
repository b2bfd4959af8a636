/*
 * Converts a home folder from the flat layout in one pass. needsMigration gates the run;
 * migrateLayout then has the document manager move the documents, passes the list of moved ones to
 * migrateAgents, and renames the crash backups last. Inside migrateAgents the session files are
 * walked first, building a map from attachment folder to owning document while each log is
 * repointed, and the folders themselves move only after that. The steps share one backup path, and
 * rewrite keeps the old bytes there before it replaces a file.
 */
#include "engine/migration.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>

#include "base/strings.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/rename.h"
#include "fsx/replace.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::engine {

namespace {

// Must stay lower case: anyMatch lowers the file name but not the pattern.
constexpr std::string_view kLegacyExt = ".vantle";
constexpr std::string_view kUploadPrefix = "agent-upload-";

// The names of a folder's entries; a folder that cannot be listed counts as empty.
std::vector<std::string> entries(std::string_view dir) {
  auto names = fsx::ReadDirNames(dir);
  return names ? std::move(*names) : std::vector<std::string>{};
}

// Serves extensions and prefixes alike: "Old.VANTLE" is lowered and then ends with ".vantle",
// while a prefix is compared with the name as written.
bool anyMatch(std::string_view dir, std::string_view pattern) {
  for (const std::string& name : entries(dir)) {
    if (base::AsciiToLower(name).ends_with(pattern) || name.starts_with(pattern)) return true;
  }
  return false;
}

// A path as it is written inside JSON text.
std::string jsonEscaped(std::string_view path) {
  // Only backslashes are doubled: a home of /h\x is searched for as /h\\x.
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty from would match at every position and the loop would never end.
  if (from.empty()) return;
  // The search resumes behind the inserted text, so a replacement that contains from is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A document id read from a session record names a folder under "uploads": one that could
// leave that folder is not trusted with one.
bool safeComponent(std::string_view id) {
  // The character set is given its length of 3 because it ends in a NUL, which a plain literal
  // would cut off.
  return !id.empty() && id != "." && id != ".." &&
         id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Keeps path's current content at dst: a hard link, else (unless dst exists already) a copy.
base::Status keepCopy(const std::string& path, std::string_view old, const std::string& dst) {
  // A link is enough because rewrite replaces path by renaming a new file over it, so the old
  // bytes live on under dst. EEXIST counts as done: the copy kept first stays.
  if (::link(path.c_str(), dst.c_str()) == 0 || errno == EEXIST) return base::Ok();
  auto f = TRY(fsx::Open(dst, O_WRONLY | O_CREAT | O_EXCL, 0600));
  fsx::TempFileGuard guard(f, fsx::SystemOps());
  TRY(f.Write(old));
  TRY(f.Sync());
  TRY(f.Close());
  guard.Keep();
  return base::Ok();
}

// Renames from to to unless to exists. Answers false (and no error) when it exists.
base::Result<bool> renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // Saved at once, since a later call may change errno.
  int err = errno;
  if (err == EEXIST) return false;
  if (err != EINVAL && err != ENOSYS) return base::Fail(fsx::LinkError("rename", from, to, err));
  // A file system without the flag: the link fails when to exists, so nothing is replaced.
  if (::link(from.c_str(), to.c_str()) != 0) {
    err = errno;
    if (err == EEXIST) return false;
    return base::Fail(fsx::LinkError("link", from, to, err));
  }
  // Both names now refer to one file; if the old one cannot be removed, both remain and the error
  // is reported.
  if (::unlink(from.c_str()) != 0) return base::Fail(fsx::PathError("remove", from, errno));
  return true;
}

}  // namespace

bool needsMigration(const config::Config& cfg) {
  if (cfg.Home.empty()) return false;
  return anyMatch(cfg.DocumentsDir(), kLegacyExt) || anyMatch(cfg.BackupDir(), kLegacyExt) ||
         anyMatch(cfg.Home, kUploadPrefix);
}

void migrateLayout(const config::Config& cfg, doc::Manager& docs, const base::Logger& log) {
  if (!needsMigration(cfg)) return;
  // Built once, so that everything one run keeps lands under the same folder name even as the
  // clock moves on.
  const std::string backup = fsx::Join(
      {cfg.BackupDir(), doc::migrationFolderName(std::chrono::system_clock::now())});

  doc::Migration m = docs.MigrateFlat(fsx::Join({backup, "documents"}));
  if (!m.status) log.Warn("migrate projects", {{"error", m.status.error()}});
  // m.moved is used even when m.status holds an error, so documents that did move still get their
  // sessions updated.
  if (auto s = migrateAgents(cfg, m.moved, backup); !s) {
    log.Warn("migrate agent conversations", {{"error", s.error()}});
  }
  if (auto s = renameCrashBackups(cfg); !s) {
    log.Warn("rename crash backups", {{"error", s.error()}});
  }
  if (!m.moved.empty()) {
    log.Info("migrated projects to folders", {{"projects", m.moved.size()}, {"backup", backup}});
  }
}

base::Status renameCrashBackups(const config::Config& cfg) {
  const std::string dir = cfg.BackupDir();
  std::vector<base::Error> errs;
  for (const std::string& name : entries(dir)) {
    if (!name.ends_with(kLegacyExt)) continue;
    const std::string renamed = name.substr(0, name.size() - kLegacyExt.size()) + ".vnt";
    auto done = renameNoReplace(fsx::Join({dir, name}), fsx::Join({dir, renamed}));
    // A result of false, meaning the new name is taken, is not an error and adds nothing here.
    if (!done) errs.push_back(done.error());
  }
  if (!errs.empty()) return base::Fail(base::Join(std::move(errs)));
  return base::Ok();
}

base::Status migrateAgents(const config::Config& cfg, const std::vector<doc::Moved>& moved,
                           std::string_view backup) {
  const std::string& home = cfg.Home;
  std::set<std::string, std::less<>> movedIDs;
  for (const doc::Moved& m : moved) movedIDs.insert(m.ID);
  std::map<std::string, std::string> owners;  // attachment folder name -> document id
  std::vector<base::Error> errs;

  const std::string agents = fsx::Join({home, "agents"});
  for (const std::string& name : entries(agents)) {
    // Event logs end in ".events.jsonl", so they do not match and are reached through their record
    // below.
    if (!name.ends_with(".json")) continue;
    const std::string path = fsx::Join({agents, name});
    auto data = fsx::ReadFile(path);
    if (!data) continue;
    auto parsed = json::Parse(*data);
    if (!parsed || !parsed->IsObject()) continue;
    json::Value record = std::move(*parsed);
    const json::Value* info = record.Find("info");
    const json::Value* idValue = info ? info->Find("docId") : nullptr;
    if (!idValue || !idValue->IsString()) continue;
    const std::string docID = idValue->AsString();

    // A "workDir" that is already there stands, whatever its value.
    if (!record.Has("workDir") && movedIDs.contains(docID)) {
      record.Set("workDir", json::Value(fsx::Clean(cfg.DocumentsDir())));
      auto s = rewrite(path, backup, [&](std::string_view) -> base::Result<std::string> {
        return json::Write(record, {.sortRecords = true});
      });
      if (!s) errs.push_back(s.error());
    }

    const std::string logPath =
        path.substr(0, path.size() - std::string_view(".json").size()) + ".events.jsonl";
    auto events = fsx::ReadFile(logPath);
    if (!events) continue;
    if (!safeComponent(docID)) continue;
    // try_emplace keeps the first claim, so a folder named by two documents stays with the session
    // listed first. Each name in this log has its final owner before the log is repointed below.
    for (std::string& dir : uploadDirsIn(*events, home)) owners.try_emplace(std::move(dir), docID);
    auto s = rewrite(logPath, backup, [&](std::string_view old) -> base::Result<std::string> {
      return repointUploads(old, home, owners, docID);
    });
    if (!s) errs.push_back(s.error());
  }

  // Runs after the session loop because a folder may be claimed by the last log read. With owner
  // "other", agent-upload-2 goes to uploads/other/agent-upload-2; without one it goes to the
  // backup.
  for (const std::string& name : entries(home)) {
    if (!name.starts_with(kUploadPrefix)) continue;
    auto owner = owners.find(name);
    const std::string target = owner != owners.end()
                                   ? fsx::Join({home, "uploads", owner->second, name})
                                   : fsx::Join({backup, "uploads", name});
    if (auto s = fsx::MkdirAll(fsx::Dir(target), 0700); !s) {
      errs.push_back(s.error());
      continue;
    }
    if (auto s = fsx::Rename(fsx::Join({home, name}), target); !s) {
      errs.push_back(base::Wrapf(s.error(), "move {}", name));
    }
  }

  if (!errs.empty()) return base::Fail(base::Join(std::move(errs)));
  return base::Ok();
}

std::vector<std::string> uploadDirsIn(std::string_view log, std::string_view home) {
  const std::string needle = jsonEscaped(fsx::Join({home, kUploadPrefix}));
  // The prefix holds no backslash, so escaping leaves its length alone. For home "/h" the needle
  // has 16 characters and the prefix 13, so a name starts 3 characters into each match.
  const size_t nameOffset = needle.size() - kUploadPrefix.size();
  std::vector<std::string> names;
  for (size_t at = log.find(needle); at != std::string_view::npos; at = log.find(needle, at)) {
    const size_t start = at + nameOffset;
    const size_t end = log.find_first_of("/\\\"", at + needle.size());
    // Without a closing slash, backslash or quote the name may be cut short, and no later match
    // could be closed either.
    if (end == std::string_view::npos) break;
    names.emplace_back(log.substr(start, end - start));
    at = end;
  }
  return names;
}

std::string repointUploads(std::string_view log, std::string_view home,
                           const std::map<std::string, std::string>& owners,
                           std::string_view docID) {
  std::string out(log);
  for (const auto& [dir, owner] : owners) {
    if (owner != docID) continue;
    // The slash at the end keeps agent-upload-1 from also matching inside agent-upload-12.
    replaceAll(out, jsonEscaped(fsx::Join({home, dir})) + "/",
               jsonEscaped(fsx::Join({home, "uploads", docID, dir})) + "/");
  }
  return out;
}

base::Status rewrite(const std::string& path, std::string_view backup,
                     const std::function<base::Result<std::string>(std::string_view)>& change) {
  const std::string old = TRY(fsx::ReadFile(path));
  const std::string updated = TRY(change(old));
  // Returns before the backup folder is made, so an unchanged file leaves no trace there.
  if (updated == old) return base::Ok();

  const std::string keep = fsx::Join({backup, "agents"});
  TRY(fsx::MkdirAll(keep, 0700));
  // Must come before ReplaceFile: if keeping the old bytes fails, the file at path is still
  // untouched.
  TRY(keepCopy(path, old, fsx::Join({keep, fsx::Base(path)})));

  return fsx::ReplaceFile(path, updated, {.mode = {.bits = 0600}});
}

}  // namespace vantle::engine
