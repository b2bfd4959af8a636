/*
 * Checks for a folder in the way, then renames through the given Ops table.
 */
#include "fsx/rename.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "fsx/oserror.h"

namespace vantle::fsx {

base::Status Rename(std::string_view from, std::string_view to, const Ops& ops) {
  const std::string f(from);
  const std::string t(to);
  struct stat tst{};
  if (ops.lstat(t.c_str(), &tst) == 0 && S_ISDIR(tst.st_mode)) {
    // A bad source is the more useful report, so it goes first.
    struct stat fst{};
    if (ops.lstat(f.c_str(), &fst) != 0) return base::Fail(LinkError("rename", f, t, errno));
    // Two different names for one folder pass on to the system call, while a folder renamed to its
    // identical name is refused.
    if (f == t || fst.st_dev != tst.st_dev || fst.st_ino != tst.st_ino) {
      return base::Fail(LinkError("rename", f, t, EEXIST));
    }
  }
  if (ops.rename(f.c_str(), t.c_str()) != 0) return base::Fail(LinkError("rename", f, t, errno));
  return base::Ok();
}

}  // namespace vantle::fsx
