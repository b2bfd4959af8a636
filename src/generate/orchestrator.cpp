/*
 * Turns a request for a picture or drawing into a pending record, a change to the edit's tree and
 * a background job. Prepare checks the request and builds the steps; the caller applies the first
 * inside its edit, then launches the second or hands the generation to Cancel. A launch reaches
 * run, which registers the job in running_ and queues it for a small set of worker threads. The
 * record's pending status settles races between a job, its failure and a cancel. Providers sit in
 * an immutable Selection that is swapped whole, and reading it first waits for the program lookup.
 * Close stops jobs and joins threads.
 */
#include "generate/orchestrator.h"

#include <algorithm>

#include "base/gofmt.h"
#include "doc/actor.h"
#include "doc/pending.h"
#include "generate/apply.h"
#include "trace/find.h"

namespace vantle::generate {

namespace {

using namespace std::chrono_literals;

// A generation prepared inside a caller's edit. It keeps its document alive until it is
// launched or dropped.
class prepared final : public execute::Prepared {
 public:
  using applyFunc = std::function<base::Status(schema::Document& work)>;

  prepared(doc::Pending rec, std::shared_ptr<doc::Document> d)
      : rec_(std::move(rec)), doc_(std::move(d)) {}

  const doc::Pending& Record() const override { return rec_; }
  base::Status Apply(schema::Document& work) override {
    // The background kinds set no apply step because they change nothing in the tree here, so an
    // empty function counts as success.
    return apply_ ? apply_(work) : base::Ok();
  }
  void Launch() override {
    if (launch_) launch_();
  }

  doc::Document& Doc() const { return *doc_; }
  const std::shared_ptr<doc::Document>& DocHandle() const { return doc_; }
  // Called after construction because the steps need the document handle this object already
  // holds. They capture that handle and not the object itself, so no reference cycle keeps either
  // alive.
  void Set(applyFunc apply, std::function<void()> launch) {
    apply_ = std::move(apply);
    launch_ = std::move(launch);
  }

