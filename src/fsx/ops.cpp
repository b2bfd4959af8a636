/*
 * Binds each entry of the Ops table to the system call of the same name, passing arguments, result
 * and errno through untouched.
 */
#include "fsx/ops.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cstdio>

namespace vantle::fsx {

// The table is built on the first call, which C++ makes safe across threads, and later calls
// return the same object. It is const, so a caller who wants to replace an entry copies it first.
const Ops& SystemOps() {
  // Designated initializers must follow the order in which Ops declares its fields.
  static const Ops ops{
      .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      .read = [](int fd, void* buf, size_t n) { return ::read(fd, buf, n); },
      .write = [](int fd, const void* buf, size_t n) { return ::write(fd, buf, n); },
      .sendfile = [](int out, int in, off_t* offset,
                     size_t n) { return ::sendfile(out, in, offset, n); },
      .fsync = [](int fd) { return ::fsync(fd); },
      .close = [](int fd) { return ::close(fd); },
      .fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
      .rename = [](const char* from, const char* to) { return ::rename(from, to); },
      .unlink = [](const char* path) { return ::unlink(path); },
      .mkdir = [](const char* path, mode_t mode) { return ::mkdir(path, mode); },
      .stat = [](const char* path, struct stat* st) { return ::stat(path, st); },
      .lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); },
  };
  return ops;
}

}  // namespace vantle::fsx
