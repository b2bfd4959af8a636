/*
 * Serves MCP over standard input and output, backed either by a running daemon or by a backend
 * that can switch. runMCP first moves the protocol to private descriptors, then loads the config
 * and parses the flags. Without --require-daemon it goes on in runSwitching; with it, a daemon
 * must answer the probe before a remote backend is built. Both ways end in mcp::ServeFDs, which
 * blocks for the length of the session.
 */
#include "mcp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/config.h"
#include "discovery.h"
#include "flags.h"
#include "mcp/remote.h"
#include "mcp/server.h"
#include "mcp/tools.h"
#include "openapp.h"
#include "switch.h"
#include "webui/handler.h"

namespace vantle::cmd {
namespace {

// An unset variable and an empty one look the same to the callers.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

struct protocolFDs {
  int in = -1;
  int out = -1;
};

// Keeps the protocol on close-on-exec copies of descriptors 0 and 1 and points 0 at /dev/null
// and 1 at standard error, so no library message or child process can read requests or write
// into the answer stream.
base::Result<protocolFDs> takeProtocolFDs() {
  protocolFDs fds;
  // The 3 is the lowest number the copy may get, so it stays clear of the standard descriptors
  // even if one of them was closed at the start.
  fds.in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fds.in < 0) return base::Failf("keep standard input: {}", std::strerror(errno));
  fds.out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fds.out < 0) return base::Failf("keep standard output: {}", std::strerror(errno));
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null < 0) return base::Failf("open /dev/null: {}", std::strerror(errno));
  // dup2 does not pass on close-on-exec, so child processes do inherit these two replacements,
  // while the private copies close when they exec.
  if (::dup2(null, STDIN_FILENO) < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    // The close below may change errno, so the reason is saved first.
    int e = errno;
    ::close(null);
    return base::Failf("redirect standard streams: {}", std::strerror(e));
  }
  ::close(null);
  return fds;
}

// Without --require-daemon: a daemon when one runs, else an engine of this process.
int runSwitching(const config::Config& cfg, bool openApp, const base::Logger& log,
                 const protocolFDs& fds) {
  std::unique_ptr<switchingBackend> backend = newSwitchingBackend(cfg, log);
  if (openApp) {
    if (!env("VANTLE_HOME").empty() || !env("VANTLE_LISTEN").empty()) {
      log.Warn("mcp: --open-app ignored: VANTLE_HOME or VANTLE_LISTEN points away from the app");
    } else {
      // The launcher and its waiting time are set before start, so the backend has them from its
      // first step.
      backend->launch = launchApp;
      backend->appWait = backend->times.appStartWait;
    }
  }
  backend->start();
  base::Status served = mcp::ServeFDs(base::Background(), *backend, log, fds.in, fds.out);
  // Closed before the result is looked at, so a failed session shuts the backend down as well.
  backend->Close();
  if (!served) {
    log.Error("mcp server", {{"error", served.error()}});
    return 1;
  }
  return 0;
}

}  // namespace

int runMCP(const std::vector<std::string>& args, std::ostream& err, const base::Logger& log) {
  auto fds = takeProtocolFDs();
  if (!fds) {
    log.Error("mcp server", {{"error", fds.error()}});
    return 1;
  }
  mcp::SetStyleExamples(&webui::Dist());

  auto loaded = config::Load();
  if (!loaded) {
    log.Error("load config", {{"error", loaded.error()}});
    return 1;
  }
  config::Config cfg = std::move(*loaded);

  bool requireDaemon = false;
  // The environment only supplies the default: -open-app=false on the command line still turns it
  // off. Any value other than "1" counts as off.
  bool openApp = env("VANTLE_OPEN_APP") == "1";
  FlagSet flags("mcp");
  flags.Bool("require-daemon", &requireDaemon,
             "fail instead of running an in-process engine when no daemon answers");
  flags.Bool("open-app", &openApp,
             "open the Vantle app, and in it the documents the agent works on (also "
             "VANTLE_OPEN_APP=1)");
  if (auto parsed = flags.Parse(args); !parsed) {
    if (base::Is(parsed.error(), ErrHelp)) {
      err << flags.Usage();
      return 0;
    }
    err << parsed.error().Text() << '\n' << flags.Usage();
    return 2;
  }

  if (!requireDaemon) return runSwitching(cfg, openApp, log, *fds);

  int expectedPid = 0;
  // An address given through VANTLE_LISTEN goes ahead of the discovery file. The pid then stays 0,
  // as it does when no live daemon is recorded, and the probe has no particular process to expect.
  if (env("VANTLE_LISTEN").empty()) expectedPid = useDiscovery(cfg, log);
  daemonProbe probe = probeDaemon(cfg, expectedPid);
  if (!probe.Answers) {
    log.Error("mcp: no vantle daemon at " + cfg.Listen, {{"require-daemon", true}});
    return 1;
  }
  log.Info("mcp: attaching to daemon", {{"addr", cfg.Listen}});

  // useDiscovery may have replaced both the address and the token, so the backend is built only
  // after it.
  mcp::RemoteBackend backend("http://" + cfg.Listen, cfg.Token, env("VANTLE_AGENT"));
  backend.Dir = env("VANTLE_WORKDIR");
  // Any text that is not empty turns this on, even "0".
  backend.Spawning = !env("VANTLE_SPAWN").empty();

  base::Status served = mcp::ServeFDs(base::Background(), backend, log, fds->in, fds->out);
  if (!served) {
    log.Error("mcp server", {{"error", served.error()}});
    return 1;
  }
  return 0;
}

}  // namespace vantle::cmd
