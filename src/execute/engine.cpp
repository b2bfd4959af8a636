#include "execute/engine.h"

#include <utility>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "base/work_pool.h"
#include "doc/actor.h"
#include "doc/document.h"
#include "execute/export_api.h"
#include "execute/lint/tree_facts.h"
#include "execute/pages_api.h"
#include "execute/proto/link_guard.h"
#include "execute/run_settle.h"
#include "execute/run_views.h"
#include "platform/js/errors.h"
#include "platform/js/kept_globals.h"

namespace vantle::execute {

namespace {

constexpr std::chrono::seconds kFetchTimeout{60};

json::Value stringList(const std::vector<std::string>& list) {
  json::Value out = json::Value::Array();
  for (const std::string& s : list) out.Push(s);
  return out;
}

// The interpreter's report of an uncaught error followed by where in the snippet it happened.
base::Error withPosition(const base::Error& err) {
  const js::ScriptError* where = base::As<js::ScriptError>(err);
  if (!where || where->line == 0) return err;
  return base::Errorw(err, "{} at {}:{}:{}", err.Text(), where->file, where->line, where->column);
}

}  // namespace

json::Value Edit::ToJSON() const {
  json::Value out = json::Value::Record();
  out.Set("find", find);
  out.Set("replace", replace);
  if (all) out.Set("all", true);
  return out;
}

Edit Edit::FromJSON(const json::Value& v) {
  Edit e;
  if (const json::Value* f = v.Find("find"); f && f->IsString()) e.find = f->AsString();
  if (const json::Value* r = v.Find("replace"); r && r->IsString()) e.replace = r->AsString();
  if (const json::Value* a = v.Find("all"); a && a->IsBool()) e.all = a->AsBool();
  return e;
}

json::Value Request::ToJSON() const {
  json::Value out = json::Value::Record();
  if (!input.empty()) out.Set("input", input);
  if (!edits.empty()) {
    json::Value list = json::Value::Array();
    for (const Edit& e : edits) list.Push(e.ToJSON());
    out.Set("edits", list);
  }
  if (!editID.empty()) out.Set("editId", editID);
  if (!page.empty()) out.Set("page", page);
  return out;
}

Request Request::FromJSON(const json::Value& v) {
  Request r;
  if (!v.IsObject()) return r;
  if (const json::Value* i = v.Find("input"); i && i->IsString()) r.input = i->AsString();
  if (const json::Value* e = v.Find("edits"); e && e->IsArray()) {
    for (const json::Value& item : e->Items()) {
      if (item.IsObject()) r.edits.push_back(Edit::FromJSON(item));
    }
  }
  if (const json::Value* id = v.Find("editId"); id && id->IsString()) r.editID = id->AsString();
  if (const json::Value* p = v.Find("page"); p && p->IsString()) r.page = p->AsString();
  return r;
}

json::Value RunResult::ToJSON() const {
  json::Value out = json::Value::Record();
  out.Set("success", success);
  if (!names.empty()) {
    json::Value byName = json::Value::Object();
    for (const auto& [name, id] : names) byName.Set(name, id);
    out.Set("names", byName);
  }
  if (!logs.empty()) out.Set("logs", stringList(logs));
  if (!warnings.empty()) out.Set("warnings", stringList(warnings));
  if (!images.empty()) out.Set("images", stringList(images));
  if (!files.empty()) out.Set("files", stringList(files));
  if (!error.empty()) out.Set("error", error);
  if (!editID.empty()) out.Set("editId", editID);
  return out;
}

Engine::Engine(EngineOptions options)
    : gen_(options.gen ? std::move(options.gen) : NewRecordsOnlyOrchestrator()),
      log_(options.log ? *options.log : base::Default()),
      pool_(options.pool ? std::move(options.pool) : std::make_shared<js::Pool>()),
      timeout_(options.timeout),
      busyWait_(options.busyWait),
      clock_(options.clock ? options.clock : &base::RealClock()),
      preparer_(std::make_shared<const apiPreparer>(options.api ? *options.api : designAPI(), builtins())),
      icons_(options.icons ? std::move(options.icons) : NoIcons()),
      fetch_(kFetchTimeout, false) {}

Engine::~Engine() = default;

void Engine::SetAllowPrivateFetch(bool allow) {
  netguard::Client client(kFetchTimeout, allow);
  std::lock_guard lock(settingsMu_);
  fetch_ = client;
}

void Engine::SetRenderer(std::shared_ptr<render::Capturer> renderer) {
  std::lock_guard lock(settingsMu_);
  renderer_ = std::move(renderer);
}

void Engine::SetWebFonts(bool on) {
  std::lock_guard lock(settingsMu_);
  webFonts_ = on;
}

std::shared_ptr<render::Capturer> Engine::renderer() const {
  std::lock_guard lock(settingsMu_);
  return renderer_;
}

bool Engine::webFonts() const {
  std::lock_guard lock(settingsMu_);
  return webFonts_;
}

netguard::Client Engine::fetch() const {
  std::lock_guard lock(settingsMu_);
  return fetch_;
}

const layout::Measurer& Engine::Measurer() const {
  std::lock_guard lock(settingsMu_);
  // The engine keeps the renderer for its whole life once set, so the reference stays valid
  // while the caller measures.
  if (renderer_ && renderer_->Available()) return *renderer_;
  return estimator_;
}

const std::set<std::string, std::less<>>& Engine::builtins() {
  static const std::set<std::string, std::less<>> names = {
      "document",        "currentPage",      "GetPages",       "ShowPage",     "Insert",
      "Copy",            "Update",           "Replace",        "Move",         "Delete",
      "Get",             "SetVariables",     "GetVariables",   "DeleteVariables",
      "CancelGenerate",  "SetTextStyles",    "GetTextStyles",  "DeleteTextStyles",
      "RenameTextStyle", "FindEmptySpace",   "Print",          "Generate",     "TakeScreenshot",
      "SearchIcons",     "InsertSVG",        "ReplaceSVG",     "BakeTransforms",
      "ImportImage",     "Export",           "Import",         "globalThis",   "Infinity",
      "NaN",             "undefined"};
  return names;
}

std::string Engine::recordFailure(const doc::Document& d, std::string code) {
  std::lock_guard lock(mu_);
  ++nextEditID_;
  std::string id = fmt::format("edit-{}", nextEditID_);
  failed_[d.ID()] = failedSnippet{std::move(code), id};
  return id;
}

base::Status Engine::bindRuntime(runtimeState& st, js::Realm& realm, const json::Value& globals) {
  // A pinned session's global, or a run's whose thread last served another kind of job, has
  // not been set up yet.
  if (!realm.PreparedBy(*preparer_)) TRY(preparer_->Prepare(realm));
  TRY(bindRun(st, realm));
  return js::RestoreGlobals(realm, globals);
}

base::Result<js::NameSet> Engine::buildRuntime(runtimeState& st, js::Realm& realm,
                                               const json::Value& globals) {
  TRY(bindRuntime(st, realm, globals));
  return preparer_->skip();
}

base::Result<json::Value> Engine::runScript(runtimeState& st, js::Realm& realm,
                                            const std::string& code, const json::Value& globals) {
  st.in.rt = &realm;
  struct Detach {
    runtimeState& st;
    js::Realm& realm;
    ~Detach() {
      realm.UnbindRunState();
      st.in.rt = nullptr;
    }
  } detach{st, realm};

  TRY(bindRuntime(st, realm, globals));
  auto ran = realm.Evaluate(code, {.filename = "snippet"});
  if (!ran) return base::Fail(withPosition(ran.error()));
  return js::CaptureGlobals(realm, globals, preparer_->skip());
}

namespace {

// What the checks after a run compare with: the page problems and prototype links of the tree
// before it. The document keeps them per tree: the checks after a run work them out for the
// tree the run leaves, which the next run then compares with, and undo brings them back with
// the tree, so they are worked out here only for a tree no run has left (a loaded document, or
// one another kind of change made).
struct checksBefore {
  std::vector<std::string> problems;
  linksBefore links;
};

constexpr std::string_view kChecksKey = "execute.checksBefore";

// Works the checks out beside the snippet, reading the document's own tree (which the working
// copy equals until the snippet changes it), unless the document kept them. Get must be called,
// or the object dropped, before the mutation's function returns.
class treeChecks {
 public:
  explicit treeChecks(doc::Document& d) : d_(d) {
    if (auto kept = d.Memo(kChecksKey)) {
      made_ = std::static_pointer_cast<const checksBefore>(kept);
      return;
    }
    task_ = std::make_unique<base::Task<std::shared_ptr<const checksBefore>>>([tree = d.SharedTree()] {
      treeFacts facts = gatherTreeFacts(tree, {});
      return std::make_shared<const checksBefore>(checksBefore{
          .problems = std::move(facts.pageProblems), .links = snapshotLinks(tree, facts.sites)});
    });
  }
  treeChecks(const treeChecks&) = delete;
  treeChecks& operator=(const treeChecks&) = delete;

