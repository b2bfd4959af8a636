#include "skills/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "fsx/oserror.h"
#include "fsx/path.h"

namespace vantle::skills {
namespace {

// The names in the open folder fd, sorted by bytes. Takes ownership of fd.
base::Result<std::vector<std::string>> listDir(int fd, const std::string& path) {
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    const int err = errno;
    ::close(fd);
    return base::Fail(fsx::PathError("read", path, err));
  }
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
    errno = 0;
  }
  const int err = errno;
  ::closedir(d);
  if (err != 0) return base::Fail(fsx::PathError("read", path, err));
  std::sort(names.begin(), names.end());
  return names;
}

int openDirAt(int parent, const std::string& name, bool follow) {
  int fd;
  do {
    fd = ::openat(parent, name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

base::Status walkDir(int fd, const std::string& path, const std::string& rel, const TreeWalk& w) {
  // Keep our own handle: listDir consumes one.
  const int listFd = ::dup(fd);
  if (listFd < 0) return base::Fail(fsx::PathError("read", path, errno));
  auto names = listDir(listFd, path);
  if (!names) return w.skipUnreadable ? base::Ok() : base::Status(base::Fail(names.error()));
  for (const std::string& name : *names) {
    TreeEntry e;
    e.rel = rel.empty() ? name : rel + "/" + name;
    e.dirfd = fd;
    e.name = name;
    const std::string full = path + "/" + name;
    if (::fstatat(fd, name.c_str(), &e.st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (w.skipUnreadable) continue;
      return base::Fail(fsx::PathError("lstat", full, errno));
    }
    if (S_ISDIR(e.st.st_mode)) {
      if (w.enter && !w.enter(e.rel)) continue;
      const int sub = openDirAt(fd, name, false);
      if (sub < 0) {
        if (w.skipUnreadable) continue;
        return base::Fail(fsx::PathError("open", full, errno));
      }
      auto st = walkDir(sub, full, e.rel, w);
      ::close(sub);
      if (!st) return st;
      continue;
    }
    if (w.visit) TRY(w.visit(e));
  }
  return base::Ok();
}

}  // namespace

base::Status walkTree(std::string_view root, const TreeWalk& walk) {
  const std::string top(root);
  const int fd = openDirAt(AT_FDCWD, top, true);
  if (fd < 0) return base::Fail(fsx::PathError("open", top, errno));
  auto st = walkDir(fd, top, "", walk);
  ::close(fd);
  return st;
}

base::Result<std::string> readTreeFile(const TreeEntry& e, std::string_view path, size_t max) {
  int fd;
  do {
    fd = ::openat(e.dirfd, e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return base::Fail(fsx::PathError("open", path, errno));
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Fail(fsx::PathError("read", path, base::Error("not a regular file")));
  }
  std::string out;
  out.reserve(std::min<size_t>(static_cast<size_t>(st.st_size), max));
  char buf[65536];
  while (out.size() < max) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, max - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return base::Fail(fsx::PathError("read", path, err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace vantle::skills
