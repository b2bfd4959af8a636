#include "engine/engine.h"

#include <chrono>

#include "agent/backends/cli/find_binary.h"
#include "doc/actor.h"
#include "doc/names.h"
#include "engine/migration.h"
#include "engine/run_log.h"
#include "execute/html/code_page.h"
#include "fsx/path.h"
#include "icons/remote.h"
#include "netguard/client.h"
#include "render/fonts.h"
#include "render/shell.h"

namespace vantle::engine {
namespace {

using namespace std::chrono_literals;

std::string findProgram(std::string_view name, std::string_view override) {
  auto found = agent::FindBinary(name, override);
  return found ? *found : std::string();
}

// The lazy renderer's resolver: a cached or freshly downloaded headless shell, else a browser on
// the search path. The download reaches private and local addresses (a local mirror) only when
// the settings allow private fetching.
render::Resolver headlessShell(std::string cacheDir, std::string versionsURL, bool allowPrivate,
                               base::Logger log) {
  return [cacheDir = std::move(cacheDir), versionsURL = std::move(versionsURL), allowPrivate,
          log = std::move(log)](const base::Context& ctx) {
    auto [limited, cancel] = base::WithTimeout(ctx, 900s);
    netguard::Client client(900s, allowPrivate);
    auto shell = render::HeadlessShell(limited, cacheDir, client, versionsURL);
    cancel();
    if (shell) return *shell;
    std::string fallback = render::FindChrome();
    log.Warn("chrome-headless-shell unavailable", {{"err", shell.error()}, {"fallback", fallback}});
    return fallback;
  };
}

}  // namespace

providers::Clients newClients(const config::Config& cfg, std::string codexPath,
                              std::string claudePath) {
  providers::Clients c;
  c.GeminiKey = cfg.GeminiAPIKey;
  c.OpenAIKey = cfg.OpenAIAPIKey;
  c.UnsplashKey = cfg.UnsplashKey;
  c.RecraftKey = cfg.RecraftAPIKey;
  c.AnthropicKey = cfg.AnthropicKey;
  c.SVGModel = cfg.SVGModel;
  c.OpenRouterKey = cfg.OpenRouterKey;
  c.OpenRouterBaseURL = cfg.ImageAPIBaseURL;
  c.OpenRouterImageModel = cfg.OpenRouterImageModel;
  c.OpenRouterVectorModel = cfg.OpenRouterVectorModel;
  c.VectorBaseURL = cfg.VectorAPIBaseURL;
  c.VectorKey = cfg.VectorAPIKey;
  c.GeminiImageModel = cfg.GeminiImageModel;
  c.OpenAIImageModel = cfg.OpenAIImageModel;
  // Empty addresses leave the public services in place.
  c.GeminiBaseURL = cfg.GeminiAPIBaseURL;
  c.OpenAIBaseURL = cfg.OpenAIAPIBaseURL;
  c.AnthropicBaseURL = cfg.AnthropicAPIBaseURL;
  c.RecraftBaseURL = cfg.RecraftAPIBaseURL;
  c.UnsplashBaseURL = cfg.UnsplashAPIBaseURL;
  c.OpenverseBaseURL = cfg.OpenverseAPIBaseURL;
  c.CodexPath = std::move(codexPath);
  c.ClaudePath = std::move(claudePath);
  // The services' own addresses may be local on purpose; addresses found in their answers are
  // fetched through the guarded client.
  c.HTTP = providers::ServiceClient();
  c.Download = providers::DownloadClient(cfg.AllowPrivateFetch);
  return c;
}

std::shared_ptr<Engine> Engine::New(config::Config cfg, std::optional<base::Logger> log) {
  return New(std::make_shared<config::Config>(std::move(cfg)), std::move(log));
}

std::shared_ptr<Engine> Engine::New(std::shared_ptr<config::Config> shared,
                                    std::optional<base::Logger> log) {
  std::shared_ptr<Engine> e(new Engine(log ? *log : base::Default()));
  const config::Config& c = *shared;
  e->Cfg = shared;

  const std::string codex = findProgram("codex", c.CodexPath);
  const std::string claude = findProgram("claude", c.ClaudePath);
  e->Generate = generate::New(c, newClients(c, codex, claude), e->log_);

  e->Exec = std::make_unique<execute::Engine>(execute::EngineOptions{
      .gen = e->Generate, .log = e->log_, .icons = execute::EmbeddedIcons()});
  e->Exec->SetWebFonts(!c.DisableWebFonts);
  e->Exec->SetAllowPrivateFetch(c.AllowPrivateFetch);
  // Pages, exports and text measurement all name the same web-font service.
  render::SetFontService({.CSSURL = c.WebFontsCSSURL,
                          .Origin = c.WebFontsOrigin,
                          .FilesOrigin = c.WebFontsFilesOrigin});
  // The "html-tailwind" code export loads the utility-class engine from this address.
  execute::SetTailwindScriptURL(c.TailwindScriptURL);

  if (!c.DisableWebFonts) {
    icons::SetRemote(fsx::Join({c.Home, "cache", "icons"}), netguard::Client(10s, false),
                     c.IconsCDNURL);
  }

  if (c.Renderer != "none") {
    if (!c.ChromePath.empty()) {
      e->Render = render::New(c.ChromePath, e->log_);
    } else {
      e->Render = render::NewLazy(
          headlessShell(fsx::Join({c.Home, "cache", "chrome-headless-shell"}),
                        c.HeadlessShellVersionsURL, c.AllowPrivateFetch, e->log_),
          e->log_);
      // Resolved (downloaded if need be) while the daemon starts; Close cancels it.
      e->resolving_ = std::jthread([r = e->Render] { r->Prepare(); });
    }
    e->Render->SetWebFonts(!c.DisableWebFonts);
    e->Exec->SetRenderer(e->Render);
  }

  e->Docs = doc::NewManager(c);
  // An older home folder is converted once, before any session or skill is loaded.
  migrateLayout(c, *e->Docs, e->log_);
  e->Skills = std::make_unique<skills::Manager>(fsx::Join({c.Home, "skills"}));

  auto [stop, closeStop] = base::WithCancel(base::Background());
  e->comments_.stop = stop;
  e->comments_.closeStop = closeStop;
  e->streams_ = std::make_shared<streamTable>(*e->streamClock_);
  auto [arrangeStop, cancelArrange] = base::WithCancel(base::Background());
  e->variants_.stop = arrangeStop;
  e->variants_.cancel = cancelArrange;
  // Last: the agent manager registers callbacks that reach back into the engine.
  e->Agents = e->newAgents();
  return e;
}

Engine::~Engine() {
  Close();
  // The manager's threads end here, while everything their callbacks reach still exists.
  Agents.reset();
}

void Engine::Close() {
  std::call_once(closeOnce_, [this] {
    closeComments();
    {
      // Runs end after this in their own time; their ends no longer reach the documents.
      std::unique_lock gate(agentsGate_);
      agentsClosed_ = true;
    }
    // Arrangements still waiting end unmade before the runs they wait for are stopped: the
    // frames stay where the agents left them.
    closeVariants();
    if (Agents) Agents->StopAll();
    // Pre-runs roll back while their documents are still open.
    if (streams_) streams_->close();
    // Generation jobs end before their documents close; their records stay as they are.
    if (Generate) Generate->Close();
    if (Render) Render->Close();
    if (resolving_.joinable()) resolving_.join();
    if (Docs) Docs->Close();
  });
}

base::Result<std::shared_ptr<doc::Document>> Engine::Open(const base::Context&,
                                                          std::string_view path) {
  TRY(doc::CheckDocumentPath(path));
  auto d = TRY(Docs->Open(path));
  attachComments(d);
  return d;
}

base::Result<std::shared_ptr<doc::Document>> Engine::Create(const base::Context&,
                                                            std::string_view name) {
  auto d = TRY(Docs->Create(name));
  attachComments(d);
  return d;
}

execute::Result Engine::Execute(const base::Context& ctx, doc::Document& d,
                                const execute::Request& req) {
  const std::string actor = doc::ActorFrom(ctx);
  // The actor's pre-run finishes the request when it ran a beginning of this very input on this
  // very document; a retry by edit id never uses it. Otherwise its live edit is thrown away
  // first and the whole input runs on the untouched document.
  std::shared_ptr<execute::Stream> pre = takeStream(d, actor, req.Input);
  execute::Result res;
  if (pre && !req.Input.empty() && req.EditID.empty() && pre->Doc().get() == &d &&
      pre->Matches(req.Input)) {
    res = pre->Finish(ctx, req.Input);
  } else {
    if (pre) pre->Abort();
    res = Exec->Run(ctx, d, req);
  }
  hintTextOnly(ctx, res);
  logSession(Cfg->Home, d.ID(), d.Path(), req, res, std::chrono::system_clock::now());
  return res;
}

void Engine::ApplySettings(const config::Config& cfg) {
  const providers::Clients current = Generate->Clients();
  Generate->Use(newClients(cfg, current.CodexPath, current.ClaudePath), cfg.ImageProvider,
                cfg.SVGProvider);
  userName_.store(std::make_shared<const std::string>(cfg.UserName));
}

std::string Engine::UserName() const {
  if (auto name = userName_.load()) return *name;
  return Cfg->UserName;
}

AssetResolver Engine::AssetFS(std::shared_ptr<doc::Document> d) const {
  return [d = std::move(d)](std::string_view url) { return d->AssetPath(url); };
}

std::string Engine::ManagedPath(std::string_view name) const {
  return fsx::Join({Cfg->Home, "documents", std::string(name) + ".vnt"});
}

}  // namespace vantle::engine
