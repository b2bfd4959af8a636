/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target, so the
 * old contents stay until the new ones are written. Begin creates the temporary, the caller writes
 * through Temp(), and Commit closes and renames it. A Replacement that ends uncommitted removes
 * its temporary.
 */
#include "fsx/replace.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/rename.h"

namespace vantle::fsx {

// Only the address of ops is kept, so the table must outlive the object.
Replacement::Replacement(std::string path, File temp, ReplaceOptions options, const Ops& ops)
    : path_(std::move(path)), temp_(std::move(temp)), options_(std::move(options)), ops_(&ops) {}

// The source is marked committed, or its destructor would unlink the file that now belongs to the
// new object.
Replacement::Replacement(Replacement&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      options_(std::move(other.options_)),
      ops_(other.ops_),
      closed_(other.closed_),
      committed_(std::exchange(other.committed_, true)) {}

Replacement::~Replacement() {
  if (committed_) return;
  (void)temp_.Close();
  (void)ops_->unlink(temp_.Path().c_str());
}

base::Result<Replacement> Replacement::Begin(std::string_view path, ReplaceOptions options,
                                             const Ops& ops) {
  std::string target(path);
  FileMode created = options.mode;
  if (options.privateUntilWritten) {
    // A new name gets these bits at creation (the creation mask only takes bits away); a
    // leftover ".tmp" keeps its own bits through the truncation, so they are set.
    created = FileMode{.bits = 0600, .exact = options.tempPattern.empty()};
  }
  File temp;
  if (options.tempPattern.empty()) {
    const std::string name = target + ".tmp";
    temp = TRY(Open(name, O_WRONLY | O_CREAT | O_TRUNC, created.bits, ops));
    // The creation mask may have cut the bits: 0644 under a mask of 077 becomes 0600.
    if (created.exact && ops.fchmod(temp.Fd(), created.bits) != 0) {
      // Built before the cleanup, whose calls may change errno.
      base::Error err = PathError("chmod", name, errno);
      (void)temp.Close();
      (void)ops.unlink(name.c_str());
      return base::Fail(err);
    }
  } else {
    // CreateTemp's exclusive creation never follows a link planted at the new name.
    temp = TRY(CreateTemp(Dir(target), options.tempPattern, created, ops));
  }
  return Replacement(std::move(target), std::move(temp), std::move(options), ops);
}

base::Status Replacement::Close() {
  if (closed_) return base::Ok();
  closed_ = true;
  if (options_.syncFile) {
    if (auto st = temp_.Sync(); !st) {
      (void)temp_.Close();
      return st;
    }
  }
  // The final mode comes only after all writing, so others cannot read a half-written file.
  if (options_.privateUntilWritten && ops_->fchmod(temp_.Fd(), options_.mode.bits) != 0) {
    base::Error err = PathError("chmod", temp_.Path(), errno);
    (void)temp_.Close();
    return base::Fail(err);
  }
  return temp_.Close();
}

base::Status Replacement::Commit(File* replaced) {
  TRY(Close());
  File old;
  if (replaced != nullptr) {
    // Opened before the rename, while the name still leads to the old file. A failure is
    // tolerated, as there may be none.
    if (auto f = Open(path_, O_RDONLY, 0, *ops_)) old = std::move(*f);
  }
  TRY(Rename(temp_.Path(), path_, *ops_));
  committed_ = true;
  if (options_.syncFolder) {
    // Makes the new name itself durable. The result is dropped because the replacement has already
    // happened.
    if (auto dir = Open(Dir(path_), O_RDONLY | O_DIRECTORY, 0, *ops_)) (void)dir->Sync();
  }
  if (replaced != nullptr) *replaced = std::move(old);
  return base::Ok();
}

base::Status ReplaceFile(std::string_view path, std::string_view data,
                         const ReplaceOptions& options, const Ops& ops) {
  Replacement r = TRY(Replacement::Begin(path, options, ops));
  // On failure r goes out of scope uncommitted and removes the temporary.
  TRY(r.Temp().Write(data));
  return r.Commit();
}

}  // namespace vantle::fsx
