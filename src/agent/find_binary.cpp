#include "agent/find_binary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "base/context.h"
#include "base/gofmt.h"
#include "proc/command.h"
#include "proc/lookpath.h"

namespace vantle::agent {
namespace {

bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool isExecutable(const std::string& path) { return isFile(path) && ::access(path.c_str(), X_OK) == 0; }

// The search path of the user's login shell, asked once per process (a login shell reads the
// profile files that desktop sessions skip). Empty when there is no shell or it does not answer
// within a few seconds.
const std::string& loginShellPath() {
  static std::once_flag once;
  static std::string path;
  std::call_once(once, [] {
    const char* shell = ::getenv("SHELL");
    if (shell == nullptr || *shell == '\0' || !isExecutable(shell)) return;
    auto [ctx, cancel] = base::WithTimeout(base::Background(), std::chrono::seconds(5));
    auto cmd = proc::Command::Make(ctx, shell, {"-l", "-c", "printf %s \"$PATH\""});
    if (cmd) {
      if (auto out = (*cmd)->Output()) path = *out;
    }
    cancel();
  });
  return path;
}

std::string searchIn(std::string_view pathList, std::string_view name) {
  size_t start = 0;
  while (start <= pathList.size()) {
    size_t end = pathList.find(':', start);
    if (end == std::string_view::npos) end = pathList.size();
    const std::string_view dir = pathList.substr(start, end - start);
    // Relative entries are skipped: where they point depends on the daemon's working folder.
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = std::string(dir) + "/" + std::string(name);
      if (isExecutable(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

}  // namespace

std::vector<std::string> userProgramDirs(std::string_view home) {
  if (home.empty()) return {"/usr/local/bin", "/opt/homebrew/bin"};
  const std::string h(home);
  return {h + "/.local/bin",      h + "/bin",         h + "/.npm-global/bin", h + "/.bun/bin",
          h + "/.volta/bin",      h + "/.cargo/bin",  h + "/.claude/local",   h + "/.yarn/bin",
          "/usr/local/bin",       "/opt/homebrew/bin"};
}

base::Result<std::string> FindBinary(std::string_view name, std::string_view override) {
  if (!override.empty() && isFile(std::string(override))) return std::string(override);
  if (auto found = proc::LookPath(name)) return *found;
  if (std::string found = searchIn(loginShellPath(), name); !found.empty()) return found;
  const char* home = ::getenv("HOME");
  for (const std::string& dir : userProgramDirs(home ? home : "")) {
    std::string candidate = dir + "/" + std::string(name);
    if (isExecutable(candidate)) return candidate;
  }
  return std::unexpected(base::Errorw(ErrBinaryNotFound, "{}: {}", ErrBinaryNotFound.Text(),
                                      base::Quote(name)));
}

}  // namespace vantle::agent
