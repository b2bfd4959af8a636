/*
 * Resolves program names to executable files and takes slash-separated paths apart. LookPath takes
 * its folders from SearchPath, where a non-empty override beats the environment, and tests each
 * candidate with CheckExecutable. The override is shared between threads and is touched only under
 * search_path_mu. CleanPath, DirOf and BaseOf work on the text alone and never look at the disk,
 * so symbolic links are not resolved.
 */
#include "proc/lookpath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/gofmt.h"
#include "base/strings.h"
#include "proc/errors.h"

namespace vantle::proc {

namespace {

// 0 when path is an executable file, else the error number that says why not.
int CheckExecutable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  // Folders commonly carry execute bits too, so they have to be ruled out before the access check.
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // AT_EACCESS asks for the effective user and group, the ones that count when a program is
  // executed.
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) return 0;
  const int err = errno;
  // Some sandboxes refuse the check itself; fall back on the mode bits then.
  if (err == ENOSYS || err == EPERM) return (st.st_mode & 0111) != 0 ? 0 : EACCES;
  return err;
}

base::Error LookError(std::string_view file, const base::Error& cause) {
  return base::Wrap(fmt::format("exec: {}", base::Quote(file)), cause);
}

std::mutex search_path_mu;
std::string& searchPathOverride() {
  static std::string path;
  return path;
}

}  // namespace

std::string SearchPath() {
  {
    std::lock_guard lock(search_path_mu);
    // The copy is made while the lock is held, so a later SetSearchPath cannot change what the
    // caller got.
    if (!searchPathOverride().empty()) return searchPathOverride();
  }
  const char* env = std::getenv("PATH");
  return env != nullptr ? env : "";
}

void SetSearchPath(std::string path) {
  std::lock_guard lock(search_path_mu);
  searchPathOverride() = std::move(path);
}

base::Result<std::string> LookPath(std::string_view file) {
  const std::string name(file);
  if (name.find('/') != std::string::npos) {
    if (int err = CheckExecutable(name); err != 0)
      return base::Fail(LookError(file, ErrnoError(err)));
    return name;
  }
  const std::string path = SearchPath();
  for (std::string_view dir : base::Split(path, ":")) {
    std::string candidate = dir.empty() ? "./" + name : std::string(dir) + "/" + name;
    if (CheckExecutable(candidate) != 0) continue;
    // A relative hit ends the search with an error. With PATH "bin:/usr/bin" and an executable
    // bin/tool, "tool" fails even if /usr/bin/tool exists.
    if (candidate[0] != '/') {
      return base::Fail(LookError(
          file, base::Error("cannot run executable found relative to current directory")));
    }
    return candidate;
  }
  return base::Fail(LookError(file, ErrNotFound));
}

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  for (std::string_view part : base::Split(path, "/")) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." removes the element before it unless that is itself a kept "..": "a/../../b"
      // becomes "../b". Above the root it is dropped, so "/../x" becomes "/x".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string DirOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so that the folder of "/x" is "/" and not an empty path, which would clean
  // to ".".
  return CleanPath(path.substr(0, slash + 1));
}

std::string BaseOf(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace vantle::proc
