// The document manager: every design document the daemon works on is opened through it and
// lives in memory as one open Document until the manager closes it. It turns paths into
// document ids, takes a document's cross-process lock before loading it, creates projects in
// the home folder's documents folder, adopts a newer copy left by an interrupted write, and
// closes everything at shutdown. One manager per process.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "config/config.h"
#include "doc/document.h"
#include "doc/seams.h"
#include "fsx/ops.h"

namespace vantle::doc {

// What the manager is built with beyond the settings. Every member left empty gets the plain
// implementation (seams.h), the real clock and the real system calls. Clock and ops are
// borrowed: they must outlive the manager and its documents.
struct ManagerOptions {
  std::unique_ptr<LockTable> locks = nullptr;
  std::unique_ptr<IdentityTable> ids = nullptr;
  std::unique_ptr<RecentList> recents = nullptr;
  PendingFactory pendings = nullptr;
  base::Clock* clock = nullptr;
  const fsx::Ops* ops = nullptr;
};

class Manager {
 public:
  // Uses only the home folder of cfg: its "documents" and "backup" folders.
  explicit Manager(const config::Config& cfg, ManagerOptions options = {});
  // Closes every document (see Close).
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Opens the document file at path (made absolute; ".vnt" appended when it has no document
  // extension), creating it when it does not exist. A document already open is returned as it
  // is. Errors: "resolve path: ...", the lock table's error, "create document <path>: ...",
  // "read <path>: ...", "parse <path>: ...", "stat <path>: ...".
  base::Result<std::shared_ptr<Document>> Open(std::string_view path);

  // Makes a new project in the documents folder (a folder named after SafeName(name), or
  // name-2, name-3, ... when taken, holding <folder>.vnt) and opens it. Errors: "create
  // documents dir: ...", "create project folder: ...", those of a new document and of Open.
  base::Result<std::shared_ptr<Document>> Create(std::string_view name);

  // The open document with this id, or null.
  std::shared_ptr<Document> Get(std::string_view id) const;

  // Closes every open document, empties the table and releases every cross-process lock.
  void Close();

  // True while any open document has a generation still pending.
  bool Generating() const;

  // Reads a document file for reading only: no lock, no adoption of copies, no event task,
  // nothing registered. Errors: "read <path>: ...", "parse <path>: ...".
  base::Result<std::shared_ptr<Document>> Peek(std::string_view path) const;

  // The documents and backup folders.
  const std::string& DocumentsDir() const { return documentsDir_; }
  const std::string& BackupDir() const { return backupDir_; }
  // Where the crash backup of document id lives.
  std::string backupPathFor(std::string_view id) const;

 private:
  base::Result<std::shared_ptr<Document>> load(const std::string& abs, const std::string& id);
  base::Result<std::string> makeFreeDir(const std::string& root, const std::string& name) const;
  base::Status writeNewDocument(const std::string& path) const;

  const std::string documentsDir_;
  const std::string backupDir_;
  std::unique_ptr<LockTable> locks_;
  std::unique_ptr<IdentityTable> ids_;
  std::unique_ptr<RecentList> recents_;
  PendingFactory pendings_;
  base::Clock& clock_;
  const fsx::Ops& ops_;

  mutable std::mutex mu_;  // guards docs_
  std::map<std::string, std::shared_ptr<Document>, std::less<>> docs_;
};

// The manager of a process, built from the settings.
std::unique_ptr<Manager> NewManager(const config::Config& cfg, ManagerOptions options = {});

// Applies the upgrade of older files and the defaults of a tree read from a file: "children"
// [], "variables" {} and "themes" {} where missing or null.
void normalizeRoot(json::Value root);

}  // namespace vantle::doc
