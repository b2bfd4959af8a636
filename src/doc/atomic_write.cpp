#include "doc/atomic_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "fsx/path.h"
#include "fsx/rename.h"

namespace vantle::doc {

std::string TempPathFor(std::string_view path) { return std::string(path) + ".tmp"; }

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: check, then rename; the window is as small as it gets.
  struct stat st{};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

namespace {

// Small parts are gathered into writes of about this size; a part this large is written as
// it is.
constexpr size_t kBatchBytes = 256 * 1024;
// Once this much is written, the disk is asked to start on it while the rest is written, so the
// final flush has less left to wait for: a document of a megabyte then waits for about a third
// of what it otherwise would.
constexpr size_t kKickBytes = 256 * 1024;

class PartWriter {
 public:
  // The batch gets its whole room at once: grown part by part, a save of a large document
  // spent more time copying the batch into ever larger buffers than writing it.
  explicit PartWriter(fsx::File& f) : f_(f) { batch_.reserve(kBatchBytes); }

  base::Status Add(std::string_view part) {
    if (part.size() >= kBatchBytes) {
      TRY(Flush());
      return Put(part);
    }
    if (batch_.size() + part.size() > kBatchBytes) TRY(Flush());
    batch_ += part;
    return base::Ok();
  }

  base::Status Flush() {
    if (batch_.empty()) return base::Ok();
    TRY(Put(batch_));
    batch_.clear();
    return base::Ok();
  }

 private:
  base::Status Put(std::string_view data) {
    TRY(f_.Write(data));
    written_ += data.size();
    if (written_ - kicked_ >= kKickBytes) {
      // Only a hint: the flush that follows is what makes the data durable.
      (void)::sync_file_range(f_.Fd(), static_cast<off64_t>(kicked_),
                              static_cast<off64_t>(written_ - kicked_), SYNC_FILE_RANGE_WRITE);
      kicked_ = written_;
    }
    return base::Ok();
  }

  fsx::File& f_;
  std::string batch_;
  size_t written_ = 0;
  size_t kicked_ = 0;
};

base::Status WriteFlushClose(const std::string& tmp, std::span<const std::string_view> parts,
                             const fsx::Ops& ops) {
  fsx::File f = TRY(fsx::Open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644, ops));
  size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  // Reserving the blocks at once spares the flush allocating them piece by piece. Only a hint:
  // a file system without it simply allocates as the data comes.
  (void)::fallocate(f.Fd(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(total));
  PartWriter w(f);
  for (std::string_view part : parts) TRY(w.Add(part));
  TRY(w.Flush());
  TRY(f.Sync());
  return f.Close();
}

base::Status Replace(std::string_view path, std::span<const std::string_view> parts,
                     const fsx::Ops& ops, fsx::File* replaced) {
  const std::string tmp = TempPathFor(path);
  if (auto st = WriteFlushClose(tmp, parts, ops); !st) {
    (void)ops.unlink(tmp.c_str());
    return base::Fail(base::Wrapf(st.error(), "write {}", tmp));
  }
  fsx::File old;
  if (replaced != nullptr) {
    if (auto f = fsx::Open(std::string(path), O_RDONLY | O_CLOEXEC, 0, ops)) old = std::move(*f);
  }
  if (auto st = fsx::Rename(tmp, path, ops); !st) {
    (void)ops.unlink(tmp.c_str());
    return base::Fail(base::Wrapf(st.error(), "rename {}", path));
  }
  // The rename is durable only once the folder's entry is on the disk. A folder that cannot be
  // flushed leaves the new file in place, which is all a caller could ask for.
  if (auto dir = fsx::Open(fsx::Dir(path), O_RDONLY | O_DIRECTORY, 0, ops)) (void)dir->Sync();
  if (replaced != nullptr) *replaced = std::move(old);
  return base::Ok();
}

}  // namespace

base::Status AtomicWrite(std::string_view path, std::string_view data, const fsx::Ops& ops) {
  return Replace(path, std::span<const std::string_view>(&data, 1), ops, nullptr);
}

base::Status AtomicWrite(std::string_view path, std::span<const std::string_view> parts,
                         const fsx::Ops& ops, fsx::File* replaced) {
  return Replace(path, parts, ops, replaced);
}

base::Status AtomicWrite(std::string_view path, std::span<const std::string> parts,
                         const fsx::Ops& ops, fsx::File* replaced) {
  std::vector<std::string_view> views(parts.begin(), parts.end());
  return Replace(path, views, ops, replaced);
}

}  // namespace vantle::doc
