/*
 * Picks, call by call, whether tool requests run in an engine inside this process or go to a
 * running daemon over HTTP. A probe of the health route feeds refresh, which alone swaps backends
 * and holds mu exclusively while it does; calls hold mu shared through a lease, so a swap waits
 * for them. Probes come from start, from calls that find the last one too old or could not
 * connect, and from a background thread while the engine is local. Document calls may also start
 * the desktop program and show it the file. Close ends the thread before it closes the engine.
 */
#include "switch.h"

#include <chrono>
#include <cstdlib>

#include "buildinfo/buildinfo.h"
#include "discovery.h"
#include "doc/names.h"
#include "json/parse.h"
#include "netguard/client.h"

namespace vantle::cmd {
namespace {

// Bytes of a health answer that are parsed. A longer body is cut here, not refused outright.
constexpr size_t kHealthBodyLimit = 65536;

struct health {
  int pid = 0;
  std::string version;
  int protocol = 0;
};

// {"pid", "version", "protocol"}; other members are ignored, a member of the wrong type fails.
std::string envOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// Missing or null members keep their defaults, so {"pid": 42} gives pid 42, an empty version and
// protocol 0. No value at all means the body could not be used.
std::optional<health> decodeHealth(std::string_view body) {
  auto parsed = json::Parse(body);
  if (!parsed || !(parsed->IsObject() || parsed->IsNull())) return std::nullopt;
  health h;
  auto integer = [](const json::Value& v, int& out) {
    if (v.IsNull()) return true;
    double d = v.AsNumber();
    if (!v.IsNumber() || d != static_cast<double>(static_cast<int64_t>(d)) || d > INT32_MAX ||
        d < INT32_MIN) {
      return false;
    }
    out = static_cast<int>(d);
    return true;
  };
  if (const json::Value* v = parsed->Find("pid"); v && !integer(*v, h.pid)) return std::nullopt;
  if (const json::Value* v = parsed->Find("protocol"); v && !integer(*v, h.protocol)) {
    return std::nullopt;
  }
  if (const json::Value* v = parsed->Find("version"); v && !v->IsNull()) {
    if (!v->IsString()) return std::nullopt;
    h.version = v->AsString();
  }
  return h;
}

}  // namespace

base::Error daemonProbe::mismatch() const {
  return base::Errorf(
      "the running Vantle app (version {}, protocol {}) does not match this vantle mcp (version "
      "{}, protocol {}): update the older one",
      Version, Protocol, buildinfo::Version(), kProtocol);
}

daemonProbe probeDaemon(const config::Config& cfg, int expectedPid,
                        std::chrono::nanoseconds timeout, const base::Context& ctx) {
  daemonProbe p{.Listen = cfg.Listen, .Token = cfg.Token};
  // The daemon listens on loopback only.
  netguard::Client client(netguard::ClientOptions{.timeout = timeout, .allow_private = true});
  netguard::Request req;
  req.url = "http://" + cfg.Listen + "/api/health";
  if (!cfg.Token.empty()) req.headers.push_back({"Authorization", "Bearer " + cfg.Token});
  auto res = client.Do(ctx, req);
  // The result still carries the address and token tried, with Answers false.
  if (!res || res->status != 200) return p;
  std::string_view body = res->body;
  if (body.size() > kHealthBodyLimit) body = body.substr(0, kHealthBodyLimit);
  std::optional<health> h = decodeHealth(body);
  // With a pid expected, an unreadable body counts as no answer, as does another process that now
  // holds the port. With 0, an unreadable body still counts as an answer, with an empty version.
  if (expectedPid != 0 && (!h || h->pid != expectedPid)) return p;
  p.Answers = true;
  if (h) {
    p.Version = h->version;
    p.Protocol = h->protocol;
  }
  // A status 200 answer without a protocol is taken as protocol 1, which equals kProtocol, so such
  // a daemon is compatible.
  if (p.Protocol == 0) p.Protocol = 1;
  return p;
}

const base::Logger& quiet() {
  static const base::Logger discard = base::Logger::Discard();
  return discard;
}

switchingBackend::switchingBackend(findFunc find, localFunc newLocal, remoteFunc newRemote,
                                   base::Logger logger, switchTimes times)
    : find(std::move(find)),
      newLocal(std::move(newLocal)),
      newRemote(std::move(newRemote)),
      logger(std::move(logger)),
      appWait(times.appStartWait),
      times(times) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  stop = ctx;
  closeStop = cancel;
}

// The re-check thread uses this object, so it must be joined before the members go away.
switchingBackend::~switchingBackend() { Close(); }

