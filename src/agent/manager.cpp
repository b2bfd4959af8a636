/*
 * Starts agent runs on backends, one thread per run, and keeps running plus reserved runs within
 * maxRunning. Single and group starts both pass through startLocked, which prepares the session
 * and hands a Spec to runTask; that thread drives the backend, records how the run ended, frees
 * the slot and wakes Await. mu_ guards the session table, the counts, the callbacks and the probe
 * cache. Locks nest in one order: mu_ first, then a session's own mu_, endMu_ or tasksMu_.
 * UseStore should precede the first run, because a session keeps the store it was created with.
 */
#include "agent/manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "agent/ids.h"
#include "base/gofmt.h"
#include "base/utf8.h"

namespace vantle::agent {

namespace {

// The longest title derived from a prompt, in characters.
constexpr size_t kMaxTitle = 60;

// A new session's title: the prompt up to its first line feed, cut to kMaxTitle characters
// with "…" when longer; "New conversation" when that leaves nothing. Spaces are kept.
std::string titleFor(std::string_view prompt) {
  // Without a line feed find returns npos and substr takes the whole prompt. A prompt that starts
  // with a line feed gives an empty line and so the fixed title.
  const std::string_view line = prompt.substr(0, prompt.find('\n'));
  if (line.empty()) return "New conversation";
  // Characters are counted, not bytes: 60 two-byte letters stay whole, while a line of 61
  // characters becomes its first 60 plus the ellipsis.
  if (base::utf8::Count(line) <= kMaxTitle) return std::string(line);
  std::string title(base::utf8::CutChars(line, kMaxTitle));
  title += "\u2026";
  return title;
}

// An empty path, as in a session that has no folder yet, counts as no folder. stat follows links,
// so a link to a folder is accepted.
bool isDir(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

base::Error unknownBackend(std::string_view id) {
  return base::Errorw(ErrUnknownBackend, "{}: {}", ErrUnknownBackend, base::Quote(id));
}

}  // namespace

// ---- Reservation ----

Reservation::Reservation(Reservation&& other) noexcept
    : m_(std::exchange(other.m_, nullptr)),
      ids_(std::move(other.ids_)),
      open_(std::exchange(other.open_, false)) {}

Reservation& Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    m_ = std::exchange(other.m_, nullptr);
    ids_ = std::move(other.ids_);
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

// A moved-from reservation has no manager and reports the same mismatch as one already used.
GroupStart Reservation::Start(std::vector<RunRequest> requests) {
  if (m_ == nullptr) {
    return {.sessions = {}, .err = base::Fail("the reservation does not match the group")};
  }
  return m_->startGroup(*this, std::move(requests));
}

// Repeated calls give the slots back once, because release checks open_ under the manager's lock.
void Reservation::Release() {
  if (m_ != nullptr) m_->release(*this);
}

// ---- Manager: construction and setup ----

Manager::Manager(base::Logger log, std::vector<std::shared_ptr<Backend>> backends,
                 base::Clock& clock)
    : log_(std::move(log)), clock_(clock) {
  // Null entries are dropped, and of two backends with the same id the later one stays.
  for (auto& b : backends) {
    if (b) backends_.insert_or_assign(b->ID(), std::move(b));
  }
}

std::unique_ptr<Manager> NewManager(std::optional<base::Logger> log,
                                    std::vector<std::shared_ptr<Backend>> backends,
                                    base::Clock& clock) {
  return std::make_unique<Manager>(log ? *log : base::Default(), std::move(backends), clock);
}

// The run threads use this object, so they are cancelled and then joined before its members go
// away.
Manager::~Manager() {
  StopAll();
  // A finishing run may still start nothing new, but join until the list stays empty anyway.
  for (;;) {
    // Swapping the list out lets the joins happen without tasksMu_, which a thread being joined
    // may need if it calls spawn.
    std::list<task> finishing;
    {
      std::lock_guard lock(tasksMu_);
      finishing.swap(tasks_);
    }
    if (finishing.empty()) break;
    finishing.clear();  // joins
  }
}

// Loading is done before mu_ is taken, so other calls don't wait for it. A loaded session replaces
// one with the same id.
void Manager::UseStore(std::shared_ptr<Store> store) {
  std::vector<std::shared_ptr<Session>> loaded;
  if (store) loaded = store->load(clock_);
  std::lock_guard lock(mu_);
  store_ = std::move(store);
  for (auto& s : loaded) {
    std::string id = s->Info().id;
    sessions_.insert_or_assign(std::move(id), std::move(s));
  }
}

// The callback is copied under mu_ and called after the lock is released, so it may call back into
// the manager.
void Manager::WatchRuns(RunChangeFunc fn) {
  std::lock_guard lock(mu_);
  runChange_ = std::move(fn);
}

void Manager::OnStop(StopFunc fn) {
  std::lock_guard lock(mu_);
  onStop_ = std::move(fn);
}

// Takes only tasksMu_, so it can be called with mu_ held, as startLocked does. Each call also
// clears out threads that have finished, which keeps the list from growing with every run.
void Manager::spawn(std::function<void()> fn) {
  // Shared by the thread and its list entry: the thread sets it last, and a later spawn reads it
  // to decide whether joining would block.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(tasksMu_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    // A finished thread has only its return left to do: joining it takes no time.
    it = it->done->load(std::memory_order_acquire) ? tasks_.erase(it) : std::next(it);
  }
  tasks_.push_back(task{.thread = std::jthread([fn = std::move(fn), done]() mutable {
                          fn();
                          fn = nullptr;  // what it holds goes before the thread counts as done
                          done->store(true, std::memory_order_release);
                        }),
                        .done = done});
}

// ---- Backends ----

std::shared_ptr<Backend> Manager::backend(std::string_view id) const {
  auto it = backends_.find(id);
  return it == backends_.end() ? nullptr : it->second;
}

// Answers from the cache while it is younger than probeTTL, otherwise probes every backend without
// holding mu_, so other calls go on meanwhile.
std::vector<BackendStatus> Manager::Backends(const base::Context& ctx) {
  std::vector<std::shared_ptr<Backend>> list;
  {
    std::lock_guard lock(mu_);
    // probedAt_ is empty before the first probe and after one that was cut short; both cases lead
    // to a new probe.
    if (probedAt_ && clock_.Steady() - *probedAt_ < probeTTL) {
      std::vector<BackendStatus> out;
      for (const auto& [id, st] : probeCache_) out.push_back(st);
      sortByBackendOrder(out);
      return out;
    }
    for (const auto& [id, b] : backends_) list.push_back(b);
  }

  // Every backend at once; a slow one holds up only the answer, never the others. The probes
  // keep the caller's values but not its cancellation: a client that goes away must not leave
  // a half-probed cache behind.
  std::mutex tableMu;
  // The table and cutShort are declared outside the block below because the probe threads write to
  // them by reference until they are joined.
  std::map<std::string, BackendStatus, std::less<>> table;
  bool cutShort = false;
  const base::Context detached = base::WithoutCancel(ctx);
  {
    std::vector<std::jthread> probes;
    probes.reserve(list.size());
    for (const auto& b : list) {
      probes.emplace_back([&, b] {
        auto [pctx, cancel] = base::WithTimeout(detached, probeTimeout, clock_);
        BackendStatus st = b->Probe(pctx);
        // Must be read before cancel(), which would make the context count as done for every
        // probe. A backend that was found is not late, even if its time ran out.
        const bool late = !st.available && pctx.Done();
        cancel();
        std::lock_guard lock(tableMu);
        cutShort = cutShort || late;
        table.insert_or_assign(b->ID(), std::move(st));
      });
    }
  }  // joins every probe

  // The answer is built before the table is moved into the cache.
  std::vector<BackendStatus> out;
  for (const auto& [id, st] : table) out.push_back(st);
  sortByBackendOrder(out);
  std::lock_guard lock(mu_);
  probeCache_ = std::move(table);
  // A probe that ran out of its time says the machine was busy, not that the program is
  // missing: such a table is kept for Probed but not served for probeTTL, so the next call
  // asks again instead of showing an installed agent as missing for half a minute.
  if (cutShort) {
    probedAt_.reset();
  } else {
    probedAt_ = clock_.Steady();
  }
  return out;
}

// Gives the last probe's result whatever its age, and nothing for a backend that has not been
// probed.
std::optional<BackendStatus> Manager::Probed(std::string_view backendID) const {
  std::lock_guard lock(mu_);
  auto it = probeCache_.find(backendID);
  if (it == probeCache_.end()) return std::nullopt;
  return it->second;
}

// An unknown id is returned as its own name, so callers always have something to show.
std::string Manager::BackendName(std::string_view backendID) const {
  auto b = backend(backendID);
  return b ? b->Name() : std::string(backendID);
}

base::Status Manager::knownLocked(const std::vector<std::string>& backendIDs) const {
  for (const std::string& id : backendIDs) {
    if (!backend(id)) return base::Fail(unknownBackend(id));
  }
  return base::Ok();
}

base::Status Manager::Known(const std::vector<std::string>& backendIDs) const {
  // The backend table never changes after construction: no lock needed.
  return knownLocked(backendIDs);
}

// ---- Sessions ----

std::shared_ptr<Session> Manager::Get(std::string_view sessionID) const {
  // The shared pointer keeps the session usable even if ForgetDoc drops it from the table
  // afterwards.
  std::lock_guard lock(mu_);
  auto it = sessions_.find(sessionID);
  return it == sessions_.end() ? nullptr : it->second;
}

std::vector<SessionInfo> Manager::List(std::string_view docID) const {
  std::vector<SessionInfo> out;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, s] : sessions_) {
      SessionInfo info = s->Info();
      if (info.docID == docID) out.push_back(std::move(info));
    }
  }
  // Most recently updated first. The entries are copies, so sorting needs no lock.
  std::sort(out.begin(), out.end(),
            [](const SessionInfo& a, const SessionInfo& b) { return a.updatedAt > b.updatedAt; });
  return out;
}

