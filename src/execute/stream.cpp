/*
 * Runs a snippet while it is still being written and commits the result once the final text is
 * known. Feed runs each newly completed stretch through run and step on a live edit of the
 * document, with ran_ marking how far the text has been executed, and sketches the unfinished
 * rest. Finish runs what remains, settles and commits, or discards everything and runs the whole
 * input the plain way. Feed, Matches, Finish and Abort take mu_, and the helpers they call rely on
 * it being held. Once ended_ is set, the stream accepts no more text.
 */
#include "execute/stream.h"

#include <utility>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "doc/actor.h"
#include "doc/document.h"
#include "execute/export_api.h"
#include "execute/pages_api.h"
#include "execute/proto/link_guard.h"
#include "execute/run_settle.h"
#include "execute/run_views.h"
#include "execute/script/statements.h"
#include "schema/node.h"
#include "svgx/close_partial.h"

namespace vantle::execute {

// Gives nothing when the caller may go ahead. Otherwise the flag is set beside the error, so the
// hold is noticed even if the script catches it.
std::optional<std::unexpected<base::Error>> holdWhileStreaming(runtimeState& st) {
  if (!st.in.streaming) return std::nullopt;
  st.in.held = true;
  return runtimeState::fail(std::string(kHeldMessage));
}

std::shared_ptr<Stream> Engine::StartStream(const base::Context& ctx,
                                            std::shared_ptr<doc::Document> d) {
  return std::make_shared<Stream>(*this, ctx, std::move(d));
}

Stream::Stream(Engine& e, const base::Context& ctx, std::shared_ptr<doc::Document> d)
    : e_(e), d_(std::move(d)) {
  auto [runCtx, cancel] = base::WithCancelCause(ctx);
  ctx_ = std::move(runCtx);
  cancelRun_ = std::move(cancel);
  pinned_ = e_.pool_->Pin();
}

// Does nothing after Finish or Abort, which have already set ended_.
Stream::~Stream() { Abort(); }

// Takes the whole text so far, not just the new part.
void Stream::Feed(std::string_view src) {
  std::lock_guard lock(mu_);
  if (ended_ || failed_) return;
  // After a hold only the text is recorded; nothing more runs until Finish.
  if (held_) {
    src_ = std::string(src);
    return;
  }
  if (std::string_view(src_).starts_with(src)) return;  // repeated or older
  if (!src.starts_with(src_)) {
    failed_ = base::Error("streamed snippet changed while being written");
    return;
  }
  src_ = std::string(src);
  const size_t end = completeEndOf(src_, ran_);
  if (end > ran_) {
    run(std::string_view(src_).substr(ran_, end - ran_));
    // A held step leaves ran_ where it was. With ran_ 10 and end 25, bytes 10 to 24 run now, and
    // after a hold Finish starts again from 10.
    if (!held_ && !failed_) ran_ = end;
  }
  if (!held_ && !failed_) drawSketch();
}

// Compares only the part that has run; text that was received but not executed may still change.
bool Stream::Matches(std::string_view input) {
  std::lock_guard lock(mu_);
  return input.starts_with(std::string_view(src_).substr(0, ran_));
}

RunResult Stream::Finish(const base::Context& ctx, std::string_view input) {
  std::lock_guard lock(mu_);
  if (ended_) return plain(ctx, input);
  // Set before run, because begin copies it into the streaming flag when the first statement runs
  // only here.
  ended_ = true;
  if (!failed_ && !input.starts_with(std::string_view(src_).substr(0, ran_))) {
    failed_ = base::Error("final snippet differs from the streamed one");
  }
  if (!failed_) {
    // Held calls run now, with the statements after them.
    if (state_) state_->in.streaming = false;
    std::string_view rest = input.substr(ran_);
    if (!base::TrimSpace(rest).empty()) run(rest);
  }
  // Covers a snippet with nothing to run as well as a failure. The edit is dropped first, so the
  // plain run starts from the document without it and reports its own errors.
  if (!live_ || failed_) {
    discard();
    return plain(ctx, input);
  }

  runtimeState& st = *state_;
  base::Status settled = live_->Step([&](schema::Document& work)
                                         -> base::Result<std::vector<std::string>> {
    st.tree = work;
    TRY(settle(st));
    work.Root = st.tree.Root;
    return std::vector<std::string>{};
  });
  base::Result<json::Value> kept = before_;
  // Globals are read while the realm is still pinned. If no runtime was built, the ones from the
  // start are kept.
  if (settled && runtimeBuilt_) {
    kept = pinned_.Run([&](js::Realm& realm) { return js::CaptureGlobals(realm, before_, skip_); });
  }
  if (!settled || !kept) {
    discard();
    return plain(ctx, input);
  }

  RunResult out;
  base::Status committed = live_->Commit();
  // Reset before the failure branch, so discard does not roll back an edit that has already been
  // through Commit.
  live_.reset();
  if (!committed) {
    discard();
    out.error = committed.error().Text();
    out.editID = e_.recordFailure(*d_, std::string(input));
    out.logs = std::move(st.out.logs);
    out.warnings = std::move(st.out.warnings);
    return out;
  }
  pinned_.Release();
  cancelRun_(base::ErrCanceled);
  out.logs = std::move(st.out.logs);
  out.warnings = std::move(st.out.warnings);
  e_.finishCommitted(st, *d_, doc::ActorFrom(ctx_), std::move(*kept), out);
  return out;
}

void Stream::Abort() {
  std::lock_guard lock(mu_);
  if (ended_) return;
  ended_ = true;
  discard();
}

// Opens the live edit on first use, so a stream that never runs a statement never opens one. run
// calls it before touching state_ or live_.
bool Stream::begin() {
  if (live_) return true;
  const std::string actor = doc::ActorFrom(ctx_);
  auto live = doc::Live::Begin(d_, actor);
  if (!live) {
    failed_ = live.error();
    return false;
  }
  live_ = std::move(*live);
  state_ = std::make_unique<runtimeState>();
  runtimeState& st = *state_;
  st.in.engine = &e_;
  st.in.doc = d_.get();
  st.in.gen = &e_.gen();
  st.in.ctx = ctx_;
  st.in.streaming = !ended_;
  st.in.page = d_->PageFor(actor);  // a stream has no request page
  st.in.screensBefore = d_->ActorScreens(actor);
  before_ = d_->Globals();
  return true;
}

base::Status Stream::ensureRuntime() {
  if (runtimeBuilt_) return base::Ok();
  runtimeState& st = *state_;
  auto skip = pinned_.Run([&](js::Realm& realm) -> base::Result<js::NameSet> {
    // The realm pointer is set only for the time spent inside Run and cleared again before
    // returning.
    st.in.rt = &realm;
    auto built = e_.buildRuntime(st, realm, before_);
    st.in.rt = nullptr;
    return built;
  });
  if (!skip) return base::Fail(skip.error());
  skip_ = std::move(*skip);
  runtimeBuilt_ = true;
  return base::Ok();
}

void Stream::run(std::string_view code) {
  if (!begin()) return;
  const std::optional<sketch> remembered = sketch_;
  // Taken after begin, which creates the state it measures.
  const mark before = markOf();
  base::Status stepped = live_->Step(
      [&](schema::Document& work) { return step(work, code, remembered); });
  if (stepped) {
    // The step has replaced the sketch with the real drawing, so there is nothing left to remove
    // next time.
    sketch_.reset();
    return;
  }
  runtimeState& st = *state_;
  if (st.in.held && st.in.streaming) {
    // The step is dropped and runs again at the final call: what it left in the run state
    // goes, and the generations it prepared are cancelled, so nothing is launched or logged
    // twice.
    held_ = true;
    restore(before);
    return;
  }
  failed_ = stepped.error();
}

// Works on st.tree and copies its root back to work only at the end, so a script error or a failed
// guard leaves work's root unchanged. Returns the ids touched by this step.
base::Result<std::vector<std::string>> Stream::step(schema::Document& work, std::string_view code,
                                                    const std::optional<sketch>& remembered) {
  runtimeState& st = *state_;
  st.tree = work;
  TRY(ensureRuntime());
  // Clears the id source on every way out, early returns included, so a later step cannot reuse
  // these ids.
  struct ClearReuse {
    runtimeState& st;
    ~ClearReuse() { st.in.reuseIDs = nullptr; }
  } clearReuse{st};
  if (remembered) {
    // The statement now running is the sketched call: it rebuilds the drawing with the ids
    // the sketch showed.
    removeNode(st.tree, remembered->frameID);
    st.in.reuseIDs = remembered->idSource();
  }
  const base::Error timedOut(
      fmt::format("execution timed out after {}", base::FormatDuration(e_.timeout_)));
  // The limit applies to each step, not to the whole stream. Both actions are needed: the cancel
  // reaches work waiting on the context, the interrupt stops script code that is looping.
  base::Timer timer = e_.clock_->AfterFunc(
      e_.timeout_, [handle = pinned_.Handle(), cancel = cancelRun_, timedOut] {
        cancel(timedOut);
        if (handle) handle->Interrupt();
      });
  const size_t touchedBefore = st.out.touched.size();
  // Recorded after the sketch is removed and before the script runs, so the guards compare with
  // the state the script started from.
  const std::vector<std::string> problemsBefore = st.tree.PageProblems();
  const linksBefore links = snapshotLinks(st.tree);
  base::Status ran = pinned_.Run([&](js::Realm& realm) -> base::Status {
    st.in.rt = &realm;
    auto evaluated = realm.Evaluate(code, {.filename = "snippet"});
    st.in.rt = nullptr;
    if (!evaluated) return base::Fail(evaluated.error());
    return base::Ok();
  });
  timer.Stop();
  if (!ran) {
    // An internal error takes precedence over the script error it surfaced as.
    if (st.book.internal) return base::Fail(*st.book.internal);
    return base::Fail(ran.error());
  }
  // A held call the script caught still holds: its statement has not really run.
  if (st.in.held && st.in.streaming) return base::Fail(std::string(kHeldMessage));
  TRY(pageGuard(problemsBefore, st.tree));
  TRY(linkGuard(st, links));
  work.Root = st.tree.Root;
  // If 3 were touched before and 5 are now, only the last 2 are returned.
  return std::vector<std::string>(st.out.touched.begin() + static_cast<std::ptrdiff_t>(touchedBefore),
                                  st.out.touched.end());
}

// Leaves state_ in place, as Finish still reads its logs and warnings after a failed commit.
void Stream::discard() {
  if (live_) {
    (void)live_->Rollback();
    live_.reset();
  }
  if (state_) {
    for (const auto& p : state_->out.prepared) e_.gen().Cancel(p);
    state_->out.prepared.clear();
  }
  // Frees the interpreter thread before any plain run needs one.
  pinned_.Release();
  cancelRun_(base::ErrCanceled);
}

RunResult Stream::plain(const base::Context& ctx, std::string_view input) {
  Request req;
  req.input = std::string(input);
  return e_.Run(ctx, *d_, req);
}

// Lists that only grow during a step are remembered by length, the rest by copy.
Stream::mark Stream::markOf() const {
  const runtimeState& st = *state_;
  return mark{st.out.touched.size(), st.out.logs.size(),     st.out.warnings.size(), st.out.images.size(),
              st.out.files.size(),   st.out.prepared.size(), st.out.cancels.size(),  st.out.names,
              st.book.linkWarned,    st.out.shown};
}

void Stream::restore(const mark& m) {
  runtimeState& st = *state_;
  // Cancelled before the resize below, which would drop the entries needed to do it.
  for (size_t i = m.prepared; i < st.out.prepared.size(); ++i) e_.gen().Cancel(st.out.prepared[i]);
  st.out.prepared.resize(m.prepared);
  st.out.touched.resize(m.touched);
  st.out.logs.resize(m.logs);
  st.out.warnings.resize(m.warnings);
  st.out.images.resize(m.images);
  st.out.files.resize(m.files);
  st.out.cancels.resize(m.cancels);
  st.out.names = m.names;
  st.book.linkWarned = m.linkWarned;
  st.out.shown = m.shown;
}

size_t Stream::completeEndOf(std::string_view src, size_t from) {
  auto end = pinned_.Run([&](js::Realm& realm) -> base::Result<size_t> {
    return completeEnd(src, from, [&realm](std::string_view code) { return parses(realm, code); });
  });
  // On an error nothing counts as complete, so Feed runs nothing and tries again with the next
  // text.
  return end ? *end : from;
}

}  // namespace vantle::execute
