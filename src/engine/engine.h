// The daemon's facade. One Engine per process assembles the document manager, the script
// engine, the renderer, image generation, the skills manager and the agent manager, and adds
// the operations that cross them. The HTTP API and the command line hold it and use both its
// operations and its exported parts.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "agent/manager.h"
#include "agent/prompt_context.h"
#include "base/context.h"
#include "base/clock.h"
#include "base/error.h"
#include "base/log.h"
#include "comments/comments.h"
#include "config/config.h"
#include "doc/document.h"
#include "doc/manager.h"
#include "engine/agent_runs.h"
#include "engine/edit_ops.h"
#include "engine/figma.h"
#include "engine/prerun.h"
#include "execute/engine.h"
#include "generate/orchestrator.h"
#include "json/value.h"
#include "mcp/backend.h"
#include "providers/clients.h"
#include "render/renderer.h"
#include "schema/document.h"
#include "skills/manager.h"

namespace vantle::figma {
struct File;
}
namespace vantle::agent {
class Builtin;
}

namespace vantle::engine {

// A comment pinned on something that is not a layer.
inline const base::Error ErrNoLayer{"no such layer"};

// Turns an asset address relative to a document into the file it names, or an error.
using AssetResolver = std::function<base::Result<std::string>(std::string_view url)>;

// An image stored by UploadAsset: its address relative to the document ("./<asset folder>/
// <file>") and its size in pixels. JSON {"url", "width", "height"}.
struct Asset {
  std::string URL;
  double Width = 0;
  double Height = 0;
  json::Value ToJSON() const;
};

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

  // Stores an image in d's asset folder under a fresh name made from the given name and the
  // kind the content shows (assets.cpp). Errors of assets::Inspect come back unchanged; then
  // "save image: no free file name" or "save image: <write error>".
  base::Result<Asset> UploadAsset(const doc::Document& d, std::string_view name,
                                  std::string_view data) const;

  // Puts a parsed Figma file into d as one undo step by the user (figma.cpp, figma.h): its
  // images stored as assets of d, one Figma page placed beside the content of page (the first
  // page when no page has that id), several Figma pages added as new pages. Fails with
  // ErrNotFigma when nothing can be imported, with the edit's error (ErrBadEdit) otherwise.
  base::Result<FigmaImport> ImportFigma(const base::Context& ctx, doc::Document& d,
                                        std::string_view page, const figma::File& file);
  // The move that puts the import's top-left corner figmaGap right of the page's rightmost
  // content and level with its topmost node, or at the origin on an empty page.
  std::pair<double, double> importOffset(doc::Document& d, std::string_view page,
                                         const std::vector<json::Value>& nodes) const;

  // Projects by document id, open or not (projects.cpp, projects.h): RemoveProject closes the
  // project (saving it first) or, with trash, moves it to the trash and removes the daemon's
  // own data about it; RenameProject renames its file, keeps its comment store pointed at it
  // and answers its DocInfo. Both give ErrProjectBusy while an agent or a generation works on
  // it.
  base::Status RemoveProject(std::string_view id, bool trash);
  base::Result<doc::DocInfo> RenameProject(std::string_view id, std::string_view name);
  // The PNG thumbnail of a recent project, open or not (thumbnails.cpp): read from
  // <home>/cache/thumbnails/<id>.png while that file's time equals the document's, else
  // rendered at most 640 pixels on its longer side and cached. ErrNoThumbnail when the id is
  // not a recent file, the document has nothing to show or there is no renderer.
  base::Result<std::string> Thumbnail(const base::Context& ctx, std::string_view id);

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

