#include "doc/manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "doc/atomic_write.h"
#include "doc/locks.h"
#include "doc/names.h"
#include "doc/pending.h"
#include "doc/serial.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "schema/document.h"

namespace vantle::doc {

namespace {

base::Result<std::string> Absolute(std::string_view path) {
  if (!path.empty() && path.front() == '/') return fsx::Clean(path);
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return base::Fail(fsx::PathError("getwd", ".", errno));
    buf.resize(buf.size() * 2);
  }
  return fsx::Join({buf.data(), path});
}

}  // namespace

std::unique_ptr<Manager> NewManager(const config::Config& cfg, ManagerOptions options) {
  // The real tables: locks that other processes see, ids that survive renames.
  if (!options.locks) {
    options.locks = std::make_unique<FileLocks>(fsx::Join({cfg.Home, "run", "locks"}),
                                                LockOptions{.clock = options.clock});
  }
  if (!options.ids) {
    options.ids = std::make_unique<IDTable>(fsx::Join({cfg.Home, "ids.json"}),
                                            options.ops ? *options.ops : fsx::SystemOps());
  }
  // The recent files in the home folder, and generations tracked per document.
  if (!options.recents) {
    options.recents = std::make_unique<RecentsFile>(fsx::Join({cfg.Home, "recents.json"}),
                                                    options.ops ? *options.ops : fsx::SystemOps());
  }
  if (!options.pendings) {
    options.pendings = PendingTables(options.clock ? *options.clock : base::RealClock());
  }
  return std::make_unique<Manager>(cfg, std::move(options));
}

Manager::Manager(const config::Config& cfg, ManagerOptions options)
    : documentsDir_(fsx::Clean(cfg.DocumentsDir())),
      backupDir_(fsx::Clean(cfg.BackupDir())),
      trashDir_(fsx::Join({cfg.Home, "trash"})),
      locks_(options.locks ? std::move(options.locks) : std::make_unique<ProcessLocks>()),
      ids_(options.ids ? std::move(options.ids) : std::make_unique<PathIDs>()),
      recents_(options.recents ? std::move(options.recents) : std::make_unique<MemoryRecents>()),
      pendings_(std::move(options.pendings)),
      clock_(options.clock ? *options.clock : base::RealClock()),
      ops_(options.ops ? *options.ops : fsx::SystemOps()) {}

Manager::~Manager() { Close(); }

std::string Manager::backupPathFor(std::string_view id) const {
  return fsx::Join({backupDir_, std::string(id) + std::string(DocumentExt)});
}

Manager::Claim::Claim(Manager& m, std::string id) : m_(&m), id_(std::move(id)) {
  m_->claimed_.insert(id_);
}

Manager::Claim::~Claim() {
  {
    std::lock_guard lock(m_->mu_);
    m_->claimed_.erase(id_);
  }
  m_->unclaimed_.notify_all();
}

void Manager::waitUnclaimed(std::unique_lock<std::mutex>& lock, std::string_view id) {
  unclaimed_.wait(lock, [&] { return !claimed_.contains(id); });
}

void Manager::recordRecent(const std::string& absPath) {
  std::lock_guard lock(recentsMu_);
  recents_->Record(absPath);
}

base::Result<std::shared_ptr<Document>> Manager::Open(std::string_view path) {
  // The system would end the name at the NUL and make a file the caller never named.
  if (path.find('\0') != std::string_view::npos) return base::Fail(ErrNulInPath);
  auto resolved = Absolute(path);
  if (!resolved) return base::Fail(base::Wrap("resolve path", resolved.error()));
  std::string abs = std::move(*resolved);
  if (!IsDocumentPath(abs)) abs += DocumentExt;
  if (UnnamedDocumentPath(abs)) return base::Fail(UnnamedDocumentError(abs));
  const std::string id = ids_->IDFor(abs);

  // One open of a document at a time: a second open of the same path waits for the first and
  // gets its document. Opens of other documents, listings and look-ups go on meanwhile, since
  // the manager's lock is not held while the lock is waited for or the file read.
  std::optional<Claim> claim;
  {
    std::unique_lock lock(mu_);
    waitUnclaimed(lock, id);
    if (auto it = docs_.find(id); it != docs_.end()) return it->second;
    claim.emplace(*this, id);
  }

  TRY(locks_->Acquire(id, abs, lockWait));
  struct stat st{};
  if (ops_.stat(abs.c_str(), &st) != 0 && errno == ENOENT) {
    // Another creator may win the race for the name; its file is then loaded like any other.
    if (auto made = writeNewDocument(abs); !made && fsx::Errno(made.error()) != EEXIST) {
      locks_->Release(id);
      return base::Fail(made.error());
    }
  }
  auto d = load(abs, id);
  if (!d) {
    locks_->Release(id);
    return base::Fail(d.error());
  }
  {
    std::lock_guard lock(mu_);
    docs_.emplace(id, *d);
  }
  recordRecent(abs);
  return *d;
}

