// The agent session manager: owns the backends and every agent session of the daemon, starts
// runs (one turn of a conversation each) on threads of its own, enforces the limit of runs at
// once (counting places reserved for groups), caches backend probes, and tells the engine when
// the runs of a document change and when a run was stopped. Running agents may start
// sub-agents inside their run and ask the user questions and for permissions; the answers come
// back through the manager.
//
// Locks: the manager's lock is always taken before a session's lock, never the other way round.
// Callbacks are never called with the manager's lock held; they may call back into the manager
// (List, Get, ...).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/backend.h"
#include "agent/errors.h"
#include "agent/event.h"
#include "agent/records.h"
#include "agent/session.h"
#include "agent/store.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/log.h"

namespace vantle::agent {

// The most runs in progress at once, places reserved for groups included.
inline constexpr int maxRunning = 8;
// How long probe results are served from the cache.
inline constexpr std::chrono::seconds probeTTL{30};
// How long one backend's probe may take.
inline constexpr std::chrono::seconds probeTimeout{10};

// Called with the document id whenever a run on that document starts or ends.
using RunChangeFunc = std::function<void(const std::string& docID)>;
// Called with the document and session ids when a run ended "stopped".
using StopFunc = std::function<void(const std::string& docID, const std::string& sessionID)>;

class Manager;

// The sessions a group start made, in request order, and why it stopped early (ok when every
// request started). Sessions started before a failure keep running.
struct GroupStart {
  std::vector<std::shared_ptr<Session>> sessions;
  base::Status err;
};

// Places reserved for a group of new runs. While open its places count against maxRunning.
// It must not outlive its manager.
class Reservation {
 public:
  Reservation(Reservation&& other) noexcept;
  Reservation& operator=(Reservation&& other) noexcept;
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;

  // Starts the group: one new session per reserved place, the request at each place naming the
  // backend reserved there. Every session after the first gets the first one's id as its group,
  // and the first gets its own. Errors before anything starts leave the reservation open:
  // "the reservation does not match the group" (closed, or another number of requests), "a
  // group starts new conversations on the reserved agents" (another backend or a session id).
  GroupStart Start(std::vector<RunRequest> requests);
  // Gives the places back when still open; otherwise does nothing.
  void Release();

  // The reserved backend ids, one per place.
  const std::vector<std::string>& Backends() const { return ids_; }

 private:
  friend class Manager;
  Reservation(Manager* m, std::vector<std::string> ids) : m_(m), ids_(std::move(ids)) {}

  Manager* m_ = nullptr;
  std::vector<std::string> ids_;
  bool open_ = true;  // guarded by the manager's lock
};

class Manager {
 public:
  // Use NewManager.
  Manager(base::Logger log, std::vector<std::shared_ptr<Backend>> backends, base::Clock& clock);
  // Stops every run and waits for every thread the manager started.
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Loads the stored sessions, then keeps the store for sessions made later. A loaded session
  // replaces one with the same id.
  void UseStore(std::shared_ptr<Store> store);
  // Set the callbacks, replacing earlier ones.
  void WatchRuns(RunChangeFunc fn);
  void OnStop(StopFunc fn);

  // The status of every backend in display order: from the cache while it is younger than
  // probeTTL, else probed again, all backends at once, each with probeTimeout and without the
  // caller's cancellation.
  std::vector<BackendStatus> Backends(const base::Context& ctx);
  // The cached status of a backend, whatever its age; never probes.
  std::optional<BackendStatus> Probed(std::string_view backendID) const;
  // The backend's display name, or the id itself when no backend has it.
  std::string BackendName(std::string_view backendID) const;
  // Ok when every id names a backend, else "%w: %q" (ErrUnknownBackend, the first unknown id).
  base::Status Known(const std::vector<std::string>& backendIDs) const;

  // The session, or null.
  std::shared_ptr<Session> Get(std::string_view sessionID) const;
  // The summaries of the document's sessions, the latest "updatedAt" first.
  std::vector<SessionInfo> List(std::string_view docID) const;
  // The same reduced to the sessions that are running.
  std::vector<SessionInfo> Editing(std::string_view docID) const;
  // Drops every session of the document that is not running, with its files.
  void ForgetDoc(std::string_view docID);

  // Starts one run: continues req.sessionID (of req.docID, on its own backend) or makes a new
  // session, records its "prompt" event and runs the backend on a thread of its own, under a
  // context that only Stop and StopAll cancel. Errors: ErrNoSession, ErrUnknownBackend (with
  // the id), ErrTooManyRuns, ErrBusy.
  base::Result<std::shared_ptr<Session>> Run(RunRequest req);
  // Reserves one place per backend id for a group of new runs. Errors: that of Known; "%w: %d
  // can run at once and %d are running" (ErrTooManyRuns, maxRunning, running plus reserved).
  base::Result<Reservation> ReserveFor(const std::vector<std::string>& backendIDs);
  // ReserveFor with the id n times.
  base::Result<Reservation> Reserve(std::string_view backendID, int n);
  // Reserves places for the first request's backend, starts the group and releases the
  // reservation. "a group needs at least one run" for none.
  GroupStart RunGroup(std::vector<RunRequest> requests);

  // Cancels the session's run without waiting for it to end. ErrNoSession; ErrNotRunning.
  base::Status Stop(std::string_view sessionID);
  // Returns once none of the sessions runs (unknown ids count as not running), or with the
  // context's error when it ends first.
  base::Status Await(const base::Context& ctx, const std::vector<std::string>& sessionIDs);
  // Cancels every run in progress without waiting.
  void StopAll();

