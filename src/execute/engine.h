// The script engine: runs one snippet against one open document as one mutation.
//
// The snippet works on a private copy of the tree through the design API; the copy replaces
// the document's tree, as one undo step, only when the whole snippet and the checks after it
// succeed. A failed snippet is kept per document under an edit id, so its author can retry it
// with find-and-replace edits instead of resending it. Top-level var and function declarations
// survive as JSON data into the next run on the same open document.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/log.h"
#include "execute/capture/export_types.h"
#include "execute/runtime.h"
#include "execute/script/icons.h"
#include "execute/services.h"
#include "json/value.h"
#include "layout/measure.h"
#include "netguard/client.h"
#include "platform/js/kept_globals.h"
#include "platform/js/pool.h"

namespace vantle::doc {
class Document;
}

namespace vantle::execute {

// One find-and-replace edit of a failed snippet.
struct Edit {
  std::string find = {};
  std::string replace = {};
  bool all = false;

  json::Value ToJSON() const;  // {"find", "replace", "all"?}
  static Edit FromJSON(const json::Value& v);
};

// A request to run a snippet. Every member is left out of the JSON form when empty.
struct Request {
  std::string input = {};
  std::vector<Edit> edits = {};
  std::string editID = {};
  std::string page = {};             // "" means the actor's page
  bool noLayoutWarnings = false;  // never serialised: canvas edits only

  json::Value ToJSON() const;
  static Request FromJSON(const json::Value& v);
};

// The outcome of a run. Every member but "success" is left out of the JSON form when empty.
struct RunResult {
  bool success = false;
  std::map<std::string, std::string, std::less<>> names = {};
  std::vector<std::string> logs = {};
  std::vector<std::string> warnings = {};
  std::vector<std::string> images = {};
  std::vector<std::string> files = {};
  std::string error = {};
  std::string editID = {};
  // Never serialised: the run did not start because every interpreter was busy (ErrBusy).
  bool busy = false;

  json::Value ToJSON() const;
};

// How long a snippet may run.
inline constexpr std::chrono::seconds runTimeout{30};

// How long a run waits for an interpreter when every one is busy (the pool is at its bound,
// each held by a long or runaway script) before it is answered with ErrBusy. Two seconds
// cover starting a new interpreter thread (tens of milliseconds) and the ordinary runs ahead
// of it finishing, which take well under a second; a person's edit should not hang behind
// scripts that may hold every interpreter for their full 30 seconds.
inline constexpr std::chrono::milliseconds interpreterWait{2000};

// No interpreter could take the run within interpreterWait: nothing ran. The HTTP API answers
// it with 503; the caller may send the same request again.
inline const base::Error ErrBusy{"busy, try again"};

struct EngineOptions {
  std::shared_ptr<Orchestrator> gen = {}; // none: the records-only orchestrator
  std::optional<base::Logger> log = {};  // none: the process's default logger
  // The interpreter threads runs execute on; none: a pool of the engine's own.
  std::shared_ptr<js::Pool> pool = {};
  // The run time limit and the clock that times it (injectable so tests need not wait).
  std::chrono::nanoseconds timeout = runTimeout;
  base::Clock* clock = nullptr;  // none: the real clock
  // The design API; none: designAPI(). Tests add their own functions here.
  const std::vector<apiFunction>* api = nullptr;
  std::shared_ptr<IconSet> icons = {};  // none: no icons to find
  // How long a run waits for a busy pool's interpreter before it answers ErrBusy.
  std::chrono::milliseconds busyWait = interpreterWait;
};

// The latest failed snippet of a document, retryable by edits.
struct failedSnippet {
  std::string code;
  std::string editID;
};

class Stream;

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void SetAllowPrivateFetch(bool allow);
  void SetRenderer(std::shared_ptr<render::Capturer> renderer);
  void SetWebFonts(bool on);

  // The renderer while it is available, else the layout estimator.
  const layout::Measurer& Measurer() const;
  std::shared_ptr<render::Capturer> renderer() const;
  bool webFonts() const;
  netguard::Client fetch() const;
  Orchestrator& gen() const { return *gen_; }
  const IconSet& icons() const { return *icons_; }
  const base::Logger& log() const { return log_; }

  // Runs req on the open document d. Never fails: a failure is a RunResult without success. ctx
  // carries the actor.
  RunResult Run(const base::Context& ctx, doc::Document& d, const Request& req);

