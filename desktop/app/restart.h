// Starting the program again after it has stopped its daemon (restart_app).
#pragma once

#include <string>
#include <vector>

#include <gio/gio.h>

#include "base/error.h"

namespace vantle::desktop::app {

// The program's own executable, resolved at start-up: after an update replaces the file, the
// link in /proc names a deleted file, so the path is taken while it is still right.
base::Result<std::string> ResolveOwnExecutable();

// Gives up the single-instance name on the session bus at once, so the new process becomes
// the running instance instead of handing its arguments to this one. Failures are ignored
// (the name then goes when this process ends).
void ReleaseBusName(GApplication* app);

// Starts exe with args (the arguments after the program's name) as a new process with this
// process's environment, standard streams and working folder, and does not wait for it.
base::Status StartAgain(const std::string& exe, const std::vector<std::string>& args);

}  // namespace vantle::desktop::app
