/*
 * Turns the path of an npm batch shim into a node program and the script it should run. unshim
 * reads the file, picks out the script with shimTarget and looks for node beside the shim before
 * asking lookNode. Each step that fails hands back the original path.
 */
#include "proc/shim.h"

#include <re2/re2.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "base/strings.h"
#include "proc/lookpath.h"

namespace vantle::proc {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

const re2::RE2& shimTarget() {
  // Both "%dp0%\" and "%~dp0\" are accepted before the script. Excluding quotes and percent signs
  // keeps the match inside one quoted argument.
  static const re2::RE2 re(R"re((?i)"%~?dp0%?\\([^"%]+\.[cm]?js)"\s+%\*)re");
  return re;
}

std::function<base::Result<std::string>()> lookNode = [] { return LookPath("node"); };

bool isBatch(std::string_view path) {
  const size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The dot is sought in the last element only, so "dir.cmd/tool" is no batch file.
  const size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = base::AsciiToLower(last.substr(dot));
  return ext == ".cmd" || ext == ".bat";
}

Unshimmed unshim(std::string_view path) {
  Unshimmed none{std::string(path), {}};
  if (!isBatch(path)) return none;
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return none;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return none;
  const std::string contents = buf.str();

  std::string relative;
  if (!re2::RE2::PartialMatch(contents, shimTarget(), &relative)) return none;
  const std::string dir = DirOf(path);
  // For a shim in /t, "node_modules\pkg\cli.js" gives /t/node_modules/pkg/cli.js.
  const std::string script = CleanPath(dir + "/" + base::ReplaceAll(relative, "\\", "/"));
  if (!Exists(script)) return none;

  std::string node = CleanPath(dir + "/node.exe");
  if (!Exists(node)) {
    if (!lookNode) return none;
    auto found = lookNode();
    if (!found) return none;
    node = *found;
  }
  return Unshimmed{std::move(node), {script}};
}

}  // namespace vantle::proc