base::Result<std::shared_ptr<Document>> Manager::Create(std::string_view name) {
  const std::string safe = SafeName(TrimExt(name));
  if (auto st = fsx::MkdirAll(documentsDir_, 0755, ops_); !st) {
    return base::Fail(base::Wrap("create documents dir", st.error()));
  }
  const std::string dir = TRY(makeFreeDir(documentsDir_, safe));
  const std::string path = fsx::Join({dir, fsx::Base(dir) + std::string(DocumentExt)});
  if (auto st = writeNewDocument(path); !st) {
    ::rmdir(dir.c_str());  // only succeeds while the folder is empty, as it should be
    return base::Fail(st.error());
  }
  return Open(path);
}

std::shared_ptr<Document> Manager::Get(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = docs_.find(id);
  return it == docs_.end() ? nullptr : it->second;
}

void Manager::Close() {
  std::unique_lock lock(mu_);
  // A document still loading would otherwise land in the emptied table with its lock released.
  unclaimed_.wait(lock, [&] { return claimed_.empty(); });
  for (auto& [id, d] : docs_) d->Close();
  docs_.clear();
  locks_->ReleaseAll();
}

bool Manager::Generating() const {
  std::vector<std::shared_ptr<Document>> open;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, d] : docs_) open.push_back(d);
  }
  for (const auto& d : open) {
    if (d->Pendings().Generating()) return true;
  }
  return false;
}

base::Result<std::string> Manager::makeFreeDir(const std::string& root,
                                               const std::string& name) const {
  for (int i = 1;; ++i) {
    const std::string candidate = i == 1 ? name : name + "-" + std::to_string(i);
    // A legacy flat project of that name still owns it.
    struct stat st{};
    const std::string legacy = fsx::Join({root, candidate + std::string(LegacyDocumentExt)});
    if (ops_.lstat(legacy.c_str(), &st) == 0) continue;
    const std::string dir = fsx::Join({root, candidate});
    if (ops_.mkdir(dir.c_str(), 0755) == 0) return dir;
    if (errno == EEXIST) continue;
    return base::Fail(base::Wrap("create project folder", fsx::PathError("mkdir", dir, errno)));
  }
}

base::Status Manager::writeNewDocument(const std::string& path) const {
  auto compact = CompactJSON(schema::NewDocument().Root);
  if (!compact) return base::Fail(base::Wrap("serialize new document", compact.error()));
  const std::string bytes = IndentJSON(*compact);
  // Written beside the target and given its name only when whole: a write that fails (a full
  // disk) leaves no empty document behind that could be listed but never opened.
  const std::string tmp = TempPathFor(path);
  auto f = fsx::Open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644, ops_);
  if (!f) return base::Fail(base::Wrapf(f.error(), "create document {}", path));
  fsx::TempFileGuard guard(*f, ops_);
  if (auto st = f->Write(bytes); !st) return base::Fail(base::Wrapf(st.error(), "write new document {}", path));
  if (auto st = f->Sync(); !st) return base::Fail(base::Wrapf(st.error(), "write new document {}", path));
  if (auto st = f->Close(); !st) return base::Fail(base::Wrapf(st.error(), "close new document {}", path));
  if (const int err = RenameNoReplace(tmp, path); err != 0) {
    return base::Fail(base::Wrapf(fsx::LinkError("rename", tmp, path, err), "create document {}", path));
  }
  guard.Keep();
  return base::Ok();
}

}  // namespace vantle::doc