std::vector<SessionInfo> Manager::Editing(std::string_view docID) const {
  std::vector<SessionInfo> out = List(docID);
  std::erase_if(out, [](const SessionInfo& s) { return !s.running; });
  return out;
}

// Running sessions are kept, so they need another call once they have ended.
void Manager::ForgetDoc(std::string_view docID) {
  std::lock_guard lock(mu_);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    bool drop = false;
    {
      // This lock ends with the inner block, because the erase below may destroy the session along
      // with its mutex.
      std::lock_guard slock(it->second->mu_);
      drop = it->second->info_.docID == docID && !it->second->info_.running;
    }
    if (!drop) {
      ++it;
      continue;
    }
    // The stored record goes first, since erasing the entry also destroys the key used here.
    if (store_) store_->remove(it->first);
    it = sessions_.erase(it);
  }
}

// ---- Runs ----

std::string Manager::newSessionIDLocked() const {
  // Eight bytes give 16 digits. An id already in the table is drawn again; the caller keeps mu_
  // until the new one is inserted, so no other start can take it in between.
  for (;;) {
    std::string id = randomHex(8);
    if (!sessions_.contains(id)) return id;
  }
}

// The caller holds mu_. Every failure returns before the run is counted and before an existing
// session is changed, and a new session enters the table only after the limit check, so a refused
// start leaves nothing behind.
base::Result<std::shared_ptr<Session>> Manager::startLocked(const base::Context& parent,
                                                            RunRequest req) {
  // 1. A continued session must be of this document; it keeps its own backend.
  std::shared_ptr<Session> s;
  const bool continued = !req.sessionID.empty();
  if (continued) {
    auto it = sessions_.find(req.sessionID);
    if (it == sessions_.end()) return base::Fail(ErrNoSession);
    SessionInfo info = it->second->Info();
    // A session of another document gets the same error as one that does not exist.
    if (info.docID != req.docID) return base::Fail(ErrNoSession);
    s = it->second;
    req.backend = info.backend;
  }
  // 2.
  std::shared_ptr<Backend> b = backend(req.backend);
  if (!b) return base::Fail(unknownBackend(req.backend));
  // 3. The limit before the busy check: a full house says so even for a busy session.
  if (running_ + reserved_ >= maxRunning) return base::Fail(ErrTooManyRuns);
  // 4.
  if (!s) {
    const base::SysTime now = clock_.Now();
    SessionInfo info{.id = newSessionIDLocked(),
                     .docID = req.docID,
                     .backend = b->ID(),
                     .title = req.title.empty() ? titleFor(req.prompt) : req.title,
                     .model = "",
                     .running = false,
                     .groupID = req.groupID,
                     .parentID = req.parentID,
                     .variant = req.variant,
                     .slot = req.slot,
                     .createdAt = now,
                     .updatedAt = now};
    s = std::make_shared<Session>(std::move(info), store_, clock_);
    sessions_.insert_or_assign(s->info_.id, s);
  }

  Spec spec;
  base::Context runCtx;
  std::string id;
  std::string docID;
  {
    // Held through step 11, so Stop and Await never see a session marked as running without its
    // cancel function.
    std::lock_guard slock(s->mu_);
    // 5.
    if (s->info_.running) return base::Fail(ErrBusy);
    // 6.
    auto [ctx, cancel] = base::WithCancel(parent);
    runCtx = ctx;
    s->runCtx_ = ctx;
    s->cancel_ = std::move(cancel);
    // Set here and not in the run's thread, so a second start is refused and Await waits from the
    // moment this call returns.
    s->info_.running = true;
    s->spawnAllowed_ = 0;
    s->spawnStarted_ = 0;
    s->children_.clear();
    s->taken_.clear();
    s->effort_ = req.effort;
    s->autoApprove_ = req.autoApprove;
    s->helpers_ = req.helpers;
    // Only a session without a parent may spawn. With req.spawn of 3 it gets VANTLE_SPAWN=3 below;
    // a sub-agent stays at 0 and the variable is not added.
    if (s->info_.parentID.empty()) s->spawnAllowed_ = req.spawn;
    // 7.
    if (!req.model.empty()) s->info_.model = req.model;
    // An empty skill keeps the one from an earlier run. forgetSkill comes after it and wins when
    // both are given.
    if (!req.skill.empty()) s->skill_ = req.skill;
    if (req.forgetSkill) s->skill_.clear();
    // The backend's default applies only when neither this request nor an earlier run chose a
    // model, and only if the backend offers one.
    if (s->info_.model.empty()) {
      if (auto* dm = dynamic_cast<const defaultModeler*>(b.get())) {
        s->info_.model = dm->DefaultModel();
      }
    }
    // 8. A session keeps the folder of its first run while that folder exists.
    if (isDir(s->workDir_)) {
      // Written back into the request so that the environment and the spec below use the same
      // folder.
      req.workDir = s->workDir_;
    } else {
      s->workDir_ = req.workDir;
    }
    // 9.
    if (s->store_) s->store_->saveMeta(s->recordLocked());
    id = s->info_.id;
    docID = s->info_.docID;
    // 10.
    MCPServer mcp = req.mcp.WithEnv("VANTLE_AGENT", id).WithEnv("VANTLE_WORKDIR", req.workDir);
    if (s->spawnAllowed_ > 0) mcp = mcp.WithEnv("VANTLE_SPAWN", std::to_string(s->spawnAllowed_));
    // 11.
    spec.prompt = req.context;
    // The backend receives req.context as its prompt, while the event in step 14 shows req.prompt.
    spec.resumeID = s->threadID_;
    spec.model = s->info_.model;
    spec.effort = req.effort;
    spec.workDir = req.workDir;
    spec.images = req.images;
    spec.readDirs = req.readDirs;
    spec.mcp = std::move(mcp);
    // The callbacks hold the session by shared pointer, so it outlives its removal from the table
    // while the backend can still call them.
    spec.permit = [s](const base::Context& ctx, std::string_view rid,
                      const PermissionRequest& pr) { return s->permit(ctx, rid, pr); };
    spec.ask = [s](const base::Context& ctx, std::string_view qid,
                   const std::vector<Question>& list) { return s->askUser(ctx, qid, list); };
    spec.autoApprove = req.autoApprove;
    if (req.stream) {
      spec.stream = [stream = req.stream, id](const Snippet& sn) { stream(id, sn); };
    }
    // Called with mu_ and the session's lock held, so this function must not call methods that
    // take either.
    if (req.tools) spec.tools = req.tools(id);
  }
  // 12.
  ++running_;
  // 13. A sub-agent the user continues on its own leaves its parent's run.
  if (continued) {
    // The session's own lock was released above, so the parent's can be taken without holding two
    // session locks at once. If the parent has since begun a new run, its list was cleared and
    // nothing is moved.
    std::string parentID = s->Info().parentID;
    if (auto pit = sessions_.find(parentID); !parentID.empty() && pit != sessions_.end()) {
      Session& p = *pit->second;
      std::lock_guard plock(p.mu_);
      if (auto cit = std::find(p.children_.begin(), p.children_.end(), s);
          cit != p.children_.end()) {
        p.children_.erase(cit);
        p.taken_.push_back(s);
      }
    }
  }
  // 14.
  Event prompt;
  // Emitted before the run's thread exists, so the prompt comes ahead of everything the backend
  // emits.
  prompt.type = kEventPrompt;
  prompt.text = req.prompt;
  prompt.selection = req.selection;
  prompt.images = req.images;
  prompt.files = req.files;
  s->emit(std::move(prompt));
  // 15. The start callback runs once this start has let the manager's lock go.
  spawn([this, docID] {
    // This thread waits here until the start that spawned it releases mu_.
    RunChangeFunc fn;
    {
      std::lock_guard lock(mu_);
      fn = runChange_;
    }
    if (fn) fn(docID);
  });
  spawn([this, s, b, spec = std::move(spec), runCtx]() mutable {
    runTask(std::move(s), std::move(b), std::move(spec), std::move(runCtx));
  });
  return s;
}

