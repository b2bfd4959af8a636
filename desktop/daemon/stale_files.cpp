/*
 * Finds the daemon's home folder and deletes the files there that belong to one ended daemon.
 * Ownership is decided by content, not file name: the record must hold the given pid, and a token
 * file the given token. Failures are silent, as a file that cannot be read or parsed simply does
 * not match.
 */
#include "desktop/daemon/stale_files.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/strings.h"
#include "json/parse.h"
#include "json/value.h"

namespace vantle::desktop::daemon {
namespace {

// The file's whole content; "" when it cannot be read.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::string HomeFolder() {
  const char* vantle = std::getenv("VANTLE_HOME");
  if (vantle != nullptr && !base::TrimSpace(vantle).empty()) return vantle;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  std::string out = home;
  if (out.back() != '/') out += '/';
  return out + ".vantle";
}

void RemoveStaleFiles(std::string_view home, int pid, std::string_view token) {
  if (home.empty()) return;
  const std::string run = std::string(home) + "/run";

  const std::string record = run + "/daemon.json";
  if (auto v = json::Parse(readFile(record)); v && v->IsObject()) {
    const json::Value* p = v->Find("pid");
    // A double holds every int exactly, so comparing as doubles loses nothing.
    if (p != nullptr && p->IsNumber() && p->AsNumber() == static_cast<double>(pid)) {
      ::unlink(record.c_str());
    }
  }

  // An empty token would equal every blank or unreadable token file, since both read as "".
  if (token.empty()) return;
  DIR* dir = ::opendir(run.c_str());
  if (dir == nullptr) return;
  // Paths are gathered first and unlinked after closedir, so the folder does not change during the
  // scan.
  std::vector<std::string> ours;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with("daemon-") || !name.ends_with(".token")) continue;
    const std::string path = run + "/" + std::string(name);
    if (base::TrimSpace(readFile(path)) == token) ours.push_back(path);
  }
  ::closedir(dir);
  for (const std::string& path : ours) ::unlink(path.c_str());
}

}  // namespace vantle::desktop::daemon
