// The agent runs of the engine: the agent manager with the program backends and the session
// store, prompts of the agent panel turned into runs, sub-agents and questions, parallel
// variants and their arrangement, the streamed pre-runs of scripts agents are still writing,
// and the in-process toolbox of the built-in agent. The agent routes use it; the engine's
// script runs take their pre-runs and hints from it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/backend.h"
#include "agent/manager.h"
#include "agent/prompt_context.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "config/config.h"
#include "doc/document.h"
#include "engine/agent_runs.h"
#include "engine/prerun.h"
#include "execute/engine.h"
#include "json/value.h"
#include "mcp/backend.h"

namespace vantle::agent {
class Builtin;
}

namespace vantle::engine {

class Engine;

// Built and closed by the Engine, which it borrows for the documents, the script engine, the
// overview, structured edits and the comments of prompts.
class AgentService {
 public:
  // Builds the stream table and the variant tasks' stop, then, last, the agent manager, whose
  // callbacks reach back into this service.
  explicit AgentService(Engine& eng);
  // The manager goes first, while everything its threads' callbacks reach still exists.
  ~AgentService();
  AgentService(const AgentService&) = delete;
  AgentService& operator=(const AgentService&) = delete;

  // The agent manager; replaced only by useAgents.
  agent::Manager& Agents() const { return *agents_; }

  // Ends the runs' reach into the documents, in this order: run ends no longer reach the
  // documents, arrangements still waiting end unmade (the frames stay where the agents left
  // them) before the runs they wait for are stopped, every session stops, and the pre-runs
  // roll back while their documents are still open.
  void close();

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
  void hintTextOnly(const base::Context& ctx, execute::RunResult& res);
  // The in-process tools acting for an agent session (toolbox.h): what the built-in agent
  // calls instead of a tool server.
  std::shared_ptr<agent::Toolbox> agentToolbox(std::string_view sessionID);

  // Replaces the agent manager and registers the service's callbacks on it. For tests, before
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

  // One snippet of an execute call an agent session is still writing: runs ahead what it
  // completes in the (document, actor) stream. Snippets for a document that is not open, or
  // without a path or input, are ignored.
  void streamSnippet(std::string_view actor, const agent::Snippet& snippet);
  // The clock of the streams' idle timers: one the service owns unless a test sets another
  // before the first snippet. Borrowed.
  void SetStreamClock(base::Clock& clock);
  // The number of pre-runs waiting for their final call.
  size_t openStreams() const { return streams_->open(); }
  // Records input as the actor's finished input on d and takes the pre-run waiting for them,
  // if any; called by the engine's Execute only.
  std::shared_ptr<execute::Stream> takeStream(const doc::Document& d, std::string_view actor,
                                              std::string_view input);

 private:
  // The agent manager with the program backends and the session store on <home>/agents, with
  // the callbacks registered.
  std::unique_ptr<agent::Manager> newAgents();
  // Registers the run watcher (the "agents" event, the actors' pages, the text-only set) and
  // the stop callback (the stopped session's pending generations).
  void watchAgents(agent::Manager& m);
  void agentRunsChanged(agent::Manager& m, const std::string& docID);
  void agentStopped(const std::string& docID, const std::string& sessionID);

  // streamSnippet bound to this service: the run requests' Stream.
  std::function<void(std::string_view, const agent::Snippet&)> streamFeeder();

  // The arrangement tasks of variant groups, one per group, ended by stop at close and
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

  Engine& eng_;
  agentSet toldBlind_;
  // Held shared by the agent manager's callbacks; close takes it alone to set agentsClosed_,
  // after which no run end reaches the documents.
  std::shared_mutex agentsGate_;
  bool agentsClosed_ = false;
  GroupStarter startGroup_;  // empty: Start of Reservation
  variantTable variants_;
  std::shared_ptr<streamTable> streams_;
  // The streams' own timer clock, declared after the table: it goes first, joining its timer
  // thread, so no timer outlives what it reaches.
  std::unique_ptr<base::RealTimeClock> streamClock_ = std::make_unique<base::RealTimeClock>();
  // Declared last, so that it goes first.
  std::unique_ptr<agent::Manager> agents_;
};

// The tool-server entry of an outside agent program: self (the running program's path;
// empty: "vantle-daemon") with "mcp --require-daemon", and the listen address, the home
// folder and, when there is one, the token file's path as its environment.
agent::MCPServer mcpEntry(std::string_view self, const config::Config& cfg);

// The built-in agent over the "agent_*" settings, its conversations kept in
// <home>/builtin-agent when the home folder is known.
std::shared_ptr<agent::Builtin> builtinAgent(const config::Config& cfg);

}  // namespace vantle::engine