void Manager::runTask(std::shared_ptr<Session> s, std::shared_ptr<Backend> b, Spec spec,
                      base::Context ctx) {
  const std::string id = s->Info().id;
  // 1.
  base::Status result;
  // An exception leaving the thread's function would end the whole process, so it is turned into a
  // failed run.
  try {
    result = b->Run(ctx, spec, [s](Event e) { s->emit(std::move(e)); });
  } catch (const std::exception& e) {
    result = base::Fail(base::Errorf("agent backend {}: {}", b->ID(), e.what()));
  } catch (...) {
    result = base::Fail(base::Errorf("agent backend {} failed", b->ID()));
  }
  // 2. A cancelled run was stopped, whatever the backend made of that.
  Event ended;
  // The context is examined before step 3 cancels it; afterwards every run would look stopped.
  ended.type = kEventEnded;
  ended.status = kEndCompleted;
  if (ctx.Done()) {
    ended.status = kEndStopped;
  } else if (!result) {
    ended.status = kEndFailed;
    ended.error = result.error().Text();
    log_.Warn("agent run failed",
              {{"backend", b->ID()}, {"session", id}, {"error", result.error()}});
  }
  // 3.
  base::CancelFunc cancel;
  {
    std::lock_guard slock(s->mu_);
    // From here Stop answers ErrNotRunning. Taking the function out before running is cleared also
    // matters because a new run may then start and store its own cancel function, which must not
    // be lost.
    cancel = std::exchange(s->cancel_, nullptr);
  }
  if (cancel) cancel();
  // 4. Nobody can answer once the run is over.
  s->skipOpenQuestions();
  // 5.
  std::string docID;
  {
    std::lock_guard slock(s->mu_);
    // Cleared before the end event, so whoever reacts to it finds the session free. The slot
    // itself is given back in step 7.
    s->info_.running = false;
    docID = s->info_.docID;
  }
  // 6.
  const bool stopped = ended.status == kEndStopped;
  s->emit(std::move(ended));
  // 7.
  RunChangeFunc runChange;
  StopFunc onStop;
  {
    std::lock_guard lock(mu_);
    --running_;
    {
      // The number is raised with mu_ held too. Await reads it under mu_ after finding a session
      // running, so an end that follows cannot slip past: having seen 4, it wakes on 5.
      std::lock_guard el(endMu_);
      ++endGen_;
    }
    endCv_.notify_all();
    runChange = runChange_;
    onStop = onStop_;
  }
  // 8.
  if (stopped && onStop) onStop(docID, id);
  if (runChange) runChange(docID);
}

