/*
 * Links document paths to ids, and finds, forgets and trashes documents. The id table keeps
 * nothing in memory: each operation reads the whole file again, and a change writes it back whole
 * under the table's mutex. There is no index from id to path, so the manager's searches compute
 * the id of one candidate path after another and compare. Forget and Trash are separate steps:
 * Forget closes a document and gives up its lock but leaves its files, while Trash moves the files
 * and drops the table entry without closing anything.
 */
#include "doc/identity.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "doc/assets.h"
#include "doc/atomic_write.h"
#include "doc/manager.h"
#include "doc/names.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::doc {

// The id table.

IDTable::IDTable(std::string file, const fsx::Ops& ops) : file_(std::move(file)), ops_(ops) {}

std::map<std::string, std::string> IDTable::read() const {
  std::map<std::string, std::string> table;
  auto bytes = fsx::ReadFile(file_, ops_);
  if (!bytes) return table;
  auto v = json::Parse(*bytes);
  if (!v || !v->IsObject()) return table;
  for (const auto& [path, id] : v->Members()) {
    // A value that is not text is skipped without spoiling the other entries; the next write of
    // the table then leaves it out of the file.
    if (id.IsString()) table[path] = id.AsString();
  }
  return table;
}

void IDTable::write(const std::map<std::string, std::string>& table) const {
  json::Value obj = json::Value::Object();
  // The map is ordered by path, so the same table is built in the same order each time.
  for (const auto& [path, id] : table) obj.Set(path, id);
  if (auto bytes = json::Write(obj)) (void)AtomicWrite(file_, *bytes, ops_);
}

std::map<std::string, std::string> IDTable::Entries() const {
  return read();
}

// An entry for the path wins. With the single entry "/d/Store.vnt" holding the path id of
// "/d/Shop.vnt", a call for "/d/Shop.vnt" finds no entry, sees its path id claimed, and goes on to
// the path id of "/d/Shop.vnt#2".
std::string IDTable::IDFor(std::string_view absPath) {
  std::lock_guard lock(mu_);
  auto table = read();
  if (auto it = table.find(std::string(absPath)); it != table.end()) return it->second;
  auto claimed = [&](const std::string& id) {
    return std::ranges::any_of(table, [&](const auto& entry) { return entry.second == id; });
  };
  std::string id = IDForPath(absPath);
  // A plain path id is not recorded because it can be computed again at any time.
  if (!claimed(id)) return id;
  for (int n = 2;; ++n) {
    id = IDForPath(fmt::format("{}#{}", absPath, n));
    if (!claimed(id)) break;
  }
  // A numbered id depends on what other entries claimed at this moment, so it must be stored: once
  // the clashing entry is gone, the path would otherwise fall back to its plain id.
  table[std::string(absPath)] = id;
  write(table);
  return id;
}

void IDTable::Forget(std::string_view absPath) {
  std::lock_guard lock(mu_);
  auto table = read();
  if (table.erase(std::string(absPath)) > 0) write(table);
}

void IDTable::Repoint(std::string_view oldPath, std::string_view newPath, std::string_view id) {
  std::lock_guard lock(mu_);
  auto table = read();
  // Erasing comes before setting, so that a call with equal paths still ends with the entry in
  // place.
  table.erase(std::string(oldPath));
  table[std::string(newPath)] = std::string(id);
  write(table);
}

// Helpers.

