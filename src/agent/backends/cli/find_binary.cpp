/*
 * Turns a program name into a path. An override settles the matter alone, found or not; otherwise
 * the search path is tried, then a fixed list of folders, and the first match wins.
 */
#include "agent/backends/cli/find_binary.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "agent/backends/cli/runner.h"
#include "fsx/oserror.h"
#include "proc/lookpath.h"

namespace vantle::agent {

namespace {

// The folders tried after the search path, in order.
std::vector<std::string> toolFolders() {
  std::vector<std::string> dirs = {"/opt/homebrew/bin", "/usr/local/bin"};
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    for (const char* sub : {".local", ".npm-global", ".bun", ".cargo"}) {
      dirs.push_back(std::string(home) + "/" + sub + "/bin");
    }
  }
  return dirs;
}

}  // namespace

base::Result<std::string> FindBinary(std::string_view name, std::string_view override) {
  if (!override.empty()) {
    const std::string path(override);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return path;
    return base::Fail(base::Wrapf(fsx::PathError("stat", path, errno), "{} not found at {}",
                                  name, override));
  }
  // Must precede LookPath, which would otherwise miss folders only the login shell knows. The
  // first call in the process may wait for that shell.
  useLoginPath();
  if (auto found = proc::LookPath(name)) return *found;
  for (const std::string& dir : toolFolders()) {
    const std::string candidate = dir + "/" + std::string(name);
    struct stat st {};
    // stat follows symbolic links, so a link to a folder is passed over as well.
    if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return candidate;
  }
  return base::Failf("{} is not installed or not on PATH", name);
}

}  // namespace vantle::agent
