#include "doc/atomic_write.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "fsx/replace.h"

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

base::Status writeParts(fsx::File& f, std::span<const std::string_view> parts) {
  size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  // Reserving the blocks at once spares the flush allocating them piece by piece. Only a hint:
  // a file system without it simply allocates as the data comes.
  (void)::fallocate(f.Fd(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(total));
  PartWriter w(f);
  for (std::string_view part : parts) TRY(w.Add(part));
  return w.Flush();
}

// A document's replacement takes fsx's defaults: the ".tmp" sibling a loader looks for, the
// data and then the folder flushed (two flushes a save, no more).
base::Status Replace(std::string_view path, std::span<const std::string_view> parts,
                     const fsx::Ops& ops, fsx::File* replaced) {
  auto begun = fsx::Replacement::Begin(path, {}, ops);
  if (!begun) return base::Fail(base::Wrapf(begun.error(), "write {}", TempPathFor(path)));
  fsx::Replacement& r = *begun;
  if (auto st = writeParts(r.Temp(), parts); !st) {
    return base::Fail(base::Wrapf(st.error(), "write {}", r.Temp().Path()));
  }
  if (auto st = r.Close(); !st) {
    return base::Fail(base::Wrapf(st.error(), "write {}", r.Temp().Path()));
  }
  if (auto st = r.Commit(replaced); !st) {
    return base::Fail(base::Wrapf(st.error(), "rename {}", path));
  }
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
