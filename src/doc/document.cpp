/*
 * Reads, memoises, saves and shuts down an open document. The public accessors here take the state
 * lock themselves, while rootJSON and saveLocked expect it held, as the mutex is not recursive. A
 * save turns the tree into compact bytes cached by root, indents them, sets aside a version
 * written by another program, replaces the file, then records the saved revision and the new file
 * signature. Close first bars further saves, then stops and joins the delivery task once.
 */
#include "doc/document.h"

#include <sys/stat.h>

#include <utility>

#include "doc/names.h"
#include "doc/atomic_write.h"
#include "fsx/path.h"

namespace vantle::doc {

json::Value DocInfo::ToJSON() const {
  return json::Value::Record({{"id", ID},
                              {"path", Path},
                              {"name", Name},
                              {"revision", static_cast<double>(Revision)},
                              {"dirty", Dirty}});
}

// Members initialise in declaration order, so backupPath_ must stay declared after id_ and
// backupDir_: id "d1" and folder "/b" give "/b/d1.vnt". clock_ and ops_ are references, so
// whatever setup points at must outlive the document.
Document::Document(Setup setup)
    : id_(std::move(setup.id)),
      clock_(setup.clock ? *setup.clock : base::RealClock()),
      ops_(setup.ops ? *setup.ops : fsx::SystemOps()),
      backupDir_(std::move(setup.backupDir)),
      backupPath_(fsx::Join({backupDir_, id_ + std::string(DocumentExt)})),
      path_(std::move(setup.path)),
      disk_(setup.disk),
      doc_(std::move(setup.tree)),
      pendings_(setup.pendings ? std::move(setup.pendings) : std::make_unique<NoPendings>()) {}

// The constructor is private, which rules out std::make_shared. Attach runs only once a shared_ptr
// owns the document, so shared_from_this already works there.
std::shared_ptr<Document> Document::Make(Setup setup) {
  std::shared_ptr<Document> d(new Document(std::move(setup)));
  d->pendings_->Attach(*d);
  return d;
}

Document::~Document() { Close(); }

std::string Document::Path() const {
  std::lock_guard lock(mu_);
  return path_;
}

DocInfo Document::Info() const {
  std::lock_guard lock(mu_);
  // Dirty compares revisions, not contents: saved at 7 and then undone to 8, the document is dirty
  // even if the tree equals an earlier saved one.
  return DocInfo{.ID = id_,
                 .Path = path_,
                 .Name = DisplayName(path_),
                 .Revision = revision_,
                 .Dirty = revision_ != savedRevision_};
}

base::Result<std::string> Document::Content() const {
  std::lock_guard lock(mu_);
  auto raw = rootJSON();
  if (!raw) return base::Fail(base::Wrap("serialize document", raw.error()));
  return IndentJSON(**raw);
}

base::Result<schema::Document> Document::Tree() const {
  std::lock_guard lock(mu_);
  return doc_.Clone();
}

int64_t Document::Revision() const {
  std::lock_guard lock(mu_);
  return revision_;
}

base::Status Document::Save() {
  std::string path;
  {
    std::lock_guard lock(mu_);
    TRY(saveLocked());
    // Copied under the same lock as the write, so the event names the file just written even if a
    // rename follows.
    path = path_;
  }
  Notify(Event{"saved", json::Value::Object({{"path", path}})});
  return base::Ok();
}

void Document::SetAutosave(bool on) {
  std::lock_guard lock(mu_);
  autosave_ = on;
}

json::Value Document::Globals() const {
  std::lock_guard lock(mu_);
  return json::Value::Object(globals_.Members());
}

void Document::SetGlobals(json::Value globals) {
  std::lock_guard lock(mu_);
  globals_ = std::move(globals);
}

schema::Document Document::SharedTree() const {
  std::lock_guard lock(mu_);
  return doc_;
}

std::shared_ptr<const void> Document::Memo(std::string_view key) const {
  std::lock_guard lock(mu_);
  if (!memos_.root.SameAs(doc_.Root)) return nullptr;
  auto it = memos_.values.find(key);
  return it == memos_.values.end() ? nullptr : it->second;
}

void Document::KeepMemo(std::string_view key, std::shared_ptr<const void> value) {
  std::lock_guard lock(mu_);
  if (!memos_.root.SameAs(doc_.Root)) {
    // Kept for an earlier tree: those values go, and with them the hold on that tree.
    memos_.values.clear();
    // Holding the root keeps that tree alive, so no later tree can be mistaken for it by identity.
    memos_.root = doc_.Root;
  }
  memos_.values.insert_or_assign(std::string(key), std::move(value));
}

void Document::KeepMemoOfChange(std::string_view key, std::shared_ptr<const void> value) {
  std::lock_guard lock(mu_);
  changeMemos_.insert_or_assign(std::string(key), std::move(value));
}

std::string Document::Editor() const {
  std::lock_guard lock(mu_);
  return editor_;
}

void Document::setEditor(std::string_view actor) {
  std::lock_guard lock(mu_);
  editor_ = actor;
}

void Document::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropSpareLocked();
  }
  std::call_once(closeOnce_, [this] {
    {
      // Set under the queue lock so that a task between checking stop_ and going to sleep cannot
      // miss the wake-up.
      std::lock_guard lock(queueMu_);
      stop_ = true;
    }
    wakeCv_.notify_all();
    // Close may run on the delivery task itself, and a thread cannot join itself.
    if (task_.joinable() && task_.get_id() != std::this_thread::get_id()) task_.join();
  });
}