  // The preview page of a node id, instance path, page id or "document" (the active page),
  // read from a copy of the committed tree. assetURL, when given, replaces every relative image
  // URL of the drawn nodes. Never changes d.
  base::Result<Rendered> Render(const base::Context& ctx, doc::Document& d,
                                std::string_view nodeID,
                                const std::function<std::string(std::string_view)>& assetURL = {});
  // The HTML code ("html-css" or "html-tailwind") of the nodes, assets embedded.
  base::Result<Code> ExportCode(const base::Context& ctx, doc::Document& d,
                                const std::vector<std::string>& ids, std::string_view format);
  // One layer as an image file of a format of ImageTypes. Refusals wrap ErrBadExport, ErrNoNode
  // or are render::ErrUnavailable.
  base::Result<Image> ExportImage(const base::Context& ctx, doc::Document& d, std::string_view id,
                                  std::string_view format, double scale);
  // A PNG of d's cover (thumbnail.h) whose longer side is at most maxSide pixels, read from a
  // copy of the committed tree; d need not be open for editing. Errors: render::ErrUnavailable
  // before the tree is read, "read document: ...", ErrNothingToShow, "capture <id>: ...".
  base::Result<std::string> Thumbnail(const base::Context& ctx, doc::Document& d,
                                      double maxSide) const;

  // A stream for a snippet that is still being written on d (stream.h); nothing runs until it
  // is fed. ctx carries the actor.
  std::shared_ptr<Stream> StartStream(const base::Context& ctx, std::shared_ptr<doc::Document> d);

  // Records code as d's failed snippet and returns its new edit id.
  std::string recordFailure(const doc::Document& d, std::string code);

  // The global names that are never kept between runs.
  static const std::set<std::string, std::less<>>& builtins();

 private:
  // The script part of a run, on an interpreter thread: binds the run to the API set up on
  // realm, restores the kept globals, runs the snippet and captures the globals to keep.
  base::Result<json::Value> runScript(runtimeState& st, js::Realm& realm, const std::string& code,
                                      const json::Value& globals);
  // Binds st to realm, which the engine's preparer set up (or sets it up now when it did not),
  // gives currentPage its value and sets the kept globals; returns the names that are never
  // kept.
  base::Result<js::NameSet> buildRuntime(runtimeState& st, js::Realm& realm,
                                         const json::Value& globals);
  // buildRuntime without the copy of the names never kept (preparer_->skip() has them).
  base::Status bindRuntime(runtimeState& st, js::Realm& realm, const json::Value& globals);
  // The steps after a run's change is committed, shared by Run and a stream's Finish: ends the
  // generations the snippet cancelled, announces the page it showed, keeps its screens and
  // globals, fills out from st (a success; its logs and warnings are there already), writes
  // its exports, whose warnings join them, and, last, starts the jobs of the generations it
  // prepared: a job that starts sooner takes the processor from the rest of the run on a busy
  // machine, and the caller waits for that, not for the job.
  void finishCommitted(runtimeState& st, doc::Document& d, std::string_view actor,
                       json::Value globals, RunResult& out);
  friend class Stream;

  std::shared_ptr<Orchestrator> gen_;
  base::Logger log_;
  std::shared_ptr<js::Pool> pool_;
  std::chrono::nanoseconds timeout_;
  std::chrono::milliseconds busyWait_;
  base::Clock* clock_;
  // Sets up the design API (EngineOptions::api) on the next run's global ahead of the run.
  // Shared with the pool's threads while they prepare with it; a global prepared for it is
  // never used once it is gone.
  std::shared_ptr<const apiPreparer> preparer_;
  std::shared_ptr<IconSet> icons_;
  layout::Estimator estimator_;

  mutable std::mutex settingsMu_;  // renderer, webFonts, fetch
  std::shared_ptr<render::Capturer> renderer_;
  bool webFonts_ = true;
  netguard::Client fetch_;

  std::mutex mu_;  // failed, nextEditID
  std::map<std::string, failedSnippet, std::less<>> failed_;
  int64_t nextEditID_ = 0;
};

// Applies the edits in order, each to the result of the one before; the first failing edit
// ends it with a message naming it ("edit 2 of 3: ...").
base::Result<std::string> applyEdits(std::string code, const std::vector<Edit>& edits);

// The hint for a find text missing from code: "; closest is line N: <line>", or "" when no
// position matches at least 4 leading bytes of find.
std::string closestLine(std::string_view code, std::string_view find);

}  // namespace vantle::execute