  // Comment threads (comments.cpp). The author is the context's actor: none or "user" is the
  // user, any other actor an agent session. Comments gives the document's store, made on first
  // use together with its pin follower. Store errors come back unchanged, and no "comments"
  // event is sent for a failed operation.
  std::shared_ptr<comments::Store> Comments(doc::Document& d);
  comments::Author CommentAuthor(std::string_view actor) const;
  // A pin on a node that is not a layer fails with ErrNoLayer.
  base::Result<comments::Thread> StartComment(const base::Context& ctx, doc::Document& d,
                                              comments::Anchor anchor, std::string_view body);
  base::Result<comments::Thread> ReplyComment(const base::Context& ctx, doc::Document& d,
                                              std::string_view threadID, std::string_view body);
  // The reply_comment tool's answer: {"thread", "reply"}.
  base::Result<json::Value> AgentReply(const base::Context& ctx, doc::Document& d,
                                       std::string_view threadID, std::string_view body);
  // Always resolved by the user: only people resolve threads.
  base::Result<comments::Thread> ResolveComment(const base::Context& ctx, doc::Document& d,
                                                std::string_view threadID, bool resolved);
  base::Status DeleteComment(const base::Context& ctx, doc::Document& d,
                             std::string_view threadID, std::string_view commentID);
  // The agents' view of the threads (the get_comments tool): at most 50, newest first.
  base::Result<json::Value> AgentComments(const base::Context& ctx, doc::Document& d,
                                          std::string_view page, bool resolved);
  // The digest of the page's open threads for an agent's prompt (at most 20, newest first)
  // and the number of open threads on the page.
  std::pair<std::vector<agent::Comment>, int> promptComments(doc::Document& d,
                                                             const schema::Document& tree,
                                                             std::string_view page);
  // Queues "comments" {"thread", "actor", "node"} on the document's bus.
  void commented(doc::Document& d, std::string_view threadID, std::string_view node,
                 std::string_view actor);
  // Writes the current page and canvas position of every pin into the store; with changed
  // node ids (nullopt: all), only when one of them may have moved a pin. True when pins moved.
  base::Result<bool> placeComments(doc::Document& d, comments::Store& store,
                                   const std::optional<std::vector<std::string>>& changed);
  // The clock of new comments and of the pin followers' placement timer; the real clock
  // unless a test sets another before the first comment operation. Borrowed.
  void SetCommentClock(base::Clock& clock) { commentClock_ = &clock; }

  // ---- Agent runs (agent_runs.cpp, agents.cpp, subagents.cpp) ----

  // Starts or continues an agent run for a prompt of the agent panel, or runs its command:
  // checks the request, saves its attachments, gathers the overview, comments, design skill
  // and invoked skills into the prompt and hands one run to the agent manager. The run goes
  // on in the manager's own tasks, not bound to ctx. Several copies go to runVariants. Errors:
  // the checks' texts, those of the agent manager unchanged.
  base::Result<std::shared_ptr<agent::Session>> RunAgent(const base::Context& ctx,
                                                         doc::Document& d, AgentRequest req);
  // The "compact" command: a Claude Code conversation summarises itself, and its next prompt
  // carries the design skill again.
  base::Result<std::shared_ptr<agent::Session>> compact(doc::Document& d,
                                                        const AgentRequest& req);
  // The skills of the catalog with these ids, in order, with their texts.
  base::Result<std::vector<agent::InvokedSkill>> invokedSkills(
      const std::vector<std::string>& ids) const;
  // Saves a prompt's attachments into a fresh folder <home>/uploads/<doc id>/upload-<random>:
  // images as "reference-<n><ext>", text documents as "<n>-<safe name>" (files 0600).
  struct SavedAttachments {
    std::vector<std::string> Images;
    std::vector<agent::Document> Documents;
  };
  base::Result<SavedAttachments> saveAttachments(std::string_view docID,
                                                 const std::vector<Attachment>& list) const;
  // The tool-server entry every outside agent program is given: this program with "mcp
  // --require-daemon", the listen address, the home folder and the token file's path (never
  // the token).
  agent::MCPServer AgentMCP() const;

