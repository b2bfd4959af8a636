/*
 * Owns an anonymous memory file from Create until destruction. Reads and writes name their own
 * offset and loop until the whole range is done, so threads share no file position.
 */
#include "desktop/commands/body_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "proc/errors.h"

namespace vantle::desktop::commands {

std::expected<std::shared_ptr<BodyFile>, std::string> BodyFile::Create(uint64_t size) {
  // The file starts empty and grows as parts are written; size is only recorded. Close-on-exec
  // keeps the descriptor out of programs started later.
  const int fd = ::memfd_create("vantle-body", MFD_CLOEXEC);
  if (fd < 0) return std::unexpected(proc::ErrnoText(errno));
  return std::shared_ptr<BodyFile>(new BodyFile(fd, size));
}

BodyFile::~BodyFile() { ::close(fd_); }

std::expected<void, std::string> BodyFile::WriteAt(uint64_t offset, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(proc::ErrnoText(errno));
    }
    if (n == 0) return std::unexpected(std::string("short write"));
    // A write may be partial: if 4 of 10 bytes went out, the next round writes the other 6 at
    // offset + 4.
    data.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return {};
}

std::expected<void, std::string> BodyFile::ReadAt(uint64_t offset, char* buf, size_t size) const {
  while (size > 0) {
    const ssize_t n = ::pread(fd_, buf, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(proc::ErrnoText(errno));
    }
    // Zero means the file ended before the range was filled.
    if (n == 0) return std::unexpected(std::string("short read"));
    buf += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return {};
}

}  // namespace vantle::desktop::commands
