// Stopping an outside program together with everything it started.
#pragma once

#include <chrono>

#include "base/error.h"
#include "proc/command.h"

namespace vantle::proc {

// The grace between asking a process group to stop and killing the child.
inline constexpr std::chrono::seconds kStopGrace{3};

// Prepares cmd, before Start, so that the end of its context stops its whole process group:
// the child leads a new group, the cancel action becomes KillTree (SIGTERM to the group) and
// the wait delay becomes kStopGrace, after which a child still running is killed and its
// streams are closed, so that Wait cannot hang.
void Stoppable(Command& cmd);

// Sends SIGTERM to the process group of a started command (the group whose id is the child's
// process id). No error, and no signal, for a command that was never started; ErrProcessDone,
// and no signal, once the child has been reaped; otherwise the signal's own error.
base::Status KillTree(Command& cmd);

// How many processes of this process group still run, read from /proc: an ended process that
// nobody has reaped yet is not counted (it writes nothing, and an init that does not reap would
// keep it forever).
int GroupMembers(int pgid);

}  // namespace vantle::proc
