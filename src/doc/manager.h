// The document manager: every design document the daemon works on is opened through it and
// lives in memory as one open Document until the manager closes it. It turns paths into
// document ids, takes a document's cross-process lock before loading it, creates projects in
// the home folder's documents folder, adopts a newer copy left by an interrupted write, and
// closes everything at shutdown. One manager per process.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "config/config.h"
#include "doc/document.h"
#include "doc/identity.h"
#include "doc/migrate.h"
#include "doc/recents.h"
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

  // The open document with this id, or null (also while it is still being loaded).
  std::shared_ptr<Document> Get(std::string_view id) const;

  // Closes every open document, empties the table and releases every cross-process lock.
  // Waits for the opens, renames and forgets under way to end first.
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

  // The home screen's lists (recents.cpp).
  // The open documents, sorted by path.
  std::vector<DocInfo> List() const;
  // The recent files, most recent first.
  std::vector<std::string> Recents() const;
  // Every document of the documents folder, then every other recent file that still exists.
  std::vector<RecentFile> RecentFiles();

  // Project identity, renaming and removal (identity.cpp, rename.cpp).
  // The stable id of an absolute path (the id table's entry, else the path id).
  std::string IDFor(std::string_view absPath);
  // The path of document id: the open document's, else the first recent file, then the first
  // document of the documents folder, whose id it is; "" when none.
  std::string PathFor(std::string_view id);
  // The project folder of a document directly inside a folder of the documents folder; "".
  std::string ProjectDir(std::string_view path) const;
  // True for a document of the documents folder or of a project folder inside it.
  bool Managed(std::string_view path) const;
  // Closes document id when open, releases its lock and drops every recent file with its id.
  // Its files and its id-table entry stay.
  void Forget(std::string_view id);
  // Moves a managed project to the home folder's trash: the whole project folder when the
  // document is alone in it, else the document, its asset folder and its comments file. Drops
  // the crash backup and the id-table entry. Errors: ErrNotManaged, "create trash folder:
  // ...", "move <name> to the Trash: ...". The caller has forgotten the document first.
  base::Status Trash(std::string_view path);
  // Renames document id (open or not) to SafeName(name) with its extension kept, moving its
  // asset folder, comments file and, for the sole document of a project folder, the folder;
  // the id stays. Errors: ErrUnknownDocument, ErrNameTaken, a BusyError (another process holds
  // a document not open here), "rename asset folder: ...", "rename document: ...", "copy
  // document: ...", "save renamed document: ...", "move comments: ...".
  base::Result<Renamed> Rename(std::string_view id, std::string_view name);

  // Moves every legacy flat document of the documents folder into a project folder of its
  // own, after reproducing its files under backup (migrate.cpp). Run once at start, before
  // any document is opened.
  Migration MigrateFlat(std::string_view backup);

 private:
  // The right to work on one document id: while a claim is held, no other open, rename or
  // forget of that id runs in this process, and Close waits. Claims are what let the files be
  // read and written without holding mu_. A claim is made with mu_ held and the id unclaimed,
  // and ends (taking mu_) when destroyed, so it must outlive the lock it was made under.
  class Claim {
   public:
    Claim(Manager& m, std::string id);
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim();

   private:
    Manager* m_;
    std::string id_;
  };
  // Waits, with lock holding mu_, until no claim on id is held. The caller then claims the id
  // (a Claim made under the same lock) or finds what the last claim left.
  void waitUnclaimed(std::unique_lock<std::mutex>& lock, std::string_view id);

  // Puts a path first in the recent files.
  void recordRecent(const std::string& absPath);

  base::Result<std::shared_ptr<Document>> load(const std::string& abs, const std::string& id);
  base::Result<std::string> makeFreeDir(const std::string& root, const std::string& name) const;
  base::Status writeNewDocument(const std::string& path) const;
  // The document paths of the documents folder, its own and those of its folders, in name
  // order.
  std::vector<std::string> documentsFolderPaths() const;
  // Moves an open document's file and asset folder and rebases its tree and history.
  base::Status moveDocument(Document& d, const std::string& from, const std::string& to);
  // Puts the recent files that are from in place of to.
  void repoint(const std::string& from, const std::string& to, const std::string& id);
  base::Result<Moved> migrateOne(const std::string& root, const std::string& from,
                                 const std::string& backup);

  const std::string documentsDir_;
  const std::string backupDir_;
  const std::string trashDir_;
  std::unique_ptr<LockTable> locks_;
  std::unique_ptr<IdentityTable> ids_;
  std::unique_ptr<RecentList> recents_;
  PendingFactory pendings_;
  base::Clock& clock_;
  const fsx::Ops& ops_;

  // Guards docs_ and claimed_; never held while a file is read or written, so that a slow or
  // refused file of one document does not stop the listing and opening of the others.
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Document>, std::less<>> docs_;
  std::set<std::string, std::less<>> claimed_;  // ids with a Claim held
  std::condition_variable unclaimed_;           // a claim ended
  // Serialises the read-change-write of the recent files.
  std::mutex recentsMu_;
};

// The manager of a process, built from the settings. What options leave empty gets the real
// parts over the home folder: the lock files of "run/locks" (FileLocks), the id table
// "ids.json" (IDTable), the recent files and the pending generations.
std::unique_ptr<Manager> NewManager(const config::Config& cfg, ManagerOptions options = {});

// Applies the upgrade of older files and the defaults of a tree read from a file: "children"
// [], "variables" {} and "themes" {} where missing or null.
void normalizeRoot(json::Value root);

}  // namespace vantle::doc
