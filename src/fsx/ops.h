// The system calls behind every file operation of fsx and the components built on it, as one
// replaceable table. Production code uses SystemOps(); tests pass a copy with one call replaced
// to reach failures that cannot be provoked for real (a root process ignores file modes, so a
// refused chmod or an unwritable folder has to be simulated).
//
// Every entry follows the POSIX convention: on failure it returns -1 and sets errno.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>

namespace vantle::fsx {

struct Ops {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, void* buf, size_t n)> read;
  std::function<ssize_t(int fd, const void* buf, size_t n)> write;
  // Copies n bytes of in, from *offset (which it advances), to out, inside the kernel.
  std::function<ssize_t(int out, int in, off_t* offset, size_t n)> sendfile;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(const char* path)> unlink;
  std::function<int(const char* path, mode_t mode)> mkdir;
  std::function<int(const char* path, struct stat* st)> stat;
  std::function<int(const char* path, struct stat* st)> lstat;
};

// The real system calls. The table lives for the whole program.
const Ops& SystemOps();

}  // namespace vantle::fsx
