/*
 * Deletes a tree depth first, reaching each entry through its parent folder's descriptor and not
 * by its full path.
 */
#include "fsx/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fsx/oserror.h"
#include "fsx/path.h"

namespace vantle::fsx {
namespace {

// Removes the entry name of the folder parent (shown in errors as shown) with all it holds.
base::Status removeAt(int parent, const std::string& name, const std::string& shown) {
  // Tried first for everything, so files and links go without being opened.
  if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return base::Ok();
  if (errno != EISDIR && errno != EPERM) return base::Fail(PathError("remove", shown, errno));
  // A link swapped in by now makes the open fail.
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return base::Ok();
    return base::Fail(PathError("open", shown, errno));
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // Saved because close may change errno.
    const int err = errno;
    ::close(fd);
    return base::Fail(PathError("open", shown, err));
  }
  // Collected first, since removing entries while reading a folder can disturb the listing.
  std::vector<std::string> names;
  while (dirent* ent = ::readdir(dir)) {
    std::string_view n = ent->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  base::Status first = base::Ok();
  for (const std::string& n : names) {
    auto s = removeAt(::dirfd(dir), n, Join({shown, n}));
    if (!s && first) first = s;
  }
  ::closedir(dir);
  // The folder is not empty, so removing it would only fail with a less useful error.
  if (!first) return first;
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return base::Fail(PathError("remove", shown, errno));
  }
  return base::Ok();
}

}  // namespace

base::Status RemoveTree(std::string_view path) {
  const std::string p(path);
  return removeAt(AT_FDCWD, p, p);
}

}  // namespace vantle::fsx