std::string trashStamp(std::chrono::system_clock::time_point t) {
  // Fractions of a second are lost here, so two removals within one second get the same stamp.
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  ::localtime_r(&secs, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H.%M.%S", &local);
  return buf;
}

namespace {

// Looks at the link itself, so a dangling link counts as present. Errors other than ENOENT count
// as present too: Trash then tries the move and reports the failure instead of skipping the item.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The names in folder, sorted; empty when it cannot be read.
// The folder's entries, or none when it cannot be read.
std::vector<std::string> listNames(const std::string& folder) {
  auto names = fsx::ReadDirNames(folder);
  return names ? std::move(*names) : std::vector<std::string>{};
}

// Follows links, so a link to a folder counts as a folder; a failed stat gives false.
bool isDir(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

base::Result<std::string> moveWithoutReplacing(std::string_view item, std::string_view folder,
                                               std::string_view stamp) {
  const std::string name = fsx::Base(item);
  // Only the last dot splits the name: "Shop.vnt.comments.json" gives "Shop.vnt.comments" and
  // ".json", while a folder "Shop" has no extension and gets the stamp at its end.
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  const std::string from(item);
  for (int n = 1;; ++n) {
    std::string candidate;
    if (n == 1) {
      candidate = name;
    } else if (n == 2) {
      candidate = fmt::format("{} {}{}", stem, stamp, ext);
    } else {
      // The third attempt is the second stamped one, hence n - 1: n = 3 gives "Shop <stamp>
      // 2.vnt".
      candidate = fmt::format("{} {} {}{}", stem, stamp, n - 1, ext);
    }
    const std::string to = fsx::Join({folder, candidate});
    // The rename itself reports a taken name, so there is no gap between a check and the move in
    // which another file could appear.
    const int err = RenameNoReplace(from, to);
    if (err == 0) return to;
    // Only a taken name is worth another candidate; any other error ends the loop.
    if (err != EEXIST && err != ENOTEMPTY) return base::Fail(fsx::LinkError("rename", from, to, err));
  }
}

bool soleDocument(std::string_view folder, std::string_view path) {
  const std::string dir(folder);
  auto listed = fsx::ReadDirNames(dir);
  if (!listed) return false;
  const std::vector<std::string>& names = *listed;
  const std::string own = fsx::Base(path);
  for (const std::string& name : names) {
    if (isDir(fsx::Join({dir, name})) || !IsDocumentPath(name)) continue;
    if (name != own) return false;
  }
  // Also reached when the folder holds no document file at all.
  return true;
}

// The prefix is compared by characters, not by path segments: with from "/a/" and to "/b/",
// "/a/x.png" becomes "/b/x.png", but a from of "/a" would match "/ab.png" as well.
json::Value rebaseURLs(const json::Value& v, std::string_view from, std::string_view to) {
  if (v.IsString()) {
    const std::string& s = v.AsString();
    if (!s.starts_with(from)) return v;
    return json::Value(std::string(to) + s.substr(from.size()));
  }
  if (v.IsArray()) {
    std::vector<json::Value> items;
    items.reserve(v.Size());
    for (const json::Value& item : v.Items()) items.push_back(rebaseURLs(item, from, to));
    return json::Value::Array(std::move(items));
  }
  if (v.IsObject()) {
    std::vector<json::Member> members;
    members.reserve(v.Size());
    for (const auto& [key, value] : v.Members()) members.emplace_back(key, rebaseURLs(value, from, to));
    return v.IsRecord() ? json::Value::Record(std::move(members))
                        : json::Value::Object(std::move(members));
  }
  return v;
}

// Operations of the manager.

std::string Manager::IDFor(std::string_view absPath) { return ids_->IDFor(absPath); }

// Looks at the documents folder and one level of folders below it, the same depth that Managed
// accepts. A folder named like a document is searched as a folder.
std::vector<std::string> Manager::documentsFolderPaths() const {
  std::vector<std::string> paths;
  for (const std::string& name : listNames(documentsDir_)) {
    const std::string entry = fsx::Join({documentsDir_, name});
    if (isDir(entry)) {
      for (const std::string& inner : listNames(entry)) {
        const std::string file = fsx::Join({entry, inner});
        if (IsDocumentPath(inner) && !isDir(file)) paths.push_back(file);
      }
    } else if (IsDocumentPath(name)) {
      paths.push_back(entry);
    }
  }
  return paths;
}

// Open documents come first, then recents, then a scan of the documents folder. A recent path is
// returned without checking that its file still exists, and IDFor may record a numbered id on the
// way.
std::string Manager::PathFor(std::string_view id) {
  if (auto d = Get(id)) return d->Path();
  for (const std::string& path : recents_->Paths()) {
    if (IDFor(path) == id) return path;
  }
  for (const std::string& path : documentsFolderPaths()) {
    if (IDFor(path) == id) return path;
  }
  return "";
}

// With documents in "/docs", "/docs/Shop/Shop.vnt" gives "/docs/Shop", while "/docs/Shop.vnt" and
// "/docs/a/b/x.vnt" give "". The comparison is on text, so the path must be spelled as
// documentsDir_ is.
std::string Manager::ProjectDir(std::string_view path) const {
  std::string dir = fsx::Dir(path);
  return fsx::Dir(dir) == documentsDir_ ? dir : "";
}

bool Manager::Managed(std::string_view path) const {
  return fsx::Dir(path) == documentsDir_ || !ProjectDir(path).empty();
}

void Manager::repoint(const std::string& from, const std::string& to, const std::string& id) {
  ids_->Repoint(from, to, id);
  // Held from reading the list to rewriting it, so that no other change made under this mutex is
  // lost in between.
  std::lock_guard lock(recentsMu_);
  std::vector<std::string> paths = recents_->Paths();
  std::ranges::replace(paths, from, to);
  recents_->Rewrite(std::move(paths));
}

void Manager::Forget(std::string_view id) {
  const std::string key(id);
  // An open or rename of the document under way ends first: its lock is not released under it.
  std::optional<Claim> claim;
  std::shared_ptr<Document> d;
  {
    std::unique_lock lock(mu_);
    waitUnclaimed(lock, key);
    // Claimed under the same hold of mu_ that saw the id free. The claim is declared outside the
    // block so that it lasts through the closing and the lock release below.
    claim.emplace(*this, key);
    if (auto it = docs_.find(key); it != docs_.end()) {
      d = std::move(it->second);
      docs_.erase(it);
    }
  }
  // Closed outside mu_, and before the lock is released, so the lock is not given up while the
  // document is still open.
  if (d) d->Close();
  locks_->Release(key);
  std::lock_guard lock(recentsMu_);
  std::vector<std::string> paths = recents_->Paths();
  std::erase_if(paths, [&](const std::string& p) { return ids_->IDFor(p) == key; });
  recents_->Rewrite(std::move(paths));
}

base::Status Manager::Trash(std::string_view path) {
  if (!Managed(path)) return base::Fail(ErrNotManaged);
  if (auto st = fsx::MkdirAll(trashDir_, 0700, ops_); !st) {
    return base::Fail(base::Wrap("create trash folder", st.error()));
  }
  // One stamp serves all items, so the parts of one document carry the same time in the trash.
  const std::string stamp = trashStamp(clock_.Now());
  const std::string doc(path);
  // Taken before the table entry is dropped, since the backup's path is built from this id.
  const std::string id = IDFor(doc);

  std::vector<std::string> items;
  // The whole folder goes only when no other document lives in it; otherwise the neighbours stay
  // and just this document's own items move.
  if (const std::string project = ProjectDir(doc); !project.empty() && soleDocument(project, doc)) {
    items = {project};
  } else {
    items = {doc, assetDir(doc), doc + ".comments.json"};
  }
  for (const std::string& item : items) {
    // Assets and comments are optional, so a missing item is no error.
    if (!exists(item)) continue;
    if (auto moved = moveWithoutReplacing(item, trashDir_, stamp); !moved) {
      // Stops at the first failure: items already moved stay in the trash, and the backup and
      // table entry are kept.
      return base::Fail(base::Wrapf(moved.error(), "move {} to the Trash", fsx::Base(item)));
    }
  }
  (void)ops_.unlink(backupPathFor(id).c_str());
  ids_->Forget(doc);
  return base::Ok();
}

}  // namespace vantle::doc
