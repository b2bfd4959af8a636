#include "desktop/dialogs/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "fsx/oserror.h"
#include "fsx/replace.h"
#include "proc/errors.h"

namespace vantle::desktop::dialogs {
namespace {

// Symbolic links followed before giving up, as the system does.
constexpr int kMaxLinks = 40;

base::Error sysError(int err) { return base::Error(proc::ErrnoText(err)); }

// The system's text of a failed file operation, without the operation and path it names.
base::Error sysError(const base::Error& err) {
  const int code = fsx::Errno(err);
  return code != 0 ? sysError(code) : err;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The path with every symbolic link at its end followed, also one whose target does not exist
// yet (the save then creates that target, as writing through the link would).
base::Result<std::string> resolveLinks(std::string path) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return base::Fail(sysError(errno));
    target.resize(static_cast<size_t>(n));
    if (target.starts_with('/')) {
      path = std::move(target);
    } else {
      path = folderOf(path) + "/" + target;
    }
  }
  return base::Fail(sysError(ELOOP));
}

int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// The old way, for a target whose folder takes no new file: truncate and write in place.
base::Status overwriteInPlace(const std::string& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return base::Fail(sysError(errno));
  int err = writeAll(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err != 0) return base::Fail(sysError(err));
  return {};
}

}  // namespace

base::Status ReplaceFile(std::string_view path_in, std::string_view bytes) {
  auto resolved = resolveLinks(std::string(path_in));
  if (!resolved) return base::Fail(resolved.error());
  const std::string& target = *resolved;

  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    if (S_ISDIR(old.st_mode)) return base::Fail(sysError(EISDIR));
    // Renaming over a file would replace even one the user may not write.
    if (::access(target.c_str(), W_OK) != 0) return base::Fail(sysError(errno));
  }

  // A short name of its own: the target's name may already be as long as a name can be. A
  // replaced file keeps its permission bits; a new one gets the default less the mask.
  auto replacement = fsx::Replacement::Begin(
      target, {.mode = {.bits = 0666}, .tempPattern = ".vantle-save-*.tmp"});
  if (!replacement) {
    const int err = fsx::Errno(replacement.error());
    if (exists && S_ISREG(old.st_mode) && (err == EACCES || err == EPERM)) {
      return overwriteInPlace(target, bytes);
    }
    return base::Fail(sysError(replacement.error()));
  }
  if (exists && ::fchmod(replacement->Temp().Fd(), old.st_mode & 0777) != 0) {
    return base::Fail(sysError(errno));
  }
  if (auto st = replacement->Temp().Write(bytes); !st) return base::Fail(sysError(st.error()));
  if (auto st = replacement->Commit(); !st) return base::Fail(sysError(st.error()));
  return {};
}

}  // namespace vantle::desktop::dialogs
