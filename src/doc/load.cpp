// Reading a document file into an open document: the newest copy wins, whether it is the file
// itself, a temporary file left by an interrupted write, or a crash backup.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "doc/atomic_write.h"
#include "doc/manager.h"
#include "doc/names.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "json/parse.h"
#include "schema/migrate.h"

namespace vantle::doc {

namespace {

int64_t ModTime(const struct stat& st) {
  // The cast comes before the multiplication so the arithmetic is 64-bit; 2 s and 5 ns give
  // 2'000'000'005.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

fileSig SigOf(const struct stat& st) {
  return fileSig{.set = true, .size = static_cast<int64_t>(st.st_size), .mod = ModTime(st)};
}

base::Result<json::Value> ParseObject(std::string_view text) {
  auto v = json::Parse(text);
  if (!v) return base::Fail(v.error());
  // Valid JSON is not enough: a text such as "[]" parses and still fails here, because the callers
  // go on to use the root by key.
  if (!v->IsObject()) return base::Fail("document is not a JSON object");
  return std::move(*v);
}

// A copy that is newer than the file, reads and parses: its bytes and tree.
struct Adopted {
  // Kept beside the tree so load can write the copy back byte for byte instead of serialising root
  // again.
  std::string bytes;
  json::Value root;
};
// Every failure answers nullopt, so a missing, unreadable or broken copy never fails the load,
// which goes on with the tree it already has.
std::optional<Adopted> NewerCopy(const std::string& path, int64_t than, const fsx::Ops& ops) {
  struct stat st{};
  // Equal times do not count as newer: with than = 1000, a copy at 1000 is passed over and one at
  // 1001 is read.
  if (ops.stat(path.c_str(), &st) != 0 || ModTime(st) <= than) return std::nullopt;
  auto bytes = ReadDocumentFile(path, ops);
  if (!bytes) return std::nullopt;
  auto root = ParseObject(*bytes);
  if (!root) return std::nullopt;
  return Adopted{std::move(*bytes), std::move(*root)};
}

}  // namespace

// The document file, its copies and Peek all read through here, so one size limit holds for them
// all.
base::Result<std::string> ReadDocumentFile(const std::string& path, const fsx::Ops& ops) {
  return fsx::ReadRegularFile(path, MaxDocumentBytes, ops);
}

void normalizeRoot(json::Value root) {
  schema::MigrateLayouts(root);
  if (root.Get("children").IsNull()) root.Set("children", json::Value::Array());
  if (root.Get("variables").IsNull()) root.Set("variables", json::Value::Object());
  if (root.Get("themes").IsNull()) root.Set("themes", json::Value::Object());
}

// The file itself must read, parse and stat before a copy is considered, since the copies are
// measured against its modification time. Failing to write an adopted copy back is no error: the
// load continues with the copy's tree.
base::Result<std::shared_ptr<Document>> Manager::load(const std::string& abs,
                                                      const std::string& id) {
  auto bytes = ReadDocumentFile(abs, ops_);
  if (!bytes) return base::Fail(base::Wrapf(bytes.error(), "read {}", abs));
  auto parsed = ParseObject(*bytes);
  if (!parsed) return base::Fail(base::Wrapf(parsed.error(), "parse {}", abs));
  json::Value root = std::move(*parsed);
  struct stat st{};
  if (ops_.stat(abs.c_str(), &st) != 0) {
    return base::Fail(fsx::PathError("stat", abs, errno));
  }
  fileSig sig = SigOf(st);

  // A write that was interrupted after its temporary file was complete.
  if (auto tmp = NewerCopy(TempPathFor(abs), sig.mod, ops_)) {
    root = std::move(tmp->root);
    if (AtomicWrite(abs, tmp->bytes, ops_) && ops_.stat(abs.c_str(), &st) == 0) sig = SigOf(st);
  }
  // A crash backup written after the file.
  const std::string backup = backupPathFor(id);
  if (auto copy = NewerCopy(backup, sig.mod, ops_)) {
    root = std::move(copy->root);
    // The backup is removed only after its bytes have reached the file; when the write fails it
    // stays for a later load.
    if (AtomicWrite(abs, copy->bytes, ops_)) (void)ops_.unlink(backup.c_str());
  }

  std::unique_ptr<PendingRecords> pendings =
      pendings_ ? pendings_() : std::make_unique<NoPendings>();
  normalizeRoot(root);
  // Needs the final tree, so it runs after both copies have been settled and before root is moved
  // into the document.
  pendings->DropOrphaned(root);

  // Adopting a backup rewrites the file without refreshing sig; without this stat the document
  // would hold the signature of the replaced file. When stat fails, the earlier signature is kept.
  if (ops_.stat(abs.c_str(), &st) == 0) sig = SigOf(st);
  auto d = Document::Make(Document::Setup{.id = id,
                                          .path = abs,
                                          .tree = schema::Document(std::move(root)),
                                          .backupDir = backupDir_,
                                          .disk = sig,
                                          .clock = &clock_,
                                          .ops = &ops_,
                                          .pendings = std::move(pendings)});
  d->startEvents();
  return d;
}

// Looks at the file alone: no newer copy is adopted, nothing is written back, and no disk
// signature, pending records or events are set up.
base::Result<std::shared_ptr<Document>> Manager::Peek(std::string_view path) const {
  const std::string p(path);
  auto bytes = ReadDocumentFile(p, ops_);
  if (!bytes) return base::Fail(base::Wrapf(bytes.error(), "read {}", p));
  auto root = ParseObject(*bytes);
  if (!root) return base::Fail(base::Wrapf(root.error(), "parse {}", p));
  normalizeRoot(*root);
  return Document::Make(Document::Setup{.id = IDForPath(p),
                                        .path = p,
                                        .tree = schema::Document(std::move(*root)),
                                        .backupDir = backupDir_,
                                        .clock = &clock_,
                                        .ops = &ops_});
}

}  // namespace vantle::doc