  // Sub-agents and questions of a running agent (subagents.cpp). SpawnAgents starts one
  // sub-agent per task on a layer of the caller's own document and answers {"agents", "next"}
  // (or {"agents", "error"} when starting stopped part-way); WaitAgents waits up to
  // agentWaitLimit for the caller's sub-agents and answers {"agents", "running", "next"?}.
  base::Result<json::Value> SpawnAgents(const base::Context& ctx, doc::Document& d,
                                        std::string_view caller,
                                        const std::vector<mcp::SubTask>& tasks);
  base::Result<json::Value> WaitAgents(const base::Context& ctx, std::string_view caller,
                                       const std::vector<std::string>& ids);
  base::Result<json::Value> waitAgents(const base::Context& ctx, std::string_view caller,
                                       const std::vector<std::string>& ids,
                                       std::chrono::nanoseconds limit);
  // Puts questions (the raw JSON object holding "questions") to the user, or with a question
  // id waits again for an earlier set; AskUser waits at most agentAskLimit. A caller nobody
  // can answer gets "noUser" true instead of an error.
  base::Result<mcp::AskResult> AskUser(const base::Context& ctx, std::string_view caller,
                                       std::string_view questionID, std::string_view questions);
  base::Result<mcp::AskResult> askUser(const base::Context& ctx, std::string_view caller,
                                       std::string_view questionID,
                                       std::chrono::nanoseconds limit,
                                       std::string_view questions);
  // Adds, once per run of the context's agent session, a warning to a result with images
  // when the session's model is known to take no images.
  void hintTextOnly(const base::Context& ctx, execute::Result& res);
  // The in-process tools acting for an agent session (toolbox.h): what the built-in agent
  // calls instead of a tool server.
  std::shared_ptr<agent::Toolbox> agentToolbox(std::string_view sessionID);

  // Replaces the agent manager and registers the engine's callbacks on it. For tests, before
  // any request reaches the engine.
  void useAgents(std::unique_ptr<agent::Manager> m);

  // ---- Parallel variants (variants.cpp, variants.h) ----

  // Runs n >= 2 variants of a prepared prompt: reserves n run places, makes one frame per
  // variant right of the page's layers (or one copy of the selected frame each) as one undo
  // step by the user, and starts one new session per frame as one group, each told which frame
  // is its own. When all of them have ended the frames are moved apart (arrangeVariants).
  // Answers the first session. Errors: the reservation's, unchanged; "read document state:
  // ..."; "make variant frames: ..."; the start's, after the started sessions were stopped
  // and the frames deleted.
  base::Result<std::shared_ptr<agent::Session>> runVariants(const base::Context& ctx,
                                                            doc::Document& d, int n,
                                                            const AgentRequest& req,
                                                            agent::PromptContext pc,
                                                            const agent::RunRequest& run);
  // Waits until none of the sessions runs (or stop ends), then moves the variant frames that
  // overlap other layers of the page the user last viewed, as one undo step by the first
  // session. Failures are logged.
  void arrangeVariants(const base::Context& stop, const std::string& docID,
                       const std::vector<std::string>& sessions,
                       const std::vector<std::string>& frames);
  // How a variant group starts through its reservation: Start of Reservation unless a test
  // sets another, before any request reaches the engine.
  using GroupStarter =
      std::function<agent::GroupStart(agent::Reservation&, std::vector<agent::RunRequest>)>;
  void useGroupStart(GroupStarter fn);

  // ---- Streamed pre-runs (prerun.cpp, prerun.h) ----

  // One piece of an execute call an agent session is still writing: runs ahead what it
  // completes in the (document, actor) stream. Pieces for a document that is not open, or
  // without a path or input, are ignored.
  void streamSnippet(std::string_view actor, const agent::Snippet& piece);
  // The clock of the streams' idle timers: one the engine owns unless a test sets another
  // before the first piece. Borrowed.
  void SetStreamClock(base::Clock& clock);
  // The number of pre-runs waiting for their final call.
  size_t openStreams() const { return streams_->open(); }

  const base::Logger& log() const { return log_; }

 private:
  explicit Engine(base::Logger log) : log_(std::move(log)) {}

  // The agent manager with the program backends and the session store on <home>/agents, with
  // the callbacks registered.
  std::unique_ptr<agent::Manager> newAgents();
  // Registers the run watcher (the "agents" event, the actors' pages, the text-only set) and
  // the stop callback (the stopped session's pending generations).
  void watchAgents(agent::Manager& m);
  void agentRunsChanged(agent::Manager& m, const std::string& docID);
  void agentStopped(const std::string& docID, const std::string& sessionID);

  // The "providers" member of the overview, from the current provider clients.
  json::Value providerFlags() const;
  // The "renderer" member of the overview.
  json::Value rendererState() const;

