#include "fsx/file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "fsx/oserror.h"

namespace vantle::fsx {

File::File(int fd, std::string path, const Ops& ops)
    : fd_(fd), path_(std::move(path)), ops_(&ops) {}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), ops_(other.ops_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    ops_ = other.ops_;
  }
  return *this;
}

File::~File() { (void)Close(); }

base::Status File::Write(std::string_view data) {
  if (fd_ < 0) return base::Fail(PathError("write", path_, ErrClosed));
  while (!data.empty()) {
    const ssize_t n = ops_->write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(PathError("write", path_, errno));
    }
    // A write that accepts nothing and reports nothing would loop for ever.
    if (n == 0) return base::Fail(PathError("write", path_, base::Error("short write")));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return base::Ok();
}

base::Status File::WriteFrom(int src, uint64_t size) {
  if (fd_ < 0) return base::Fail(PathError("write", path_, ErrClosed));
  off_t at = 0;
  while (static_cast<uint64_t>(at) < size) {
    // At most 1 GiB a call, well below what one call may copy.
    const auto want = static_cast<size_t>(std::min<uint64_t>(size - static_cast<uint64_t>(at),
                                                             uint64_t{1} << 30));
    const ssize_t n = ops_->sendfile(fd_, src, &at, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(PathError("write", path_, errno));
    }
    // The source ended before size bytes.
    if (n == 0) return base::Fail(PathError("write", path_, base::Error("short read")));
  }
  return base::Ok();
}

base::Status File::Sync() {
  if (fd_ < 0) return base::Fail(PathError("sync", path_, ErrClosed));
  while (ops_->fsync(fd_) != 0) {
    if (errno != EINTR) return base::Fail(PathError("sync", path_, errno));
  }
  return base::Ok();
}

base::Status File::Close() {
  if (fd_ < 0) return base::Ok();
  // Linux releases the descriptor even when close fails (EINTR included), so it is never
  // retried: the number may already belong to another thread's file.
  const int fd = std::exchange(fd_, -1);
  if (ops_->close(fd) != 0 && errno != EINTR) return base::Fail(PathError("close", path_, errno));
  return base::Ok();
}

base::Result<File> Open(std::string_view path, int flags, mode_t mode, const Ops& ops) {
  std::string p(path);
  int fd;
  do {
    fd = ops.open(p.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return base::Fail(PathError("open", p, errno));
  return File(fd, std::move(p), ops);
}

namespace {

base::Result<std::string> readWhole(std::string_view path, size_t limit, const Ops& ops) {
  File f = TRY(Open(path, O_RDONLY, 0, ops));
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ops.read(f.Fd(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(PathError("read", f.Path(), errno));
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > limit) {
      return base::Failf("{} is larger than {} MiB", f.Path(), limit >> 20);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// What a file that is not a regular one is, for the message that refuses it.
std::string_view kindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return "folder";
    case S_IFIFO: return "named pipe";
    case S_IFCHR: return "character device";
    case S_IFBLK: return "block device";
    case S_IFSOCK: return "socket";
    default: return "special file";
  }
}

base::Error notRegular(std::string_view what) {
  return base::Errorw(ErrNotRegular, "{} ({})", ErrNotRegular, what);
}

base::Error tooLarge(size_t limit) {
  return base::Errorw(ErrTooLarge, "file is larger than {} MiB", limit >> 20);
}

// True for the kernel's pseudo file systems: their files claim a size of 0 and are produced
// while they are read, some without end (/proc/self/pagemap) and some waiting for the kernel
// (/proc/kmsg).
bool pseudoFileSystem(int fd) {
  struct statfs fs{};
  if (::fstatfs(fd, &fs) != 0) return false;
  return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC ||
         fs.f_type == DEBUGFS_MAGIC || fs.f_type == TRACEFS_MAGIC;
}

}  // namespace

base::Result<std::string> ReadRegularFile(std::string_view path, size_t limit, const Ops& ops) {
  const std::string p(path);
  // Looked at before opening: opening a device can already do something (a tape rewinds, a
  // serial line hangs up). The opened descriptor is checked again below, since the name may
  // be given to something else in between.
  struct stat st{};
  if (ops.stat(p.c_str(), &st) != 0) {
    if (errno != ENOENT) return base::Fail(PathError("open", p, errno));
  } else if (!S_ISREG(st.st_mode)) {
    return base::Fail(notRegular(kindOf(st.st_mode)));
  }
  // Without waiting: opening a named pipe for reading would wait for a writer.
  File f = TRY(Open(p, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, ops));
  if (::fstat(f.Fd(), &st) != 0) return base::Fail(PathError("stat", p, errno));
  if (!S_ISREG(st.st_mode)) return base::Fail(notRegular(kindOf(st.st_mode)));
  if (pseudoFileSystem(f.Fd())) return base::Fail(notRegular("a file of /proc or /sys"));
  if (static_cast<uint64_t>(st.st_size) > limit) return base::Fail(tooLarge(limit));
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ops.read(f.Fd(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(PathError("read", p, errno));
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > limit) return base::Fail(tooLarge(limit));
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

base::Result<std::string> ReadFile(std::string_view path, const Ops& ops) {
  return readWhole(path, SIZE_MAX, ops);
}

base::Result<std::string> ReadFileLimited(std::string_view path, size_t limit, const Ops& ops) {
  return readWhole(path, limit, ops);
}

}  // namespace vantle::fsx
