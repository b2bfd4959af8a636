// The whole life of the desktop program: the application "app.vantle.desktop", the set-up step
// (daemon, window, shared state), the command channel, and the exit that stops the daemon and,
// when restart_app asked for it, starts the program again.
#pragma once

namespace vantle::desktop::app {

struct RunOptions {
  // vantle-e2e only: listen on the socket named by VANTLE_E2E_CONTROL after the first load.
  bool e2e_control = false;
  // vantle-e2e only: the updater takes a release key from VANTLE_E2E_UPDATE_KEY and the
  // certificates it trusts from VANTLE_E2E_UPDATE_CA.
  bool e2e_update = false;
};

// Never returns: the process ends with the application's status (0 after a restart, 1 after a
// failed set-up).
[[noreturn]] void run(int argc, char** argv, RunOptions opts = {});

}  // namespace vantle::desktop::app