 private:
  doc::Pending rec_;
  std::shared_ptr<doc::Document> doc_;
  applyFunc apply_;
  std::function<void()> launch_;
};

}  // namespace

// One launched job: its record, document, work and task context.
struct Orchestrator::job {
  std::string id;
  std::shared_ptr<doc::Document> doc;
  work w;
  // Cancelled by a stop or by finish. The time limit is not part of it: worker derives a limited
  // context from this one when the job gets its slot, so time spent in the queue does not count.
  base::Context ctx;
  base::CancelFunc cancel;
};

// Settings that are zero or negative fall back to the defaults: 2 slots, 8 pending records. The
// clock is kept as a plain pointer, so one passed in must outlive the orchestrator.
Orchestrator::Orchestrator(const config::Config& cfg, providers::Clients clients,
                           base::Logger log, Options opts)
    : cfg_(cfg),
      sel_(std::make_shared<const Selection>(
          Selection{std::move(clients), cfg.ImageProvider, cfg.SVGProvider})),
      programs_(std::move(opts.programs)),
      log_(std::move(log)),
      tracer_(opts.tracer ? std::move(opts.tracer) : TracerLookup(trace::Find)),
      download_(kJobLimit, cfg.AllowPrivateFetch),
      slots_(cfg.GenerateConcurrency > 0 ? static_cast<size_t>(cfg.GenerateConcurrency)
                                         : kDefaultConcurrency),
      maxPending_(cfg.GenerateMaxPending > 0 ? static_cast<size_t>(cfg.GenerateMaxPending)
                                             : kDefaultMaxPending),
      jobLimit_(opts.jobLimit > 0ns ? opts.jobLimit : std::chrono::nanoseconds(kJobLimit)),
      clock_(opts.clock ? opts.clock : &base::RealClock()),
      localOffset_(opts.localOffset ? std::move(opts.localOffset)
                                    : std::function<std::chrono::minutes(base::SysTime)>(
                                          base::LocalOffset)) {}

// Jobs hold a plain pointer to this object, so their threads have to be joined before the members
// go away.
Orchestrator::~Orchestrator() { Close(); }

// Shared ownership is required: without it weak_from_this gives an empty handle, and a launch
// would start nothing while its record stays pending.
std::shared_ptr<Orchestrator> New(const config::Config& cfg, providers::Clients clients,
                                  std::optional<base::Logger> log, Options opts) {
  return std::make_shared<Orchestrator>(cfg, std::move(clients), log ? *log : base::Default(),
                                        std::move(opts));
}

// Returns a copy, and can block while the program lookup runs.
providers::Clients Orchestrator::Clients() const { return selection()->clients; }

std::shared_ptr<const Selection> Orchestrator::Current() const { return selection(); }

// The new clients replace the old ones whole, program paths included, so a caller that wants to
// keep the found paths copies them into clients first. Waiting for the lookup before the store
// keeps a late result from overwriting the paths given here.
void Orchestrator::Use(providers::Clients clients, std::string imageProvider,
                       std::string svgProvider) {
  // The programs found at start stay in the clients: a settings change does not look again.
  awaitPrograms();
  sel_.store(std::make_shared<const Selection>(
      Selection{std::move(clients), std::move(imageProvider), std::move(svgProvider)}));
}

// The closing check and the thread's start happen under programsMu_. Close sets closing_ before it
// takes the thread out under the same lock, so a lookup is either refused here or joined there.
void Orchestrator::LookUpPrograms() {
  std::lock_guard lock(programsMu_);
  if (!programs_ || lookup_ != Lookup::kNotStarted || closing()) return;
  lookup_ = Lookup::kRunning;
  lookupThread_ = std::jthread([this] {
    ProgramPaths found = programs_();
    usePrograms(found);
  });
}

std::shared_ptr<const Selection> Orchestrator::selection() const {
  awaitPrograms();
  return sel_.load();
}

void Orchestrator::awaitPrograms() const {
  if (!programs_) return;
  std::unique_lock lock(programsMu_);
  // A closing orchestrator starts no lookup: asking the login shell would hold up the end of
  // the program by up to its time limit, for an answer nothing will use.
  if (lookup_ == Lookup::kNotStarted && closing()) return;
  if (lookup_ == Lookup::kNotStarted) {
    // Claiming the lookup under the lock makes later callers wait on programsCv_ instead of asking
    // again. The lock is then released because the lookup can take seconds and usePrograms locks
    // the same mutex.
    lookup_ = Lookup::kRunning;
    lock.unlock();
    usePrograms(programs_());
    return;
  }
  programsCv_.wait(lock, [&] { return lookup_ == Lookup::kDone; });
}

void Orchestrator::usePrograms(const ProgramPaths& found) const {
  std::shared_ptr<const Selection> cur = sel_.load();
  // Readers may still hold the stored selection, so a copy is changed and swapped in. When another
  // store got in between, the failed exchange reloads cur and the paths are put into that newer
  // selection instead.
  while (true) {
    auto next = std::make_shared<Selection>(*cur);
    next->clients.CodexPath = found.codex;
    next->clients.ClaudePath = found.claude;
    if (sel_.compare_exchange_weak(cur, std::shared_ptr<const Selection>(std::move(next)))) break;
  }
  {
    // Marked done only after the selection is stored: a waiter woken earlier could load a
    // selection without the paths.
    std::lock_guard lock(programsMu_);
    lookup_ = Lookup::kDone;
  }
  programsCv_.notify_all();
}

// Nothing is recorded until StartPendingBy, so each refusal above it leaves the document as it
// was. The tree is not looked at here either: a target that does not exist shows up only when the
// apply step runs.
base::Result<std::shared_ptr<execute::Prepared>> Orchestrator::Prepare(
    const base::Context& ctx, doc::Document& d, std::string_view kind, std::string_view first,
    std::string_view second, const std::vector<std::string>& palette, bool removeBackground) {
  doc::PendingTable* table = doc::PendingsOf(d);
  if (table == nullptr) return base::Fail("this document keeps no pending generations");
  const std::string actor = doc::ActorFrom(ctx);

  // Reaching the limit already refuses: with a limit of 8, the eighth record is accepted and the
  // ninth is not.
  if (const size_t pending = table->CountPending(); pending >= maxPending_) {
    return base::Failf(
        "{} generations are still pending in this document (limit {}); wait for them or call "
        "CancelGenerate()",
        pending, maxPending_);
  }
  // Runs before the kind is checked. An unknown kind has no provider, which passes, and is then
  // refused by name below.
  TRY(outOfCredit(providerFor(kind), kind));

  const bool image = kind == "ai" || kind == "stock";
  const bool vector = kind == "svg" || kind == "vectorize-image";
  const bool background = kind == "remove-background" || kind == "replace-background";
  if (!image && !vector && !background) {
    return base::Failf("unknown Generate type {} (want ai, stock, svg, {}, {}, {})",
                       base::Quote(kind), "vectorize-image", "remove-background",
                       "replace-background");
  }
  if (first.empty()) {
    if (image) return base::Failf("Generate({}) requires a nodeId", base::Quote(kind));
    if (vector) return base::Failf("Generate({}) requires a frame nodeId", base::Quote(kind));
    return base::Failf("Generate({}) requires an imageUrl", base::Quote(kind));
  }

  // For "vectorize-image" the second argument is the source image, not a prompt. For the
  // background kinds the first argument is an image address, so their record names no node.
  const std::string_view prompt = kind == "vectorize-image" ? std::string_view() : second;
  const std::string_view node = background ? std::string_view() : first;
  doc::Pending rec = table->StartPendingBy(actor, kind, prompt, node);
  auto p = std::make_shared<prepared>(rec, d.shared_from_this());

  // Written by the apply step, read by the launch that follows it on the same caller task.
  auto aspect = std::make_shared<std::string>();
  // Held weakly so that a prepared generation does not keep the orchestrator alive; once it is
  // gone, a launch does nothing.
  std::weak_ptr<Orchestrator> self = weak_from_this();
  std::shared_ptr<doc::Document> docHandle = p->DocHandle();
  // Copied because the arguments are views into the caller's strings, while the steps run after
  // this call has returned.
  const std::string target(first);
  const std::string url = rec.URL;
  const std::string id = rec.ID;
  const std::string kindText(kind);

  prepared::applyFunc apply;
  std::function<void()> launch;
  if (image) {
    apply = [target, url, aspect](schema::Document& work) {
      return setImageFill(work, target, url, *aspect);
    };
    launch = [self, docHandle, rec, aspect] {
      if (auto o = self.lock()) {
        // The job gets a plain pointer on purpose. If it owned the orchestrator, a worker could
        // drop the last reference and the destructor would then try to join its own thread. The
        // aspect is copied here, after the apply step has written it.
        o->run(docHandle, rec.ID,
               [o = o.get(), docHandle, rec, aspect = *aspect](const base::Context& ctx) {
                 o->imageJob(ctx, *docHandle, rec, aspect);
               });
      }
    };
  } else if (vector) {
    apply = [kindText, target, aspect](schema::Document& work) {
      return setFramePlaceholder(work, kindText, target, *aspect);
    };
    if (kind == "svg") {
      const execute::SVGOptions opts{palette, removeBackground};
      launch = [self, docHandle, rec, aspect, opts] {
        if (auto o = self.lock()) {
          o->run(docHandle, rec.ID,
                 [o = o.get(), docHandle, rec, aspect = *aspect, opts](const base::Context& ctx) {
                   o->launchSVG(ctx, *docHandle, rec, aspect, opts);
                 });
        }
      };
    } else {
      const std::string source(second);
      launch = [self, docHandle, rec, source] {
        if (auto o = self.lock()) {
          o->run(docHandle, rec.ID, [o = o.get(), docHandle, rec, source](const base::Context& ctx) {
            o->launchVectorize(ctx, *docHandle, rec, source);
          });
        }
      };
    }
  } else {
    const std::string source(first);
    const std::string newBackground = kind == "replace-background" ? std::string(second) : "";
    // A view is enough for the later job, since both choices are string literals that live as long
    // as the program.
    const std::string_view operation =
        kind == "remove-background" ? "remove_background" : "replace_background";
    launch = [self, docHandle, rec, source, newBackground, operation] {
      if (auto o = self.lock()) {
        o->run(docHandle, rec.ID,
               [o = o.get(), docHandle, rec, source, newBackground,
                operation](const base::Context& ctx) {
                 o->backgroundJob(ctx, *docHandle, rec, operation, source, newBackground);
               });
      }
    };
  }
  p->Set(std::move(apply), std::move(launch));
  return std::shared_ptr<execute::Prepared>(std::move(p));
}

void Orchestrator::Cancel(const std::shared_ptr<execute::Prepared>& p) {
  // The cast gives null for a null handle and for a Prepared of another class, so both are
  // ignored.
  auto* mine = dynamic_cast<prepared*>(p.get());
  if (mine == nullptr) return;
  doc::PendingTable* table = doc::PendingsOf(mine->Doc());
  if (table == nullptr) return;
  if (auto st = table->CancelPending(p->Record().ID, execute::kRevertedReason); !st) {
    log_.Debug("cancel pending", {{"id", p->Record().ID}, {"error", st.error()}});
  }
}

size_t Orchestrator::CancelPendings(doc::Document& d, const std::vector<std::string>& ids) {
  doc::PendingTable* table = doc::PendingsOf(d);
  if (table == nullptr) return 0;
  std::vector<std::string> which = ids;
  if (which.empty()) {
    for (const doc::Pending& p : table->Pendings()) {
      if (p.Status == "pending") which.push_back(p.ID);
    }
  }
  size_t n = 0;
  // The record ends before its job is stopped. In the other order the job's cancellation error
  // could reach fail first and mark the record "failed". An id listed twice counts once, because
  // its record has ended by the second turn.
  for (const std::string& id : which) {
    // Unknown ids and records that ended already are passed over.
    if (!table->CancelGeneration(id)) continue;
    std::function<void()> stop;
    {
      std::lock_guard lock(mu_);
      if (auto it = running_.find(id); it != running_.end()) stop = it->second;
    }
    // Called without mu_: a job still waiting is taken out of the queue and ended right away.
    if (stop) stop();
    ++n;
  }
  return n;
}

// The ids are a snapshot: a record that ends before CancelPendings reaches it is passed over there
// and not counted.
size_t Orchestrator::CancelActor(doc::Document& d, std::string_view actor) {
  doc::PendingTable* table = doc::PendingsOf(d);
  if (table == nullptr) return 0;
  std::vector<std::string> ids;
  for (const doc::Pending& p : table->Pendings()) {
    if (p.Status == "pending" && p.Actor == actor) ids.push_back(p.ID);
  }
  // An empty list would mean every actor's records.
  if (ids.empty()) return 0;
  return CancelPendings(d, ids);
}

void Orchestrator::run(std::shared_ptr<doc::Document> d, const std::string& id, work w) {
  // The job outlives the caller's request: its context starts afresh.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  auto j = std::make_shared<job>(job{id, std::move(d), std::move(w), ctx, cancel});
  {
    // Close sets closing_ under this same lock. A job is therefore either registered in time to be
    // stopped by Close or turned away here, with its record left pending.
    std::lock_guard lock(mu_);
    if (closing()) {
      cancel();
      return;
    }
    // The stop is copied and called outside the lock, possibly after the job has ended. The weak
    // handle makes such a late call do nothing.
    std::weak_ptr<job> weak = j;
    running_[id] = [this, weak] {
      if (auto mine = weak.lock()) {
        mine->cancel();
        dropWaiting(mine);
      }
    };
  }
  {
    std::lock_guard lock(qmu_);
    queue_.push_back(j);
    // A woken worker still counts as idle until it has the lock again, so the queue's length is
    // compared, not just whether somebody is idle. With one idle worker and two quick launches, 1
    // > 1 starts no thread, then 2 > 1 starts a second one if the slots allow.
    if (queue_.size() > idle_ && workers_.size() < slots_) {
      workers_.emplace_back([this] { worker(); });
    }
  }
  cv_.notify_one();
}

void Orchestrator::worker() {
  for (;;) {
    std::shared_ptr<job> j;
    {
      std::unique_lock lock(qmu_);
      ++idle_;
      cv_.wait(lock, [&] { return closing() || !queue_.empty(); });
      --idle_;
      // An empty queue here means closing. Jobs still queued at that point are taken one by one
      // and finished without running.
      if (queue_.empty()) return;
      j = std::move(queue_.front());
      queue_.pop_front();
    }
    // This worker is the job's slot until it finishes. Once closing, a job still waiting never
    // starts: Close stops the jobs one by one, and a waiting one could otherwise be taken up here
    // between the end of a running job and its own stop.
    doc::PendingTable* table = doc::PendingsOf(*j->doc);
    if (!closing() && !j->ctx.Done() && table != nullptr && table->PendingStatus(j->id) == "pending") {
      auto [limited, release] = base::WithTimeout(j->ctx, jobLimit_, *clock_);
      j->w(limited);
      release();
    }
    finish(j);
  }
}

void Orchestrator::finish(const std::shared_ptr<job>& j) {
  {
    std::lock_guard lock(mu_);
    running_.erase(j->id);
  }
  j->cancel();
}

// Removal from the queue happens under qmu_, so either this call or a worker gets the job, and
// finish runs once for it.
void Orchestrator::dropWaiting(const std::shared_ptr<job>& j) {
  bool taken = false;
  {
    std::lock_guard lock(qmu_);
    if (auto it = std::ranges::find(queue_, j); it != queue_.end()) {
      queue_.erase(it);
      taken = true;
    }
  }
  if (taken) finish(j);
}

size_t Orchestrator::Running() const {
  std::lock_guard lock(mu_);
  return running_.size();
}

// Must not run on a worker thread, which would wait for itself. A concurrent second caller blocks
// until the first has finished.
void Orchestrator::Close() {
  std::call_once(closeOnce_, [this] {
    std::vector<std::function<void()>> stops;
    {
      std::lock_guard lock(mu_);
      closing_.store(true);
      for (const auto& [id, stop] : running_) stops.push_back(stop);
    }
    // Called after mu_ is released, because a stop can lead through dropWaiting to finish, which
    // locks mu_ again.
    for (const auto& stop : stops) stop();
    std::vector<std::jthread> workers;
    {
      // Taking qmu_ before the notify also prevents a lost wake-up: a worker that saw closing_
      // still false is already waiting by the time this lock is granted. The join comes after the
      // release, since workers need qmu_ to leave.
      std::lock_guard lock(qmu_);
      workers = std::move(workers_);
    }
    cv_.notify_all();
    workers.clear();  // joins
    // A lookup still asking the login shell ends within its own time limit.
    std::jthread lookup;
    {
      // Only moved out under the lock; the join happens when lookup goes out of scope, because the
      // lookup thread needs programsMu_ to finish.
      std::lock_guard lock(programsMu_);
      lookup = std::move(lookupThread_);
    }
  });
}

void Orchestrator::fail(doc::Document& d, std::string_view id, const base::Error& err) const {
  // A closing daemon leaves its records to the closing documents.
  if (closing()) return;
  doc::PendingTable* table = doc::PendingsOf(d);
  if (table == nullptr) return;
  auto st = table->FailPending(id, err.Text());
  if (st) {
    log_.Warn("generate failed", {{"pending", std::string(id)}, {"error", err}});
    return;
  }
  // Cancelled or ended meanwhile: its late failure does not count.
  if (base::Is(st.error(), doc::ErrNotPending)) return;
  log_.Error("mark pending failed", {{"id", std::string(id)}, {"error", st.error()}});
}

// Both steps round down, so the remainder stays within one day even across midnight. For 23:30 UTC
// and an offset of 60 minutes, local is 00:30 of the next day and the text is "00:30".
std::string Orchestrator::clockText(base::SysTime t) const {
  const auto local = std::chrono::floor<std::chrono::minutes>(t) + localOffset_(t);
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::hh_mm_ss hm(local - day);
  return fmt::format("{:02}:{:02}", hm.hours().count(), hm.minutes().count());
}

}  // namespace vantle::generate
