// An open file that closes itself: a descriptor, the path it was opened by, and the system
// calls to use on it. Writers of temporary files (owner-only files, settings, documents) write,
// flush and close through it; whatever way a function leaves, the descriptor is released.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "fsx/ops.h"

namespace vantle::fsx {

class File {
 public:
  // No file: every operation but Close fails with ErrClosed.
  File() = default;
  // Takes ownership of fd, opened by path. ops must outlive the file.
  File(int fd, std::string path, const Ops& ops = SystemOps());
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes the descriptor if still open; a failure there has nobody to report to.
  ~File();

  // The path the file was opened by (kept after Close, for removing or renaming it).
  const std::string& Path() const { return path_; }
  // The descriptor, or -1 once closed.
  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }

  // Writes all of data (retrying short writes). Error: "write <path>: <cause>".
  base::Status Write(std::string_view data);
  // Writes the first size bytes of the file src after what was written. The kernel copies them
  // from file to file, so they never pass through this process's memory: for a large body kept
  // in a memory file that is several times faster than writing it from a buffer. A src shorter
  // than size is an error. Error: "write <path>: <cause>".
  base::Status WriteFrom(int src, uint64_t size);
  // Flushes the contents to the disk. Error: "sync <path>: <cause>".
  base::Status Sync();
  // Closes the descriptor. A second call does nothing and succeeds. The descriptor is released
  // even when the call reports an error. Error: "close <path>: <cause>".
  base::Status Close();

 private:
  int fd_ = -1;
  std::string path_;
  const Ops* ops_ = &SystemOps();
};

// Guards a temporary file on its way to replacing another: on every way out it closes the file
// (a no-op once closed) and removes its name, unless Keep() was called after the rename made
// the name someone else's.
class TempFileGuard {
 public:
  TempFileGuard(File& f, const Ops& ops) : f_(f), ops_(ops) {}
  ~TempFileGuard() {
    (void)f_.Close();
    if (!kept_) ops_.unlink(f_.Path().c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Keep() { kept_ = true; }

 private:
  File& f_;
  const Ops& ops_;
  bool kept_ = false;
};

// Opens path with flags (O_CLOEXEC is always added) and mode. Error: "open <path>: <cause>".
base::Result<File> Open(std::string_view path, int flags, mode_t mode = 0,
                        const Ops& ops = SystemOps());

// The whole contents of the file at path. Errors: "open <path>: <cause>", "read <path>:
// <cause>" (a folder opens but cannot be read: "read <path>: is a directory").
base::Result<std::string> ReadFile(std::string_view path, const Ops& ops = SystemOps());

// ReadFile that stops once the contents pass limit bytes: "<path> is larger than <n> MiB"
// (n is limit in whole MiB), so a file the caller did not write cannot exhaust memory.
base::Result<std::string> ReadFileLimited(std::string_view path, size_t limit,
                                          const Ops& ops = SystemOps());

// A path that names something other than a regular file (after links are followed): a folder,
// a named pipe, a device, a socket, or a file of the kernel's /proc or /sys, whose contents are
// made up on reading and may never end or block.
inline const base::Error ErrNotRegular{"not a regular file"};
// A regular file larger than the caller's limit.
inline const base::Error ErrTooLarge{"file is too large"};

// The whole contents of the regular file at path, for files a user names: nothing else is ever
// read, and a file over limit bytes is refused before its first byte is read. A named pipe
// does not block the open (it is opened without waiting and then refused), and a file that
// grows past limit while it is read is refused too. Errors: "open <path>: <cause>", "read
// <path>: <cause>", and two without the path, which the caller's own message carries: "not a
// regular file (<what it is>)" (ErrNotRegular) and "file is larger than <n> MiB"
// (ErrTooLarge; n is limit in whole MiB).
base::Result<std::string> ReadRegularFile(std::string_view path, size_t limit,
                                          const Ops& ops = SystemOps());

}  // namespace vantle::fsx