// The run hangs on the background context and not on a caller's, so it goes on until it finishes
// or is stopped.
base::Result<std::shared_ptr<Session>> Manager::Run(RunRequest req) {
  std::lock_guard lock(mu_);
  return startLocked(base::Background(), std::move(req));
}

// The caller holds mu_. Each entry takes one slot, repeated ids included: with 2 running and 1
// reserved, asking for 3 passes only if maxRunning is at least 6.
base::Result<Reservation> Manager::reserveLocked(std::vector<std::string> backendIDs) {
  TRY(knownLocked(backendIDs));
  const int n = static_cast<int>(backendIDs.size());
  if (n + running_ + reserved_ > maxRunning) {
    return base::Fail(base::Errorw(ErrTooManyRuns, "{}: {} can run at once and {} are running",
                                   ErrTooManyRuns, maxRunning, running_ + reserved_));
  }
  // startLocked adds this to running_ in its own check, so single runs cannot take the promised
  // slots.
  reserved_ += n;
  return Reservation(this, std::move(backendIDs));
}

base::Result<Reservation> Manager::ReserveFor(const std::vector<std::string>& backendIDs) {
  std::lock_guard lock(mu_);
  return reserveLocked(backendIDs);
}

base::Result<Reservation> Manager::Reserve(std::string_view backendID, int n) {
  // A negative n becomes 0, since converting it to size_t would ask for a huge list.
  return ReserveFor(
      std::vector<std::string>(static_cast<size_t>(std::max(n, 0)), std::string(backendID)));
}

