// The mcp command's backends: finding the daemon an mcp server should talk to (one probe of the
// health route), and the switching backend that uses such a daemon when one runs and an engine
// of its own otherwise, handing the work over as daemons come and go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>

#include "backend.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "config/config.h"
#include "mcp/backend.h"

namespace vantle::cmd {

// The protocol of the HTTP API that this program's tool server speaks.
inline constexpr int kProtocol = 1;

// The result of one probe.
struct daemonProbe {
  std::string Listen;  // the address probed (host:port)
  std::string Token;   // the token sent (may be empty)
  bool Answers = false;
  std::string Version;  // the daemon's "version"
  int Protocol = 0;     // the daemon's "protocol"; 1 when it reports none

  // A daemon answered and speaks our protocol.
  bool Compatible() const { return Answers && Protocol == kProtocol; }
  // Why this program cannot work beside that daemon.
  base::Error mismatch() const;
};

// How long one probe may take.
inline constexpr std::chrono::seconds kProbeTimeout{2};

// GETs /api/health at cfg.Listen with cfg.Token (timeout at most, or until ctx ends). With
// expectedPid 0 any answer with status 200 counts; otherwise only one whose "pid" is
// expectedPid.
daemonProbe probeDaemon(const config::Config& cfg, int expectedPid,
                        std::chrono::nanoseconds timeout = kProbeTimeout,
                        const base::Context& ctx = base::Background());

// The logger that writes nothing, for the periodic probes.
const base::Logger& quiet();

// The pace of the switching backend. Tests shorten the durations and drive the clock.
struct switchTimes {
  // A call re-probes when the last probe is at least this old.
  std::chrono::nanoseconds recheckEvery = std::chrono::seconds(1);
  // Period of the background re-check while the engine of this process is in use.
  std::chrono::nanoseconds handoverEvery = std::chrono::seconds(2);
  // How long to wait for a desktop program this process started.
  std::chrono::nanoseconds appStartWait = std::chrono::seconds(20);
  // The pause between checks while waiting for it.
  std::chrono::nanoseconds appPause = std::chrono::milliseconds(250);
  // The limit of one probe.
  std::chrono::nanoseconds probeTimeout = kProbeTimeout;
  // Times of the probes and of the wait for the desktop program. Borrowed.
  base::Clock* clock = &base::RealClock();
};

// The backend of mcp without --require-daemon. At most one of a local engine and a daemon is
// in use at a time, and neither while a daemon of another protocol runs. A call holds the
// choice for its whole length, so no switch happens in the middle of one.
class switchingBackend : public mcp::Backend, public mcp::Commenter {
 public:
  using findFunc = std::function<daemonProbe(const base::Context& ctx)>;
  using localFunc = std::function<std::shared_ptr<localBackend>()>;
  using remoteFunc = std::function<std::shared_ptr<engineBackend>(const daemonProbe& probe)>;
  using launchFunc = std::function<base::Status(const std::string& file)>;

  switchingBackend(findFunc find, localFunc newLocal, remoteFunc newRemote, base::Logger logger,
                   switchTimes times = {});
  ~switchingBackend() override;
  switchingBackend(const switchingBackend&) = delete;
  switchingBackend& operator=(const switchingBackend&) = delete;

  // Set before start, read-only afterwards.
  findFunc find;          // looks for a daemon
  localFunc newLocal;     // builds an engine of this process
  remoteFunc newRemote;   // builds the backend of a daemon that a probe found
  base::Logger logger;
  launchFunc launch;      // starts the desktop program; only with --open-app
  std::chrono::nanoseconds appWait;  // how long to wait for the started desktop program
  std::string workDir;    // folder for relative document paths
  switchTimes times;

  // The first probe (blocking), then the background re-check.
  void start();
  // Probes and switches. Without block it gives up when a call is in progress.
  void refresh(bool block);

  // The backend to use now; the lease holds it until it goes out of scope.
  struct lease {
    std::shared_ptr<engineBackend> backend;
    std::shared_lock<std::shared_mutex> hold;
  };
  base::Result<lease> current();

  // With --open-app: starts the desktop program once, on the first document call, and waits
  // for its daemon.
  void openApp();
  // With --open-app and a daemon in use: shows the document in the desktop program, once per
  // document and daemon.
  void showDocument(const std::string& path);
  // Ends the re-check and closes the local engine for good. A second call does nothing more.
  void Close();

  base::Result<execute::RunResult> Execute(const base::Context& ctx, const std::string& path,
                                        const execute::Request& req) override;
  base::Result<json::Value> State(const base::Context& ctx, const std::string& path) override;
  base::Result<std::string> Skill(const base::Context& ctx, const std::string& name) override;
  base::Result<json::Value> Comments(const base::Context& ctx, const std::string& path,
                                     const std::string& page, bool resolved) override;
  base::Result<json::Value> ReplyComment(const base::Context& ctx, const std::string& path,
                                         const std::string& threadID,
                                         const std::string& body) override;

 private:
  template <class T>
  using op = std::function<base::Result<T>(engineBackend&)>;
  template <class T>
  base::Result<T> callOnce(const op<T>& fn);
  template <class T>
  base::Result<T> call(const op<T>& fn);
  template <class T>
  base::Result<T> callDoc(const std::string& path, const op<T>& fn);

  void recheck(std::stop_token st);

  std::shared_mutex mu;  // guards local, remote, at, token, refused, closed
  std::shared_ptr<localBackend> local;
  std::shared_ptr<engineBackend> remote;
  std::string at;     // the address remote talks to
  std::string token;  // the token remote uses
  std::optional<base::Error> refused;  // the mismatch while a daemon of another protocol runs
  bool closed = false;                  // Close ran: no engine is built any more

  std::mutex checkedMu;
  base::SteadyTime checked{};  // time of the last probe

  base::Context stop;  // ends with Close: stops the re-check and a probe in flight
  base::CancelFunc closeStop;
  std::once_flag stopOnce;
  std::mutex waitMu;
  std::condition_variable_any wake;
  std::jthread rechecker;

  std::mutex appMu;  // guards launched, shown, shownAt
  bool launched = false;
  std::set<std::string> shown;
  std::string shownAt;
};

// The switching backend over the settings as loaded: it probes the address of VANTLE_LISTEN
// when that is set, else only a live daemon announced in the discovery file; its engines are
// built from copies of cfg and log to log; relative paths are taken against VANTLE_WORKDIR.
std::unique_ptr<switchingBackend> newSwitchingBackend(const config::Config& cfg,
                                                      const base::Logger& log,
                                                      switchTimes times = {});

}  // namespace vantle::cmd