void switchingBackend::refresh(bool block) {
  {
    // Noted before the probe, not after, so calls that arrive while it runs see a fresh time and
    // go on with the present choice instead of probing too.
    std::lock_guard lock(checkedMu);
    checked = times.clock->Steady();
  }
  if (stop.Done()) return;
  daemonProbe probe = find(stop);

  // Locked only after the probe, so a slow daemon does not hold up running calls.
  std::unique_lock lock(mu, std::defer_lock);
  if (block) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return;  // a call is in progress; its own re-probe or the next turn decides
  }
  // Close may have run during the probe; an engine built now would have nobody to close it.
  if (closed) return;

  if (probe.Compatible()) {
    refused.reset();
    // Same daemon, keep the backend. A new token at the same address still leads to a new one.
    if (remote && at == probe.Listen && token == probe.Token) return;
    if (local) {
      // A generation of this engine would be lost with it: hand over once it is done.
      if (local->generating()) return;
      logger.Info("mcp: Vantle app is running, handing documents over to it",
                  {{"addr", probe.Listen}});
      local->close();
      local.reset();
    }
    remote = newRemote(probe);
    at = probe.Listen;
    token = probe.Token;
    return;
  }

  if (probe.Answers) {
    // Calls go on with the local engine meanwhile, because refused is not set yet; a later probe
    // tries again.
    if (local && local->generating()) return;
    base::Error mismatch = probe.mismatch();
    // Warns once per spell: refused stays set until a probe finds a compatible daemon or none.
    if (!refused) logger.Warn("mcp: cannot attach to the running Vantle app", {{"error", mismatch}});
    refused = mismatch;
    if (local) {
      local->close();
      local.reset();
    }
    remote.reset();
    return;
  }

  refused.reset();
  if (remote) {
    logger.Info("mcp: Vantle app is gone, running the engine in-process");
    remote.reset();
  }
  if (!local) local = newLocal();
}

void switchingBackend::start() {
  refresh(true);
  rechecker = std::jthread([this](std::stop_token st) { recheck(st); });
}

void switchingBackend::recheck(std::stop_token st) {
  for (;;) {
    {
      std::unique_lock lock(waitMu);
      if (wake.wait_for(lock, st, times.handoverEvery, [&] { return st.stop_requested(); })) {
        return;
      }
    }
    bool engineHere;
    {
      // This shared hold must end before refresh, which tries to lock the same mutex exclusively.
      std::shared_lock lock(mu);
      engineHere = local != nullptr;
    }
    // While a daemon is in use, only the calls re-probe.
    if (engineHere) refresh(false);
  }
}

base::Result<switchingBackend::lease> switchingBackend::current() {
  bool stale;
  {
    std::lock_guard lock(checkedMu);
    // With the default of one second, a call 0.4 s after the last probe uses the present choice,
    // and one at exactly 1 s probes first.
    stale = times.clock->Since(checked) >= times.recheckEvery;
  }
  if (stale) refresh(true);
  // The choice is read under the same hold that the lease carries away, so it cannot change
  // between here and the end of the call.
  std::shared_lock hold(mu);
  if (refused) return base::Fail(*refused);
  if (remote) return lease{remote, std::move(hold)};
  if (local) return lease{local, std::move(hold)};
  return base::Fail("no Vantle engine is running");
}

template <class T>
base::Result<T> switchingBackend::callOnce(const op<T>& fn) {
  auto cur = current();
  if (!cur) return base::Fail(cur.error());
  return fn(*cur->backend);  // the lease ends after the call
}

template <class T>
base::Result<T> switchingBackend::call(const op<T>& fn) {
  base::Result<T> r = callOnce(fn);
  // Only a request that never reached the daemon is safe to send again: it just went away.
  if (r || !netguard::ConnectFailed(r.error())) return r;
  // Probes whatever the age of the last one. callOnce has already given back its lease; holding it
  // here would block the exclusive lock for ever. If the daemon is gone, the second try runs in a
  // local engine.
  refresh(true);
  return callOnce(fn);
}

// The app is started before the call, so that the work can already go to its daemon, and the
// document is shown only after success.
template <class T>
base::Result<T> switchingBackend::callDoc(const std::string& path, const op<T>& fn) {
  openApp();
  base::Result<T> r = call(fn);
  if (r) showDocument(path);
  return r;
}

void switchingBackend::openApp() {
  if (!launch) return;
  // Held through the whole wait, so other document calls queue here until the app answers or the
  // time is up.
  std::lock_guard lock(appMu);
  if (launched) return;
  // Set before the attempt: a failed start is not tried again.
  launched = true;
  if (find(stop).Compatible()) return;  // the app or another daemon already runs
  if (auto st = launch(""); !st) {
    logger.Warn("mcp: could not open the Vantle app, working headless", {{"error", st.error()}});
    return;
  }
  const base::SteadyTime began = times.clock->Steady();
  // Time spent in probes counts too. With the defaults, 20 s and pauses of 250 ms, that is at most
  // 80 probes.
  while (times.clock->Since(began) < appWait && !stop.Done()) {
    if (find(stop).Compatible()) {
      // The probe above changed nothing; this one does the switch.
      refresh(true);
      return;
    }
    times.clock->Sleep(times.appPause);
  }
  logger.Warn("mcp: the Vantle app did not start in time, working headless",
              {{"waited", appWait}});
}