void Manager::release(Reservation& r) {
  std::lock_guard lock(mu_);
  if (!r.open_) return;
  reserved_ -= static_cast<int>(r.ids_.size());
  r.open_ = false;
}

// All requests are checked before any starts. A mismatch leaves the reservation open, so the
// caller can try again or release it.
GroupStart Manager::startGroup(Reservation& r, std::vector<RunRequest> requests) {
  std::lock_guard lock(mu_);
  GroupStart out;
  // 1. and 2.: the reservation stays open on these.
  if (!r.open_ || requests.size() != r.ids_.size()) {
    out.err = base::Fail("the reservation does not match the group");
    return out;
  }
  for (size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].backend != r.ids_[i] || !requests[i].sessionID.empty()) {
      out.err = base::Fail("a group starts new conversations on the reserved agents");
      return out;
    }
  }
  // 3.
  reserved_ -= static_cast<int>(r.ids_.size());
  // The whole reservation is given up before the first start, or its slots would count twice. mu_
  // stays held, so nobody else takes them: 1 running and 3 reserved becomes 1 and 0, then grows to
  // 4 and 0.
  r.open_ = false;
  // 4.
  for (size_t i = 0; i < requests.size(); ++i) {
    RunRequest req = std::move(requests[i]);
    // The first session's id names the group, so the others can be given it only once the first
    // has started.
    if (i > 0) req.groupID = out.sessions.front()->Info().id;
    auto s = startLocked(base::Background(), std::move(req));
    if (!s) {
      // 5.
      out.err = base::Fail(s.error());
      // Sessions already started keep running and are returned together with the error.
      return out;
    }
    if (i == 0) {
      // The first session could not know its own id beforehand, so its group is filled in now and
      // its record saved again.
      Session& first = **s;
      std::lock_guard slock(first.mu_);
      first.info_.groupID = first.info_.id;
      if (first.store_) first.store_->saveMeta(first.recordLocked());
    }
    out.sessions.push_back(std::move(*s));
  }
  return out;
}

