/*
 * Arranges for a command to be stopped as a process group and counts a group's live processes.
 * Stoppable only stores settings; the signal goes out when the cancel action calls KillTree.
 */
#include "proc/group.h"

#include <dirent.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vantle::proc {

void Stoppable(Command& cmd) {
  cmd.SetProcessGroup(true);
  // The action holds a reference, so cmd must stay alive and in place while it can still run.
  cmd.SetCancel([&cmd] { return KillTree(cmd); });
  cmd.SetWaitDelay(kStopGrace);
}

base::Status KillTree(Command& cmd) {
  if (!cmd.Started()) return base::Ok();
  return cmd.SignalGroup(SIGTERM);
}

int GroupMembers(int pgid) {
  if (pgid <= 0) return 0;
  int n = 0;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat", std::ios::binary);
    // A process that ended since the listing leaves this text empty and is skipped below. In "42
    // (a) b) S 1 40" the fields read are S, 1 and 40.
    std::stringstream ss;
    ss << in.rdbuf();
    // The name in parentheses may hold anything, so the fields are read after its last ')'.
    const std::string stat = ss.str();
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 > stat.size()) continue;
    std::istringstream rest(stat.substr(paren + 2));
    char state = 0;
    int ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == pgid && state != 'Z' && state != 'X') ++n;
  }
  ::closedir(d);
  return n;
}

}  // namespace vantle::proc
