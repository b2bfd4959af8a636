// Renaming a project: the document file, its asset folder, its comments file and, for the sole
// document of a project folder, the folder itself move to the new name while the document
// keeps its id. Relative asset URLs in the tree and in the undo and redo history follow the
// asset folder, so that undo and redo keep pointing at the moved files.
#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <utility>

#include "base/strings.h"
#include "doc/assets.h"
#include "doc/identity.h"
#include "doc/locks.h"
#include "doc/manager.h"
#include "doc/names.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/rename.h"
#include "json/parse.h"

namespace vantle::doc {

namespace {

// Anything but a clear "not there" counts as there: a name that cannot be checked is not free.
bool taken(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string extensionOf(const std::string& path) {
  const std::string base = fsx::Base(path);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? "" : base.substr(dot);
}

// The steps of a stack, rebased: each tree they give back gets its relative asset URLs moved
// from `from` to `to`, and each step is made anew between the rebased trees. oldNext and
// newNext are the bytes the newest step follows, before and after the move. A step that
// cannot be read ends the history there: it and the older steps go, since none of them could
// be undone to.
std::deque<Snapshot> rebaseSteps(const std::deque<Snapshot>& list, std::string_view oldNext,
                                 std::string_view newNext, std::string_view from,
                                 std::string_view to) {
  std::deque<Snapshot> out;
  std::string oldTree(oldNext);
  std::string newTree(newNext);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto bytes = stepBack(*it, oldTree);
    if (!bytes) break;
    auto tree = json::Parse(*bytes);
    if (!tree) break;
    auto compact = CompactJSON(rebaseURLs(*tree, from, to));
    if (!compact) break;
    auto step = stepBetween(newTree, *compact);
    if (!step) break;
    out.push_front(std::move(*step));
    oldTree = std::move(*bytes);
    newTree = std::move(*compact);
  }
  return out;
}

}  // namespace

base::Status Manager::moveDocument(Document& d, const std::string& from, const std::string& to) {
  // A running script or live edit ends first.
  WriterGuard writer(d.wmu_);
  std::lock_guard lock(d.mu_);

  const std::string oldAssets = assetDir(from);
  const std::string newAssets = assetDir(to);
  const bool hasAssets = taken(oldAssets);
  if (hasAssets) {
    if (auto st = fsx::Rename(oldAssets, newAssets, ops_); !st) {
      return base::Fail(base::Wrap("rename asset folder", st.error()));
    }
  }
  auto moveBack = [&] {
    (void)fsx::Rename(to, from, ops_);
    if (hasAssets) (void)fsx::Rename(newAssets, oldAssets, ops_);
  };
  if (auto st = fsx::Rename(from, to, ops_); !st) {
    if (hasAssets) (void)fsx::Rename(newAssets, oldAssets, ops_);
    return base::Fail(base::Wrap("rename document", st.error()));
  }

  const std::string fromPrefix = "./" + fsx::Base(oldAssets) + "/";
  const std::string toPrefix = "./" + fsx::Base(newAssets) + "/";
  // The copy goes through the serialised form, so that nothing of the old tree is shared; its
  // compact bytes are what the undo and redo steps then follow.
  auto raw = d.rootJSON();
  json::Value copy;
  std::string rebased;
  if (auto made = [&]() -> base::Status {
        if (!raw) return base::Fail(raw.error());
        copy = rebaseURLs(TRY(json::Parse(**raw)), fromPrefix, toPrefix);
        rebased = TRY(CompactJSON(copy));
        return base::Ok();
      }();
      !made) {
    moveBack();
    return base::Fail(base::Wrap("copy document", made.error()));
  }

  schema::Document prevTree = d.doc_;
  std::deque<Snapshot> prevUndo = d.undoStack_;
  std::deque<Snapshot> prevRedo = d.redoStack_;
  CachedJSON prevRaw = d.raw_;
  const std::string prevPath = d.path_;

  d.dropSpareLocked();
  d.undoStack_ = rebaseSteps(d.undoStack_, **raw, rebased, fromPrefix, toPrefix);
  d.redoStack_ = rebaseSteps(d.redoStack_, **raw, rebased, fromPrefix, toPrefix);
  d.doc_ = schema::Document(std::move(copy));
  d.raw_ = CachedJSON{d.doc_.Root, std::make_shared<const std::string>(std::move(rebased))};
  d.path_ = to;

  if (auto st = d.saveLocked(); !st) {
    d.doc_ = std::move(prevTree);
    d.raw_ = std::move(prevRaw);
    d.undoStack_ = std::move(prevUndo);
    d.redoStack_ = std::move(prevRedo);
    d.path_ = prevPath;
    moveBack();
    return base::Fail(base::Wrap("save renamed document", st.error()));
  }
  return base::Ok();
}

base::Result<Renamed> Manager::Rename(std::string_view id, std::string_view name) {
  const std::string oldPath = PathFor(id);
  if (oldPath.empty()) return base::Fail(ErrUnknownDocument);
  const std::string newName = SafeName(TrimExt(name)) + extensionOf(oldPath);
  const std::string newPath = fsx::Join({fsx::Dir(oldPath), newName});
  if (newPath == oldPath) return Renamed{oldPath, oldPath};
  const bool caseOnly = base::EqualFold(newPath, oldPath);

  const std::string project = ProjectDir(oldPath);
  const bool moveFolder = !project.empty() && soleDocument(project, oldPath);
  const std::string newFolder = fsx::Join({documentsDir_, TrimExt(newName)});
  if (!caseOnly) {
    if (taken(newPath) || taken(assetDir(newPath)) || taken(newPath + ".comments.json") ||
        (moveFolder && !base::EqualFold(newFolder, project) && taken(newFolder))) {
      return base::Fail(ErrNameTaken);
    }
  }

  const std::string docID(id);
  // The files move without the manager's lock held; the claim keeps every other open, rename
  // and forget of this document out until the move is done.
  std::optional<Claim> claim;
  std::shared_ptr<Document> d;
  {
    std::unique_lock lock(mu_);
    waitUnclaimed(lock, docID);
    claim.emplace(*this, docID);
    if (auto it = docs_.find(docID); it != docs_.end()) d = it->second;
  }
  const bool wasOpen = d != nullptr;
  if (!wasOpen) {
    // Not open here: another process may have it, and then it is not ours to move.
    TRY(locks_->Acquire(docID, oldPath, std::chrono::nanoseconds(0)));
    auto loaded = load(oldPath, docID);
    if (!loaded) {
      locks_->Release(docID);
      return base::Fail(loaded.error());
    }
    d = std::move(*loaded);
  }
  struct TemporaryOpen {
    Manager& m;
    std::shared_ptr<Document> d;
    bool active;
    ~TemporaryOpen() {
      if (!active) return;
      d->Close();
      m.locks_->Release(d->ID());
    }
  } temporary{*this, d, !wasOpen};

  TRY(moveDocument(*d, oldPath, newPath));

  const std::string oldComments = oldPath + ".comments.json";
  if (auto st = fsx::Rename(oldComments, newPath + ".comments.json", ops_);
      !st && !fsx::IsNotExist(st.error())) {
    if (auto back = moveDocument(*d, newPath, oldPath); !back) {
      return base::Fail(base::Errorw(
          st.error(), "move comments: {} (and moving the document back failed: {})", st.error(),
          back.error()));
    }
    return base::Fail(base::Wrap("move comments", st.error()));
  }

  std::string finalPath = newPath;
  if (moveFolder && newFolder != project) {
    std::lock_guard state(d->mu_);
    // A folder that cannot be renamed leaves the document under its new name in the old one.
    if (fsx::Rename(project, newFolder, ops_)) {
      finalPath = fsx::Join({newFolder, newName});
      d->path_ = finalPath;
    }
  }

  repoint(oldPath, finalPath, docID);
  if (wasOpen) {
    d->Notify(Event{"renamed", json::Value::Object({{"path", finalPath},
                                                     {"name", DisplayName(finalPath)}})});
  }
  return Renamed{oldPath, finalPath};
}

}  // namespace vantle::doc