void switchingBackend::showDocument(const std::string& path) {
  if (!launch) return;
  std::string daemonAt;
  {
    std::shared_lock lock(mu);
    if (!remote) return;
    // Copied so that mu is free again before the launch.
    daemonAt = at;
  }
  auto abs = resolveDocPath(workDir, path);
  if (!abs) return;
  std::string file = *abs;
  if (!doc::IsDocumentPath(file)) file += ".vnt";
  {
    std::lock_guard lock(appMu);
    // Another address means another daemon, which has been shown nothing yet.
    if (shownAt != daemonAt) {
      shown.clear();
      shownAt = daemonAt;
    }
    // Kept also when the launch fails: each document goes to a daemon at most once.
    if (!shown.insert(file).second) return;
  }
  if (auto st = launch(file); !st) {
    logger.Warn("mcp: could not show the document in the Vantle app",
                {{"path", file}, {"error", st.error()}});
  }
}

void switchingBackend::Close() {
  std::call_once(stopOnce, [this] {
    closeStop();
    rechecker.request_stop();
  });
  // Joined before mu is taken, since the thread may itself need mu to finish. The ended context
  // cuts short a probe it is in.
  if (rechecker.joinable()) rechecker.join();
  // Waits for calls in progress, so the engine is not closed under one.
  std::unique_lock lock(mu);
  closed = true;
  if (local) {
    local->close();
    local.reset();
  }
}

base::Result<execute::RunResult> switchingBackend::Execute(const base::Context& ctx,
                                                        const std::string& path,
                                                        const execute::Request& req) {
  return callDoc<execute::RunResult>(
      path, [&](engineBackend& b) { return b.Execute(ctx, path, req); });
}

base::Result<json::Value> switchingBackend::State(const base::Context& ctx,
                                                  const std::string& path) {
  return callDoc<json::Value>(path, [&](engineBackend& b) { return b.State(ctx, path); });
}

// Names no document, so it neither starts the desktop program nor shows anything there.
base::Result<std::string> switchingBackend::Skill(const base::Context& ctx,
                                                  const std::string& name) {
  return call<std::string>([&](engineBackend& b) { return b.Skill(ctx, name); });
}

base::Result<json::Value> switchingBackend::Comments(const base::Context& ctx,
                                                     const std::string& path,
                                                     const std::string& page, bool resolved) {
  return callDoc<json::Value>(
      path, [&](engineBackend& b) { return b.Comments(ctx, path, page, resolved); });
}

// A reply is sent again only if the connection failed, so the retry does not post it twice.
base::Result<json::Value> switchingBackend::ReplyComment(const base::Context& ctx,
                                                         const std::string& path,
                                                         const std::string& threadID,
                                                         const std::string& body) {
  return callDoc<json::Value>(
      path, [&](engineBackend& b) { return b.ReplyComment(ctx, path, threadID, body); });
}

std::unique_ptr<switchingBackend> newSwitchingBackend(const config::Config& cfg,
                                                      const base::Logger& log,
                                                      switchTimes times) {
  const std::string workDir = envOrEmpty("VANTLE_WORKDIR");
  // Set but empty counts as not set.
  const bool fixedAddress = !envOrEmpty("VANTLE_LISTEN").empty();
  const std::chrono::nanoseconds limit = times.probeTimeout;

  // Every probe starts from the settings as loaded.
  auto find = [cfg, fixedAddress, limit](const base::Context& ctx) {
    config::Config c = cfg;
    if (fixedAddress) return probeDaemon(c, 0, limit, ctx);
    // Only a daemon that announced itself for this home folder is meant.
    int pid = useDiscovery(c, quiet());
    if (pid == 0) {
      daemonProbe none;  // no live record: nobody to ask
      none.Listen = c.Listen;
      none.Token = c.Token;
      return none;
    }
    // The announced process itself must answer, by its pid.
    return probeDaemon(c, pid, limit, ctx);
  };
  // Holds its own copies, because it may run again each time a daemon goes away.
  auto newLocal = [cfg, log, workDir] {
    return std::make_shared<localBackend>(engine::Engine::New(cfg, log), workDir);
  };
  auto newRemote = [workDir](const daemonProbe& probe) -> std::shared_ptr<engineBackend> {
    mcp::RemoteBackend remote("http://" + probe.Listen, probe.Token, "");
    remote.Dir = workDir;
    return std::make_shared<remoteEngine>(std::move(remote));
  };
  // launch stays empty here, so openApp and showDocument do nothing unless the caller sets it
  // before start.
  auto b = std::make_unique<switchingBackend>(find, newLocal, newRemote, log, times);
  b->workDir = workDir;
  return b;
}

}  // namespace vantle::cmd