// The returned pointer shares the bytes, so they stay valid after the cache moves on to another
// root. A failed serialisation leaves the cache as it was.
base::Result<std::shared_ptr<const std::string>> Document::rootJSON() const {
  if (raw_.For(doc_.Root)) return raw_.bytes;
  auto bytes = CompactJSON(doc_.Root);
  if (!bytes) return base::Fail(bytes.error());
  raw_ = CachedJSON{doc_.Root, std::make_shared<const std::string>(std::move(*bytes))};
  return raw_.bytes;
}

Document::Compared Document::sameRoot(const std::string& reference, const json::Value& root,
                                      const SerialCache* earlier,
                                      const UntouchedPieces* untouched) {
  // The file form is made on the same pass: it is wanted whenever something changed, and
  // indenting each piece right after writing it costs less than a second pass.
  auto text = SerialForms(root, /*withFileForm=*/true, earlier, untouched);
  if (!text) return {};
  Compared c;
  // Must precede the move below, which takes the bytes away.
  c.same = text->bytes == reference;
  c.bytes = std::make_shared<const std::string>(std::move(text->bytes));
  c.fileParts = std::move(text->fileParts);
  c.kept = std::move(text->kept);
  return c;
}

// A failed stat gives an unset signature, which saveLocked treats as unknown. Time is one count: 2
// s and 5 ns become 2000000005.
fileSig Document::statSig(const std::string& path) const {
  struct stat st{};
  if (ops_.stat(path.c_str(), &st) != 0) return {};
  return fileSig{.set = true,
                 .size = static_cast<int64_t>(st.st_size),
                 .mod = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                        st.st_mtim.tv_nsec};
}

base::Status Document::saveLocked(std::span<const std::string_view> fileForm) {
  if (closed_) return base::Fail(ErrClosed);
  // made and whole live at function scope because fileForm may view them until AtomicWrite
  // returns.
  std::string made;
  std::string_view whole;
  if (fileForm.empty()) {
    auto raw = rootJSON();
    if (!raw) return base::Fail(base::Wrap("serialize document", raw.error()));
    made = IndentJSON(**raw);
    whole = made;
    fileForm = std::span<const std::string_view>(&whole, 1);
  }
  // Another program wrote the file since we last read or wrote it: keep its version before
  // ours replaces it.
  if (const fileSig now = statSig(path_); now.set && disk_.set && now != disk_) {
    TRY(keepExternalLocked());
  }
  // The replaced file is closed by the delivery task: dropping the last name and handle of a
  // file of megabytes frees its blocks, which takes as long as the flush itself.
  fsx::File replaced;
  TRY(AtomicWrite(path_, fileForm, ops_, &replaced));
  if (replaced.IsOpen()) reclaim(std::make_shared<fsx::File>(std::move(replaced)));
  // Reached only after a successful write, so a failed save leaves the document dirty.
  savedRevision_ = revision_;
  // Without the new signature, the next save would take our own write for another program's.
  if (const fileSig written = statSig(path_); written.set) disk_ = written;
  return base::Ok();
}

}  // namespace vantle::doc
