// The daemon's facade. One Engine per process assembles the document manager, the script
// engine, the renderer, image generation, the skills manager and the agent manager, and adds
// the operations that cross them. The HTTP API and the command line hold it and use both its
// operations and its exported parts.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/manager.h"
#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "config/config.h"
#include "doc/document.h"
#include "doc/manager.h"
#include "engine/edit_ops.h"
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

  // The exported parts: set once by New, never changed afterwards, readable without a lock.
  std::shared_ptr<const config::Config> Cfg;  // the start settings; never replaced
  std::unique_ptr<doc::Manager> Docs;
  std::shared_ptr<generate::Orchestrator> Generate;
  std::unique_ptr<execute::Engine> Exec;
  std::shared_ptr<render::Renderer> Render;  // null when "renderer" is "none"
  std::unique_ptr<skills::Manager> Skills;
  std::unique_ptr<agent::Manager> Agents;

  // Shuts down: stops the comment followers (once), every agent session, the renderer (which
  // cancels a resolution in progress) and the document manager (every open document closes
  // and releases its cross-process lock). A second call does nothing more.
  void Close();

  // Open and Create of the document manager; the manager's errors come back unchanged.
  base::Result<std::shared_ptr<doc::Document>> Open(const base::Context& ctx,
                                                    std::string_view path);
  base::Result<std::shared_ptr<doc::Document>> Create(const base::Context& ctx,
                                                      std::string_view name);

  // Runs one script request as the context's actor and appends it to the document's run log.
  // Never fails: a failure is a result without success.
  execute::Result Execute(const base::Context& ctx, doc::Document& d,
                          const execute::Request& req);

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

  // Projects by document id, open or not (projects.cpp, projects.h): RemoveProject closes the
  // project (saving it first) or, with trash, moves it to the trash; RenameProject renames its
  // file and answers its DocInfo.
  base::Status RemoveProject(std::string_view id, bool trash);
  base::Result<doc::DocInfo> RenameProject(std::string_view id, std::string_view name);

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
    return runEdits(*Exec, ctx, d, actor, page, ops);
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

  // Streamed pre-runs are a later addition: until then no pre-run is ever waiting, so every
  // request runs as a whole. The table's lookup goes here.
  struct preRun;
  std::shared_ptr<preRun> takeStream(const doc::Document& d, std::string_view actor,
                                     std::string_view input);

  // Comment stores per document come with the comment threads; the table exists so Close
  // and the open paths already have their place. attachComments attaches nothing yet.
  struct commentTable {
    std::mutex mu;
    std::map<std::string, std::shared_ptr<void>, std::less<>> stores;  // by document id
    base::Context stop;           // ends the pin followers
    base::CancelFunc closeStop;   // closes stop
    std::once_flag closeOnce;
  };
  void attachComments(const std::shared_ptr<doc::Document>& d);

  base::Logger log_;
  commentTable comments_;
  std::atomic<std::shared_ptr<const std::string>> userName_;  // null until ApplySettings
  std::jthread resolving_;  // the renderer's background resolution, when one was started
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