  const checksBefore& Get() {
    if (!made_) {
      made_ = task_->Get();
      d_.KeepMemo(kChecksKey, made_);
    }
    return *made_;
  }

 private:
  doc::Document& d_;
  std::shared_ptr<const checksBefore> made_;
  std::unique_ptr<base::Task<std::shared_ptr<const checksBefore>>> task_;
};

// A snippet reaches the working copy only through the design API: one that called none of it
// left the copy as the document's tree. The checks after it would find what they found for that
// tree, and settling has nothing touched to settle; the one thing settling gives any tree, an
// empty variables object where the root has none, is already there.
bool untouched(const runtimeState& st) {
  if (st.book.apiCalls != 0) return false;
  const json::Value* vars = std::as_const(st.tree.Root).Find("variables");
  return vars != nullptr && vars->IsObject();
}

}  // namespace

RunResult Engine::Run(const base::Context& ctx, doc::Document& d, const Request& req) {
  RunResult out;
  std::string code = req.input;
  if (!req.editID.empty() && !req.edits.empty()) {
    failedSnippet rec;
    {
      std::lock_guard lock(mu_);
      auto it = failed_.find(d.ID());
      if (it == failed_.end()) {
        out.error = fmt::format("unknown editId {}: no failed snippet to retry, resend input",
                                base::Quote(req.editID));
        return out;
      }
      rec = it->second;
    }
    if (rec.editID != req.editID) {
      out.error = fmt::format(
          "unknown editId {}: only the latest failed snippet can be retried, use editId {}",
          base::Quote(req.editID), base::Quote(rec.editID));
      return out;
    }
    auto patched = applyEdits(rec.code, req.edits);
    if (!patched) {
      out.error = patched.error().Text();
      out.editID = req.editID;
      return out;
    }
    code = std::move(*patched);
  }
  if (base::TrimSpace(code).empty()) {
    out.error = "empty snippet";
    return out;
  }

  const std::string actor = doc::ActorFrom(ctx);
  auto [runCtx, cancelRun] = base::WithCancelCause(ctx);
  runtimeState st;
  st.in.noLayoutWarnings = req.noLayoutWarnings;
  st.in.engine = this;
  st.in.doc = &d;
  st.in.gen = gen_.get();
  st.in.ctx = runCtx;
  st.in.page = req.page.empty() ? d.PageFor(actor) : req.page;
  st.in.screensBefore = d.ActorScreens(actor);
  const json::Value globals = d.Globals();
  json::Value kept;

  const base::Error timedOut(
      fmt::format("execution timed out after {}", base::FormatDuration(timeout_)));
  base::Status status = d.MutateTraced(actor, [&](schema::Document& work)
                                                  -> base::Result<std::vector<std::string>> {
    st.tree = work;
    treeChecks before(d);

    auto handle = std::make_shared<js::RunHandle>();
    // The time-out stops the interpreter uncatchably and ends the run's context, so a host call
    // blocked on it (a fetch, a render) ends too. An ended request ends the run the same way.
    base::Timer timer = clock_->AfterFunc(timeout_, [handle, cancelRun, timedOut] {
      cancelRun(timedOut);
      handle->Interrupt();
    });
    std::function<bool()> unhook = js::RunHandle::InterruptOnDone(runCtx, handle);
    // The limit covers the checks and the settling after the script as well: on a large run
    // they are long native work, which watches the run's context between its steps.
    struct stopTimer {
      base::Timer& timer;
      std::function<bool()>& unhook;
      ~stopTimer() {
        timer.Stop();
        unhook();
      }
    } stop{timer, unhook};
    auto ran = pool_->RunWithin(
        [&](js::Realm& realm) { return runScript(st, realm, code, globals); }, busyWait_, handle,
        preparer_);
    if (!ran) {
      if (st.book.internal) return base::Fail(*st.book.internal);
      TRY(st.expired());
      if (base::Is(ran.error(), js::ErrNoInterpreter)) return base::Fail(ErrBusy);
      return base::Fail(explain(ran.error(), st));
    }
    // A script can end as its time runs out, before the interpreter stops it: the run fails
    // with the time-out all the same.
    TRY(st.expired());
    if (untouched(st)) {
      kept = std::move(*ran);
      return base::Fail(doc::ErrUntouched);
    }
    // The page guard, the link guard and settling read the working tree as the snippet left
    // it, gathered in one walk. The page guard's refusal comes first, and then the link
    // guard's warnings go with the run. What they work out of the working tree is what the
    // next run compares with: settling below changes no page or link, only the places and
    // sizes of groups and their children, text spacing and placeholder flags.
    const checksBefore& was = before.Get();
    auto after = std::make_shared<checksBefore>();
    const size_t warned = st.out.warnings.size();
    treeFacts facts = gatherTreeFacts(st.tree, st.out.touched);
    after->problems = std::move(facts.pageProblems);
    base::Status page = pageGuard(was.problems, after->problems);
    base::Status links = linkGuard(st, was.links, facts.sites, &after->links);
    if (!page) {
      st.out.warnings.resize(warned);
      return base::Fail(page.error());
    }
    TRY(std::move(links));
    TRY(settle(st, facts.layers, facts.groups));
    d.KeepMemoOfChange(kChecksKey, std::move(after));
    kept = std::move(*ran);
    work.Root = st.tree.Root;
    return st.out.touched;
  });
  cancelRun(base::ErrCanceled);

  out.logs = std::move(st.out.logs);
  out.warnings = std::move(st.out.warnings);
  if (!status && base::Is(status.error(), ErrBusy)) {
    // Nothing ran: there is no failed snippet to retry, only the same request to send again.
    out.error = ErrBusy.Text();
    out.busy = true;
    return out;
  }
  if (!status) {
    for (const auto& p : st.out.prepared) gen_->Cancel(p);
    out.error = status.error().Text();
    out.editID = recordFailure(d, std::move(code));
    return out;
  }
  finishCommitted(st, d, actor, std::move(kept), out);
  return out;
}

void Engine::finishCommitted(runtimeState& st, doc::Document& d, std::string_view actor,
                             json::Value globals, RunResult& out) {
  if (!st.out.cancels.empty()) gen_->CancelPendings(d, st.out.cancels);
  notifyShown(st, &d);
  d.SetActorScreens(actor, st.out.screens);
  d.SetGlobals(std::move(globals));
  out.success = true;
  out.names = std::move(st.out.names);
  out.images = std::move(st.out.images);
  commitExports(st, out.warnings);
  out.files = std::move(st.out.files);
  for (const auto& p : st.out.prepared) p->Launch();
}

}  // namespace vantle::execute