GroupStart Manager::RunGroup(std::vector<RunRequest> requests) {
  if (requests.empty())
    return {.sessions = {}, .err = base::Fail("a group needs at least one run")};
  // All slots are reserved on the first request's backend; a request for another one makes Start
  // refuse the group.
  auto r = Reserve(requests.front().backend, static_cast<int>(requests.size()));
  if (!r) return {.sessions = {}, .err = base::Fail(r.error())};
  GroupStart out = r->Start(std::move(requests));
  // Gives the slots back when Start refused the group, and does nothing once Start has used them.
  r->Release();
  return out;
}

// Only asks the run to end: runTask still has to finish on its own thread, and Await can be used
// to wait for that.
base::Status Manager::Stop(std::string_view sessionID) {
  std::shared_ptr<Session> s = Get(sessionID);
  if (!s) return base::Fail(ErrNoSession);
  std::lock_guard slock(s->mu_);
  if (!s->cancel_) return base::Fail(ErrNotRunning);
  s->cancel_();
  return base::Ok();
}

// Returns once none of the sessions is running. Unknown ids count as finished, so an empty list
// returns at once.
base::Status Manager::Await(const base::Context& ctx, const std::vector<std::string>& sessionIDs) {
  // Wakes the wait below when the context ends; takes only endMu_, so whoever cancels may
  // hold any other lock.
  auto stopWake = base::AfterFunc(ctx, [this] {
    std::lock_guard el(endMu_);
    endCv_.notify_all();
  });
  for (;;) {
    uint64_t seen = 0;
    {
      std::lock_guard lock(mu_);
      bool any = false;
      for (const std::string& id : sessionIDs) {
        auto it = sessions_.find(id);
        if (it == sessions_.end()) continue;
        std::lock_guard slock(it->second->mu_);
        if (it->second->info_.running) {
          any = true;
          break;
        }
      }
      if (!any) {
        stopWake();
        return base::Ok();
      }
      std::lock_guard el(endMu_);
      seen = endGen_;
    }
    // mu_ is free during the wait, because runTask needs it to announce an end.
    std::unique_lock el(endMu_);
    endCv_.wait(el, [&] { return endGen_ != seen || ctx.Done(); });
    // An unchanged number means the context ended. Otherwise some run ended, perhaps one not asked
    // about, so the loop looks at the sessions again.
    if (endGen_ == seen) {
      el.unlock();
      stopWake();
      return ctx.Err();
    }
  }
}

// Copies the list first so that cancelling happens without mu_. It does not wait for the runs; the
// destructor does that by joining their threads.
void Manager::StopAll() {
  std::vector<std::shared_ptr<Session>> all;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, s] : sessions_) all.push_back(s);
  }
  for (const auto& s : all) {
    std::lock_guard slock(s->mu_);
    if (s->cancel_) s->cancel_();
  }
}

}  // namespace vantle::agent
