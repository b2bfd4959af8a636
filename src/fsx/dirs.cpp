/*
 * Creates folders by recursing up to the nearest existing ancestor and making the missing ones on
 * the way back, and lists a folder's entries in a stable order.
 */
#include "fsx/dirs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "fsx/oserror.h"

namespace vantle::fsx {

base::Status MkdirAll(std::string_view path, mode_t mode, const Ops& ops) {
  const std::string p(path);
  struct stat st{};
  // Follows links, so a link to a folder counts as one. A failure of any kind falls through,
  // leaving the parent step or mkdir to report the cause.
  if (ops.stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return base::Ok();
    return base::Fail(PathError("mkdir", p, ENOTDIR));
  }

  // Make sure the parent exists, then make this folder.
  size_t i = p.size();
  while (i > 0 && p[i - 1] == '/') --i;  // trailing slashes
  size_t j = i;
  while (j > 0 && p[j - 1] != '/') --j;  // the last element
  // For "a/b/c/" j is 4 and the parent "a/b". A j of 0 ("x") or 1 ("/x") has no parent to make,
  // which ends the recursion.
  if (j > 1) TRY(MkdirAll(std::string_view(p).substr(0, j - 1), mode, ops));

  int rc;
  do {
    rc = ops.mkdir(p.c_str(), mode);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, because lstat may overwrite errno.
    const int err = errno;
    // Somebody else may have made it in the meantime.
    if (ops.lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return base::Ok();
    return base::Fail(PathError("mkdir", p, err));
  }
  return base::Ok();
}

base::Result<std::vector<std::string>> ReadDirNames(std::string_view path) {
  const std::string folder(path);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return base::Fail(PathError("open", folder, errno));
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vantle::fsx
