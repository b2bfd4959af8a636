#include "proc/group.h"

#include <signal.h>

namespace vantle::proc {

void Stoppable(Command& cmd) {
  cmd.SetProcessGroup(true);
  cmd.SetCancel([&cmd] { return KillTree(cmd); });
  cmd.SetWaitDelay(kStopGrace);
}

base::Status KillTree(Command& cmd) {
  if (!cmd.Started()) return base::Ok();
  return cmd.SignalGroup(SIGTERM);
}

}  // namespace vantle::proc
