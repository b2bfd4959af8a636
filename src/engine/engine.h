// The daemon's facade. One Engine per process assembles the document manager, the script
// engine, the renderer, image generation and the skills manager, builds the capabilities over
// them (comment threads, agent runs, projects) and closes them in order, and adds the document
// operations that cross them. The HTTP API and the command line hold it; each route group
// takes the part or capability it uses when it is registered.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "config/config.h"
#include "doc/document.h"
#include "doc/manager.h"
#include "engine/agent_service.h"
#include "engine/comment_service.h"
#include "engine/edit_ops.h"
#include "engine/project_service.h"
#include "execute/engine.h"
#include "generate/orchestrator.h"
#include "json/value.h"
#include "providers/clients.h"
#include "render/renderer.h"
#include "schema/document.h"
#include "skills/manager.h"

namespace vantle::engine {

// Turns an asset address relative to a document into the file it names, or an error.
using AssetResolver = std::function<base::Result<std::string>(std::string_view url)>;

class Engine {
 public:
  // Builds every part in order; never fails. A missing agent program gives an empty path, a
  // renderer that cannot be resolved records its failure in the renderer. The logger defaults
  // to the process's.
  static std::shared_ptr<Engine> New(config::Config cfg, std::optional<base::Logger> log = {});
  // The same over a settings record the caller keeps: serve writes the bound address and the
  // token file's path into it after binding, before any request or agent run reads them.
  static std::shared_ptr<Engine> New(std::shared_ptr<config::Config> cfg,
                                     std::optional<base::Logger> log = {});
  // Closes the engine (see Close).
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The parts: built once by New, never replaced, readable without a lock. The route groups
  // take the ones they use when they are registered.
  const std::shared_ptr<const config::Config>& Cfg() const { return cfg_; }  // the start settings
  doc::Manager& Docs() const { return *docs_; }
  const std::shared_ptr<generate::Orchestrator>& Generate() const { return generate_; }
  execute::Engine& Exec() const { return *exec_; }
  // Null when "renderer" is "none".
  const std::shared_ptr<render::Renderer>& Render() const { return render_; }
  skills::Manager& Skills() const { return *skills_; }

  // The capabilities over the parts, each built and closed by the engine.
  CommentService& Comments() const { return *comments_; }
  AgentService& AgentRuns() const { return *agents_; }
  ProjectService& Projects() const { return *projects_; }

  // Shuts down: stops the comment followers (once), every agent session, the generation jobs
  // (waiting and running), the renderer (which cancels a resolution in progress) and the
  // document manager (every open document closes and releases its cross-process lock). A
  // second call does nothing more.
  void Close();

  // Open and Create of the document manager; the manager's errors come back unchanged.
  base::Result<std::shared_ptr<doc::Document>> Open(const base::Context& ctx,
                                                    std::string_view path);
  base::Result<std::shared_ptr<doc::Document>> Create(const base::Context& ctx,
                                                      std::string_view name);

  // Runs one script request as the context's actor and appends it to the document's run log.
  // Never fails: a failure is a result without success.
  execute::RunResult Execute(const base::Context& ctx, doc::Document& d,
                          const execute::Request& req);

  // Starts looking for the codex and claude programs of the image generators, on a thread of
  // its own, and returns at once. What needs them waits for that lookup (and does it itself
  // when this was never called).
  void FindPrograms();

  // Takes a freshly loaded settings record: new provider clients (the agent program paths are
  // kept, not searched again), the image and SVG provider choice, and the user name. Every
  // other setting takes effect at the next start.
  void ApplySettings(const config::Config& cfg);
  // The name stored by the last ApplySettings (also when empty), else the start settings'.
  std::string UserName() const;

  // AssetPath of d, bound to d.
  AssetResolver AssetFS(std::shared_ptr<doc::Document> d) const;
  // <home>/documents/<name>.vnt, the name taken as it is.
  std::string ManagedPath(std::string_view name) const;

  // The document overview of the page the context's actor works on (overview.cpp).
  base::Result<json::Value> AppState(const base::Context& ctx, doc::Document& d);
  // The overview of page (empty or unknown: the first page).
  base::Result<json::Value> AppStateOn(const base::Context& ctx, doc::Document& d,
                                       std::string_view page);
  // The document's variables, themes and the style archetype names (style.cpp).
  base::Result<json::Value> Style(const base::Context& ctx, doc::Document& d);

  // Structured edits, run as one undo step (edit_ops.h): editOn as any actor, Edit and EditOn
  // as the user at the canvas.
  base::Result<EditResult> editOn(const base::Context& ctx, doc::Document& d,
                                  std::string_view actor, std::string_view page,
                                  const std::vector<EditOp>& ops) {
    return runEdits(*exec_, ctx, d, actor, page, ops);
  }
  base::Result<EditResult> Edit(const base::Context& ctx, doc::Document& d,
                                const std::vector<EditOp>& ops) {
    return editOn(ctx, d, "user", "", ops);
  }
  base::Result<EditResult> EditOn(const base::Context& ctx, doc::Document& d,
                                  std::string_view page, const std::vector<EditOp>& ops) {
    return editOn(ctx, d, "user", page, ops);
  }

  const base::Logger& log() const { return log_; }

 private:
  explicit Engine(base::Logger log) : log_(std::move(log)) {}

  // The "providers" member of the overview, from the current provider clients.
  json::Value providerFlags() const;
  // The "renderer" member of the overview.
  json::Value rendererState() const;

  base::Logger log_;
  std::shared_ptr<const config::Config> cfg_;  // never replaced
  std::unique_ptr<doc::Manager> docs_;
  std::shared_ptr<generate::Orchestrator> generate_;
  std::unique_ptr<execute::Engine> exec_;
  std::shared_ptr<render::Renderer> render_;
  std::unique_ptr<skills::Manager> skills_;
  std::atomic<std::shared_ptr<const std::string>> userName_;  // null until ApplySettings
  std::jthread resolving_;  // the renderer's background resolution, when one was started
  std::unique_ptr<CommentService> comments_;
  std::unique_ptr<ProjectService> projects_;
  // Declared last of the parts: the destructor ends it first, while everything the agent
  // manager's callbacks reach still exists.
  std::unique_ptr<AgentService> agents_;
  std::once_flag closeOnce_;
};

// The page records of a tree: {"id", "name", "frames"} per page node at the top level, or
// {"id": "document", "name": "Page 1", "frames": <root children>} for a tree without pages.
json::Value pagesOf(const schema::Document& tree);

// "<name> (<source>)" per skill, in the order given.
std::vector<std::string> skillNames(const std::vector<skills::Skill>& list);

// The provider clients for the settings and the two agent program paths.
providers::Clients newClients(const config::Config& cfg, std::string codexPath,
                              std::string claudePath);

}  // namespace vantle::engine