  // streamSnippet bound to this engine: the run requests' Stream.
  std::function<void(std::string_view, const agent::Snippet&)> streamFeeder();
  // Records input as the actor's finished input on d and takes the pre-run waiting for them,
  // if any; called by Execute only.
  std::shared_ptr<execute::Stream> takeStream(const doc::Document& d, std::string_view actor,
                                              std::string_view input);

  // The arrangement tasks of variant groups, one per group, ended by stop at Close and
  // joined there.
  struct variantTask {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  struct variantTable {
    std::mutex mu;
    std::list<variantTask> tasks;
    base::Context stop;
    base::CancelFunc cancel;
    bool closed = false;
  };
  void startArrange(std::string docID, std::vector<std::string> sessions,
                    std::vector<std::string> frames);
  // Ends and joins every arrangement task; later groups get none.
  void closeVariants();

  // The comment stores by document id, each with the pin follower of the open document it
  // was last asked for (comments.cpp). Stores stay until the engine goes; stop ends every
  // follower, closed once by Close.
  struct commentEntry;
  struct commentTable {
    std::mutex mu;
    std::map<std::string, std::shared_ptr<commentEntry>, std::less<>> stores;
    base::Context stop;           // ends the pin followers
    base::CancelFunc closeStop;   // closes stop
    std::once_flag closeOnce;
  };
  void attachComments(const std::shared_ptr<doc::Document>& d);
  // Stops every pin follower and waits for it.
  void closeComments();
  // Points the document's comment store, when one exists, at its renamed file.
  void relocateComments(std::string_view id, const std::string& path);
  void followComments(std::weak_ptr<doc::Document> d, std::shared_ptr<comments::Store> store,
                      doc::Subscription sub, base::Context stop);

  base::Logger log_;
  agentSet toldBlind_;
  // Held shared by the agent manager's callbacks; Close takes it alone to set agentsClosed_,
  // after which no run end reaches the documents.
  std::shared_mutex agentsGate_;
  bool agentsClosed_ = false;
  commentTable comments_;
  base::Clock* commentClock_ = &base::RealClock();
  std::atomic<std::shared_ptr<const std::string>> userName_;  // null until ApplySettings
  std::mutex thumbs_;  // one thumbnail made at a time; held across the render
  std::jthread resolving_;  // the renderer's background resolution, when one was started
  GroupStarter startGroup_;  // empty: Start of Reservation
  variantTable variants_;
  std::shared_ptr<streamTable> streams_;
  // The streams' own timer clock, declared after the table: it goes first, joining its timer
  // thread, so no timer outlives what it reaches.
  std::unique_ptr<base::RealTimeClock> streamClock_ = std::make_unique<base::RealTimeClock>();
  std::once_flag closeOnce_;
};

// The page records of a tree: {"id", "name", "frames"} per page node at the top level, or
// {"id": "document", "name": "Page 1", "frames": <root children>} for a tree without pages.
json::Value pagesOf(const schema::Document& tree);

// The name an agent session signs its comments with: the backend's name (the probed one, else
// the registered one), then " · " and the model's display name when the session or the
// backend names a model.
std::string agentLabel(const agent::SessionInfo& session,
                       const std::optional<agent::Status>& probed, std::string_view backendName);

// Whether a change of these node ids may have moved a pin of threads: an id gone from the
// tree, one inside a component (its instances may show it anywhere), or one in the top-level
// layer of a pinned node.
bool pinsMayMove(const schema::Document& tree, const std::vector<comments::Thread>& threads,
                 const std::vector<std::string>& changed);

// "<name> (<source>)" per skill, in the order given.
std::vector<std::string> skillNames(const std::vector<skills::Skill>& list);

// The tool-server entry of an outside agent program: self (the running program's path;
// empty: "vantle-daemon") with "mcp --require-daemon", and the listen address, the home
// folder and, when there is one, the token file's path as its environment.
agent::MCPServer mcpEntry(std::string_view self, const config::Config& cfg);

// The built-in agent over the "agent_*" settings, its conversations kept in
// <home>/builtin-agent when the home folder is known.
std::shared_ptr<agent::Builtin> builtinAgent(const config::Config& cfg);

// The provider clients for the settings and the two agent program paths.
providers::Clients newClients(const config::Config& cfg, std::string codexPath,
                              std::string claudePath);

}  // namespace vantle::engine
