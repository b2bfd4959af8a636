#include "serve.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "api/guard.h"
#include "api/new_server.h"
#include "base/context.h"
#include "base/error.h"
#include "config/config.h"
#include "discovery.h"
#include "doc/locks.h"
#include "engine/engine.h"
#include "flags.h"
#include "base/gofmt.h"
#include "json/write.h"
#include "stop.h"

namespace vantle::cmd {
namespace {

// Removes the discovery file and the token file this process wrote, on every way out once
// they exist: a failed -open or a failed serve must not leave a token behind.
struct writtenFiles {
  std::string discovery;
  std::string replaced;  // the live record this daemon's replaced, put back at the stop
  std::string token;
  void Remove() {
    if (!discovery.empty()) removeDiscovery(discovery, replaced);
    if (!token.empty()) ::unlink(token.c_str());  // already gone is fine
    discovery.clear();
    token.clear();
  }
  ~writtenFiles() { Remove(); }
};

}  // namespace

bool loopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  std::string h(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, h.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

std::optional<std::string> fallbackAddr(std::string_view listen) {
  auto split = api::SplitHostPort(listen);
  if (!split) return std::nullopt;
  const std::string& host = split->first;
  if (host.find(':') != std::string::npos) return "[" + host + "]:0";
  return host + ":0";
}

std::string listenLine(std::string_view addr) {
  std::string line = "{\"listen\":";
  json::AppendString(line, addr);
  line += "}\n";
  return line;
}

int runServe(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const base::Logger& log) {
  auto loaded = config::Load();
  if (!loaded) {
    log.Error("load config", {{"error", loaded.error()}});
    return 1;
  }
  auto cfg = std::make_shared<config::Config>(std::move(*loaded));

  std::string addr = cfg->Listen;
  std::string openPath;
  bool exitWithStdin = false;
  bool fallbackPort = false;
  FlagSet flags("serve");
  flags.String("addr", &addr, "listen address");
  flags.String("open", &openPath, "open or create this document on start");
  flags.Bool("exit-with-stdin", &exitWithStdin,
             "shut down when stdin closes (the desktop app holds it open)");
  flags.Bool("fallback-port", &fallbackPort, "listen on a free port when the address is taken");
  if (auto parsed = flags.Parse(args); !parsed) {
    if (base::Is(parsed.error(), ErrHelp)) {
      err << flags.Usage();
      return 0;
    }
    err << parsed.error().Text() << '\n' << flags.Usage();
    return 2;
  }
  cfg->Listen = addr;

  // The API answers to this machine only; an address reachable from elsewhere is refused
  // before anything is built or bound.
  if (auto split = api::SplitHostPort(cfg->Listen); !split) {
    log.Error("listen", {{"addr", cfg->Listen}, {"error", split.error()}});
    return 1;
  } else if (!loopbackHost(split->first)) {
    log.Error("listen",
              {{"addr", cfg->Listen},
               {"error", base::Errorf("refusing to listen on {}: only loopback addresses "
                                      "(127.0.0.1, ::1, localhost) are allowed",
                                      base::Quote(split->first.empty() ? "(every interface)"
                                                                       : split->first))}});
    return 1;
  }

  // Built before anything is bound, so its start-up work comes before the listen line and a
  // reader of that line can connect at once.
  std::shared_ptr<engine::Engine> eng = engine::Engine::New(cfg, log);
  auto built = api::NewServer(eng, log, {.config = cfg});
  if (!built) {
    log.Error("build http handler", {{"error", built.error()}});
    eng->Close();
    return 1;
  }
  std::unique_ptr<api::Server> server = std::move(*built);

  auto bound = server->Bind(cfg->Listen);
  if (!bound && fallbackPort) {
    if (auto second = fallbackAddr(cfg->Listen)) bound = server->Bind(*second);
  }
  if (!bound) {
    log.Error("listen", {{"addr", cfg->Listen}, {"error", bound.error()}});
    eng->Close();
    return 1;
  }
  cfg->Listen = *bound;

  // Caught from here on, before any file exists or the line is out: a signal that comes the
  // moment a reader sees the line must find the handling in place, or it would end the
  // process as it is and leave the token and discovery files behind.
  StopSignals stop;
  // Declared after the engine, the server and the signal watch: the files go before any of
  // them is torn down.
  writtenFiles files;
  if (!cfg->Token.empty() && cfg->TokenFile.empty()) {
    auto token = writeTokenFile(*cfg);
    if (!token) {
      log.Error("write token file", {{"error", token.error()}});
      eng->Close();
      return 1;
    }
    files.token = *token;
    cfg->TokenFile = *token;  // a token file named from outside is never ours to remove
  }
  files.replaced = otherLiveRecord(*cfg);
  if (auto disc = writeDiscovery(*cfg); !disc) {
    log.Warn("write daemon discovery file", {{"error", disc.error()}});
  } else {
    files.discovery = *disc;
  }

  out << listenLine(cfg->Listen) << std::flush;
  // Only now: the lookup asks the login shell (up to 5 seconds), and no reader of the listen
  // line should wait for it.
  eng->FindPrograms();

  if (!openPath.empty()) {
    if (auto opened = eng->Open(base::Background(), openPath); !opened) {
      if (base::As<doc::BusyError>(opened.error()) == nullptr) {
        log.Error("open document on start", {{"path", openPath}, {"error", opened.error()}});
        eng->Close();
        return 1;
      }
      log.Warn("open document on start", {{"path", openPath}, {"error", opened.error()}});
    }
  }

  log.Info("vantle daemon listening", {{"addr", "http://" + cfg->Listen},
                                       {"home", cfg->Home},
                                       {"providers", providerSummary(*cfg)}});

  std::unique_ptr<InputWatcher> input;
  if (exitWithStdin) {
    input = std::make_unique<InputWatcher>(STDIN_FILENO, [&stop] { stop.Stop(); });
  }
  // Waits for the stop, then stops the server: it stops accepting, ends event streams and
  // lets running requests finish; Serve returns as soon as accepting has ended.
  api::Server* srv = server.get();
  std::thread shutdown([ctx = stop.Context(), srv] {
    ctx.Wait();
    srv->Stop();
  });

  base::Status served = server->Serve();

  stop.Stop();
  shutdown.join();
  input.reset();
  if (!served) {
    log.Error("serve", {{"error", served.error()}});
    eng->Close();
    return 1;
  }
  files.Remove();
  eng->Close();
  return 0;
}

}  // namespace vantle::cmd
