// Image generation: prepares the background generations that scripts ask for inside their edit,
// launches them once the edit commits, runs them on a few job slots shared by every open
// document, and cancels them. Each generation is tied to a pending record of its document,
// which announces every step. The provider of the kinds that several services can serve ("ai"
// and "svg") is chosen per job, and a provider that answered "out of credit" rests for ten
// minutes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "config/config.h"
#include "doc/document.h"
#include "execute/script/svg_options.h"
#include "execute/services.h"
#include "netguard/client.h"
#include "providers/clients.h"
#include "trace/tracer.h"

namespace vantle::generate {

// The providers a generation uses: the clients and the configured image and SVG providers
// (possibly empty: the choice then applies its defaults). Never changed once stored.
struct Selection {
  providers::Clients clients;
  std::string imageProvider;  // "image_provider"
  std::string svgProvider;    // "svg_provider"
};

inline constexpr int kDefaultConcurrency = 2;
inline constexpr size_t kDefaultMaxPending = 8;
// The time one job may run, and the time a download of a source image may take.
inline constexpr std::chrono::seconds kJobLimit{600};
// How long a provider that answered "out of credit" is passed over.
inline constexpr std::chrono::seconds kRestTime{600};
// The largest source image read.
inline constexpr size_t kMaxSource = size_t{16} << 20;

// The raster tracer found now, or none.
using TracerLookup = std::function<std::optional<trace::Tracer>()>;

// Where the coding-agent programs that some generators run were found ("" when not found).
struct ProgramPaths {
  std::string codex;
  std::string claude;
};
// Finds them. It may take seconds: it asks the user's login shell for its search path.
using ProgramLookup = std::function<ProgramPaths()>;

// What tests replace; every field has the daemon's value when left empty.
struct Options {
  std::chrono::nanoseconds jobLimit = kJobLimit;
  base::Clock* clock = nullptr;  // when providers ran out of credit; the job limit's clock
  // The offset from UTC of the local time at a moment ("it refused at HH:MM").
  std::function<std::chrono::minutes(base::SysTime)> localOffset;
  TracerLookup tracer;  // trace::Find
  // When set, the clients' CodexPath and ClaudePath come from it, looked up once: on a thread
  // of its own from LookUpPrograms, or by the first call that needs the clients. Whatever needs
  // them waits for that one lookup.
  ProgramLookup programs;
};

class Orchestrator final : public execute::Orchestrator,
                           public std::enable_shared_from_this<Orchestrator> {
 public:
  // Use New: launches reach the orchestrator through its shared handle.
  Orchestrator(const config::Config& cfg, providers::Clients clients, base::Logger log,
               Options opts);
  // Closes (see Close).
  ~Orchestrator() override;
  Orchestrator(const Orchestrator&) = delete;
  Orchestrator& operator=(const Orchestrator&) = delete;

  // execute::Orchestrator. Prepare refuses, in this order: a document holding as many
  // "pending" records as the limit, a provider for the kind that is out of credit, an unknown
  // kind or a missing first argument; only then is the record made (and announced).
  base::Result<std::shared_ptr<execute::Prepared>> Prepare(
      const base::Context& ctx, doc::Document& d, std::string_view kind, std::string_view first,
      std::string_view second, const std::vector<std::string>& palette,
      bool removeBackground) override;
  // Ends the record of a prepared generation whose edit was reverted ("failed" with
  // "generation cancelled (transaction reverted)"); the tree is not touched.
  void Cancel(const std::shared_ptr<execute::Prepared>& p) override;
  // Ends each listed record still pending (every pending record of d when ids is empty) as
  // "cancelled", dropping its placeholder fills, and stops its job; returns how many ended.
  // Commits to d: never call it while holding d's writer lock.
  size_t CancelPendings(doc::Document& d, const std::vector<std::string>& ids) override;
  // CancelPendings for the records of d still pending whose actor is exactly actor.
  size_t CancelActor(doc::Document& d, std::string_view actor);

  // Starts the lookup of the programs (Options::programs) on a thread of its own and returns
  // at once; nothing when it started already or there is none.
  void LookUpPrograms();

  // The provider clients of the current selection.
  providers::Clients Clients() const;
  // The whole current selection, read as one value.
  std::shared_ptr<const Selection> Current() const;
  // Replaces the selection in one step. Running jobs keep the clients they started with;
  // choices made afterwards see the new one. Resting providers stay resting.
  void Use(providers::Clients clients, std::string imageProvider, std::string svgProvider);

  // The jobs launched and not yet ended, waiting ones included.
  size_t Running() const;

  // Cancels every waiting and running job and waits for them to end. Their records are left as
  // they are, for the closing documents. Later launches start nothing. A second call does
  // nothing more.
  void Close();

  // The provider choice (credit.cpp).
  // imageProvider for "ai", svgProvider for "svg", "" for every other kind.
  std::string providerFor(std::string_view kind) const;
  std::string imageProvider() const;
  std::string svgProvider() const;
  // When the provider last answered out of credit, and whether that is at most 600 seconds
  // ago.
  std::pair<base::SysTime, bool> brokeSince(std::string_view provider) const;
  // The out-of-credit refusal ("it refused at HH:MM") while the provider rests; none for an
  // empty provider.
  base::Status outOfCredit(std::string_view provider, std::string_view kind) const;
  // Runs call with the chosen provider, and again with the next choice for as long as
  // providers answer out of credit, each provider at most once. The last call's error.
  base::Status withCredit(std::string_view kind,
                          const std::function<base::Status(const std::string& provider)>& call);
  // Records a call's outcome: a success ends the provider's rest, an out-of-credit answer
  // starts it (and becomes the message for the agent); other errors pass unchanged.
  base::Status settleCredit(std::string_view provider, std::string_view kind, base::Status err);

  // The source images of the jobs that edit or trace one (source.cpp): a pending address
  // fails at once, "http(s)://" is downloaded, anything else is an asset of d; at most 16 MiB,
  // and PNG, JPEG and GIF sources 256 to 4096 pixels on each side.
  base::Result<std::string> loadSource(const base::Context& ctx, doc::Document& d,
                                       std::string_view url) const;
  // A GET of a source image through the guarded download client: at most 16 MiB and a byte.
  base::Result<std::string> fetch(const base::Context& ctx, const netguard::Request& req) const;
  // Writes a stock photo's attribution into the node's metadata (one plain mutation); a node
  // that is not in the tree gets nothing. Failures are logged.
  void recordCredit(doc::Document& d, std::string_view nodeID,
                    const providers::Credit& credit) const;

  // Vector art (vector_jobs.cpp).
  // SVG markup traced from a raster image: by Recraft when its key is set, else by the local
  // tracer, else "vectorize-image needs a local tracer (...)".
  base::Result<std::string> vectorize(const base::Context& ctx, std::string_view image) const;
  // Places the drawing into the record's frame as one traced mutation under the record's
  // actor: refused with doc::ErrNotPending once the record is no longer pending, "frame %q
  // disappeared" when the frame is gone; a frame without a size takes the view box's; a frame
  // that lays out its children gets the art in one "Vector" frame (or "layout" "none" when it
  // has none). The frame loses its "placeholder" flag and the record ends "resolved" (or
  // "failed" when the change fails after the record was claimed). Errors before any change: the SVG
  // reader's, "svg contained no supported shapes", and "the svg held only its background; ...".
  base::Status resolveSVG(doc::Document& d, std::string_view pendingID, std::string_view frameID,
                          std::string_view markup, const execute::SVGOptions& opts) const;

 private:
  struct job;
  using work = std::function<void(const base::Context& ctx)>;

  // Hands a job to the slots: it waits first come, first served, and runs only while its
  // record is still pending.
  void run(std::shared_ptr<doc::Document> d, const std::string& id, work w);
  void worker();
  void finish(const std::shared_ptr<job>& j);
  // Takes a job that is still waiting out of the queue and ends it.
  void dropWaiting(const std::shared_ptr<job>& j);
  // Ends a job's record "failed" with err's text, unless it ended already.
  void fail(doc::Document& d, std::string_view id, const base::Error& err) const;
  bool closing() const { return closing_.load(); }

  // The jobs (image_jobs.cpp).
  void imageJob(const base::Context& ctx, doc::Document& d, const doc::Pending& rec,
                const std::string& aspect);
  void backgroundJob(const base::Context& ctx, doc::Document& d, const doc::Pending& rec,
                     std::string_view operation, const std::string& source,
                     const std::string& prompt);
  // The "svg" and "vectorize-image" jobs (vector_jobs.cpp).
  void launchSVG(const base::Context& ctx, doc::Document& d, const doc::Pending& rec,
                 const std::string& aspect, const execute::SVGOptions& opts);
  void launchVectorize(const base::Context& ctx, doc::Document& d, const doc::Pending& rec,
                       const std::string& source);
  // Stores the picture as the record's asset; failures are logged.
  void resolve(doc::Document& d, const doc::Pending& rec, const providers::ImageResult& img);

  std::string clockText(base::SysTime t) const;

  // The current selection, once the programs' lookup has been applied to it.
  std::shared_ptr<const Selection> selection() const;
  // Waits for the programs' lookup, doing it here when nobody started it.
  void awaitPrograms() const;
  // Puts the found programs into the current selection.
  void usePrograms(const ProgramPaths& found) const;

  config::Config cfg_;
  // Mutable: the programs' lookup lands in it on the first reading.
  mutable std::atomic<std::shared_ptr<const Selection>> sel_;
  ProgramLookup programs_;
  enum class Lookup { kNotStarted, kRunning, kDone };
  mutable std::mutex programsMu_;  // lookup_ and the lookup thread's start
  mutable std::condition_variable programsCv_;
  mutable Lookup lookup_ = Lookup::kNotStarted;
  std::jthread lookupThread_;
  base::Logger log_;
  TracerLookup tracer_;
  netguard::Client download_;
  size_t slots_;
  size_t maxPending_;
  std::chrono::nanoseconds jobLimit_;
  base::Clock* clock_;
  std::function<std::chrono::minutes(base::SysTime)> localOffset_;

  mutable std::mutex mu_;  // running_, broke_
  std::map<std::string, std::function<void()>, std::less<>> running_;
  std::map<std::string, base::SysTime, std::less<>> broke_;

  std::atomic<bool> closing_{false};
  std::mutex qmu_;  // queue_, workers_, idle_; taken after mu_, never before it
  std::condition_variable cv_;
  std::deque<std::shared_ptr<job>> queue_;
  std::vector<std::jthread> workers_;
  size_t idle_ = 0;
  std::once_flag closeOnce_;
};

// The orchestrator over the settings ("generate_concurrency", "generate_max_pending",
// "image_provider", "svg_provider", "allow_private_fetch") and the provider clients. Without a
// logger, the process's.
std::shared_ptr<Orchestrator> New(const config::Config& cfg, providers::Clients clients,
                                  std::optional<base::Logger> log = {}, Options opts = {});

// The message that tells the agent a provider is out of credit and what to do instead. It
// still tests as providers::ErrNoCredit.
base::Error noCredit(std::string_view provider, std::string_view kind, const base::Error& cause);

// The standard aspect ratio nearest to width ÷ height ("1:1", "4:3", "3:4", "16:9", "9:16"),
// or "" when either is not positive.
std::string aspectRatio(double width, double height);

// A file's bytes, at most 16 MiB and a byte. Only regular files are read (a named pipe would
// hold a job for its whole time limit), and the file is opened without waiting for a writer.
base::Result<std::string> readFileLimited(const std::string& path);

// The file extension of a generated picture from its first bytes ("png", "jpg", "webp",
// "gif"); any other content is refused: assets are served from the daemon's own origin.
base::Result<std::string> imageExt(std::string_view bytes);

}  // namespace vantle::generate