  // ---- Sub-agents (subagents.cpp) ----

  // Starts one sub-agent per request for the running parent, under the parent's run: each
  // ends "stopped" when the parent's run ends. The caller fills prompt, context, title, skill,
  // selection, workDir, mcp, stream and tools; the rest comes from the parent and its sub-agent
  // slots. Errors, checked in order: ErrNoSession, ErrNoSpawn (a sub-agent, or none allowed),
  // ErrNotRunning, "give at least one task", "%w: %d left for this prompt" (ErrSpawnLimit),
  // "%w: room for %d more agents now" (ErrTooManyRuns); the last two admit the whole batch or
  // none of it. When a start fails, the sessions started before it are returned with its error.
  GroupStart Spawn(std::string_view parentID, std::vector<RunRequest> requests);
  // True when the session exists, has no parent and may start sub-agents in its current or
  // latest run (whether or not any are left).
  bool CanSpawn(std::string_view sessionID) const;
  // The results of the named sub-agents of the parent's latest run (all of them, the running
  // ones first in start order and then those the user took over, when ids is empty), in list
  // order, after waiting for the running ones until they end or limit passes (then they show
  // as "running"). Errors: ErrNoSession; "no sub-agents were started for this prompt"; "%w: %q
  // is not one of your sub-agents" (ErrNoSession); ctx's error when ctx ends first.
  base::Result<std::vector<ChildResult>> Wait(const base::Context& ctx, std::string_view parentID,
                                              const std::vector<std::string>& ids,
                                              std::chrono::nanoseconds limit);

  // ---- Questions and permissions (questions.cpp) ----

  // Asks the session's user the questions under a new id "q-" and 16 hexadecimal digits, or,
  // with questionID, waits again on that earlier set (list is then ignored). Waits until the set
  // is settled, limit passes or ctx ends, and reports "answered" with the answers, "skipped",
  // or "pending" (still open: ask again with the id). A session without a run in progress gives
  // "skipped" at once. Errors: ErrNoSession; "%w: %q" (ErrNoQuestion, the unknown id);
  // ErrNoUser for a sub-agent.
  base::Result<QuestionResult> Ask(const base::Context& ctx, std::string_view sessionID,
                                   std::string_view questionID, std::chrono::nanoseconds limit,
                                   std::vector<Question> list);
  // Settles an open question set of the session with the user's answers (by exact question
  // text; questions left out are allowed) or as skipped (without answers). Errors:
  // ErrNoSession; ErrNoQuestion (unknown, or settled already); ErrBadAnswer.
  base::Status AnswerQuestion(std::string_view sessionID, std::string_view questionID,
                              std::map<std::string, std::string> answers, bool skipped);
  // Hands the user's decision to the session's waiting permission request. Errors:
  // ErrNoSession; ErrNoPermission (none waiting under the id, or answered already).
  base::Status Answer(std::string_view sessionID, std::string_view requestID, const Decision& d);

 private:
  friend class Reservation;

  // The start steps, with mu_ held: runs of top-level sessions get a context that only Stop
  // and StopAll cancel; sub-agents run under their parent's run.
  base::Result<std::shared_ptr<Session>> startLocked(const base::Context& parent, RunRequest req);
  // The run thread: runs the backend, records "ended" and tells the callbacks.
  void runTask(std::shared_ptr<Session> s, std::shared_ptr<Backend> backend, Spec spec,
               base::Context ctx);
  GroupStart startGroup(Reservation& r, std::vector<RunRequest> requests);
  void release(Reservation& r);
  base::Result<Reservation> reserveLocked(std::vector<std::string> backendIDs);
  base::Status knownLocked(const std::vector<std::string>& backendIDs) const;
  std::shared_ptr<Backend> backend(std::string_view id) const;
  std::string newSessionIDLocked() const;
  // Starts fn on a thread the manager owns and joins (finished ones are joined here).
  void spawn(std::function<void()> fn);

  base::Logger log_;
  base::Clock& clock_;
  // Filled at construction, never changed: read without a lock.
  std::map<std::string, std::shared_ptr<Backend>, std::less<>> backends_;

  mutable std::mutex mu_;  // the manager's lock: everything below up to the run-end signal
  std::map<std::string, std::shared_ptr<Session>, std::less<>> sessions_;
  int running_ = 0;
  int reserved_ = 0;
  RunChangeFunc runChange_;
  StopFunc onStop_;
  std::map<std::string, BackendStatus, std::less<>> probeCache_;
  std::optional<base::SteadyTime> probedAt_;
  std::shared_ptr<Store> store_;

  // The run-end signal: endGen_ grows at every run end (under mu_ and endMu_); a waiter reads
  // it under mu_ together with the state it checked, so it cannot miss an end between its check
  // and its wait. endMu_ is taken last and never held while taking another lock.
  std::mutex endMu_;
  std::condition_variable endCv_;
  uint64_t endGen_ = 0;

  struct task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex tasksMu_;  // taken last, like endMu_
  std::list<task> tasks_;
};

// A manager over these backends (each under its ID), with no sessions. log: the daemon's
// logger, by default the process's. clock stamps events and ages the probe cache.
std::unique_ptr<Manager> NewManager(std::optional<base::Logger> log,
                                    std::vector<std::shared_ptr<Backend>> backends,
                                    base::Clock& clock = base::RealClock());

}  // namespace vantle::agent
