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
  e->cfg_ = shared;

  // The programs behind the codex and claude generators are looked up later (FindPrograms):
  // the lookup asks the login shell, which may take seconds, and nothing needs it before the
  // first generation.
  generate::Options genOpts;
  genOpts.programs = [codex = c.CodexPath, claude = c.ClaudePath] {
    return generate::ProgramPaths{findProgram("codex", codex), findProgram("claude", claude)};
  };
  e->generate_ = generate::New(c, newClients(c, "", ""), e->log_, std::move(genOpts));

  e->exec_ = std::make_unique<execute::Engine>(execute::EngineOptions{
      .gen = e->generate_, .log = e->log_, .icons = execute::EmbeddedIcons()});
  e->exec_->SetWebFonts(!c.DisableWebFonts);
  e->exec_->SetAllowPrivateFetch(c.AllowPrivateFetch);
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
      e->render_ = render::New(c.ChromePath, e->log_);
    } else {
      e->render_ = render::NewLazy(
          headlessShell(fsx::Join({c.Home, "cache", "chrome-headless-shell"}),
                        c.HeadlessShellVersionsURL, c.AllowPrivateFetch, e->log_),
          e->log_);
      // Resolved (downloaded if need be) while the daemon starts; Close cancels it.
      e->resolving_ = std::jthread([r = e->render_] { r->Prepare(); });
    }
    e->render_->SetWebFonts(!c.DisableWebFonts);
    e->exec_->SetRenderer(e->render_);
  }

  e->docs_ = doc::NewManager(c);
  // An older home folder is converted once, before any session or skill is loaded.
  migrateLayout(c, *e->docs_, e->log_);
  e->skills_ = std::make_unique<skills::Manager>(fsx::Join({c.Home, "skills"}));

  e->comments_ = std::make_unique<CommentService>(*e);
  e->projects_ = std::make_unique<ProjectService>(*e);
  // Last: the agent manager registers callbacks that reach back into the engine.
  e->agents_ = std::make_unique<AgentService>(*e);
  return e;
}

Engine::~Engine() {
  Close();
  // The agent manager's threads end here, while everything their callbacks reach still exists.
  agents_.reset();
}

void Engine::Close() {
  std::call_once(closeOnce_, [this] {
    if (comments_) comments_->close();
    // Run ends stop reaching the documents, arrangements end unmade, every session stops and
    // the pre-runs roll back, all while the documents are still open.
    if (agents_) agents_->close();
    // Generation jobs end before their documents close; their records stay as they are.
    if (generate_) generate_->Close();
    if (render_) render_->Close();
    if (resolving_.joinable()) resolving_.join();
    if (docs_) docs_->Close();
  });
}

base::Result<std::shared_ptr<doc::Document>> Engine::Open(const base::Context&,
                                                          std::string_view path) {
  TRY(doc::CheckDocumentPath(path));
  auto d = TRY(docs_->Open(path));
  comments_->attach(d);
  return d;
}

base::Result<std::shared_ptr<doc::Document>> Engine::Create(const base::Context&,
                                                            std::string_view name) {
  auto d = TRY(docs_->Create(name));
  comments_->attach(d);
  return d;
}

execute::RunResult Engine::Execute(const base::Context& ctx, doc::Document& d,
                                const execute::Request& req) {
  const std::string actor = doc::ActorFrom(ctx);
  // The actor's pre-run finishes the request when it ran a beginning of this very input on this
  // very document; a retry by edit id never uses it. Otherwise its live edit is thrown away
  // first and the whole input runs on the untouched document.
  std::shared_ptr<execute::Stream> pre = agents_->takeStream(d, actor, req.input);
  execute::RunResult res;
  if (pre && !req.input.empty() && req.editID.empty() && pre->Doc().get() == &d &&
      pre->Matches(req.input)) {
    res = pre->Finish(ctx, req.input);
  } else {
    if (pre) pre->Abort();
    res = exec_->Run(ctx, d, req);
  }
  agents_->hintTextOnly(ctx, res);
  logSession(cfg_->Home, d.ID(), d.Path(), req, res, std::chrono::system_clock::now());
  return res;
}

void Engine::FindPrograms() { generate_->LookUpPrograms(); }

void Engine::ApplySettings(const config::Config& cfg) {
  const providers::Clients current = generate_->Clients();
  generate_->Use(newClients(cfg, current.CodexPath, current.ClaudePath), cfg.ImageProvider,
                cfg.SVGProvider);
  userName_.store(std::make_shared<const std::string>(cfg.UserName));
}

std::string Engine::UserName() const {
  if (auto name = userName_.load()) return *name;
  return cfg_->UserName;
}

AssetResolver Engine::AssetFS(std::shared_ptr<doc::Document> d) const {
  return [d = std::move(d)](std::string_view url) { return d->AssetPath(url); };
}

std::string Engine::ManagedPath(std::string_view name) const {
  return fsx::Join({cfg_->Home, "documents", std::string(name) + ".vnt"});
}

}  // namespace vantle::engine
