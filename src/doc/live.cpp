#include "doc/live.h"

#include <utility>

#include "doc/change_index.h"
#include "json/parse.h"

namespace vantle::doc {

base::Result<std::unique_ptr<Live>> Document::BeginLive(std::string_view actor) {
  return Live::Begin(shared_from_this(), actor);
}

Live::Live(std::shared_ptr<Document> d, std::string actor, std::shared_ptr<const std::string> before)
    : d_(std::move(d)), actor_(std::move(actor)), before_(std::move(before)) {}

base::Result<std::unique_ptr<Live>> Live::Begin(std::shared_ptr<Document> d,
                                                std::string_view actor) {
  Document& doc = *d;
  doc.wmu_.Lock();
  std::lock_guard lock(doc.mu_);
  auto raw = doc.rootJSON();
  if (!raw) {
    doc.wmu_.Unlock();
    return base::Fail(base::Wrap("snapshot document", raw.error()));
  }
  doc.editor_ = actor;
  return std::unique_ptr<Live>(new Live(std::move(d), std::string(actor), *raw));
}

Live::~Live() { (void)Rollback(); }

base::Status Live::Step(const TracedFunc& fn) {
  Document& d = *d_;
  std::shared_ptr<const std::string> reference;
  schema::Document work;
  {
    std::lock_guard lock(d.mu_);
    if (ended_) return base::Fail(ErrLiveEnded);
    auto raw = d.rootJSON();
    if (!raw) return base::Fail(base::Wrap("snapshot document", raw.error()));
    reference = *raw;
    // The last mutation may have left a copy of this very tree ready.
    if (d.spare_.Root.IsObject() && sameMap(d.spareOf_, d.doc_.Root)) {
      work = std::move(d.spare_);
    } else {
      auto copy = d.doc_.Clone();
      if (!copy) return base::Fail(base::Wrap("snapshot document", copy.error()));
      work = std::move(*copy);
    }
    d.dropSpareLocked();
  }

  // Readers go on while the step runs; other writers wait for the end of the whole edit.
  auto touched = fn(work);
  if (!touched) return base::Fail(touched.error());

  const Document::Compared cmp = Document::sameRoot(*reference, work.Root);
  if (cmp.same) return base::Ok();

  std::lock_guard lock(d.mu_);
  // Rolled back (say, by a time-out) while the step ran: the step is dropped.
  if (ended_) return base::Fail(ErrLiveEnded);
  schema::Document prev = d.doc_;
  d.reclaim(std::make_shared<CachedJSON>(std::move(d.raw_)));
  d.doc_ = work;
  // A copy that cannot be serialised leaves the cache empty; the commit's save reports why.
  d.raw_ = cmp.bytes ? CachedJSON{work.Root, cmp.bytes} : CachedJSON{};
  ++d.revision_;
  ++steps_;
  d.broadcastChange(prev, work, *touched, actor_);
  d.reclaim(std::make_shared<schema::Document>(std::move(prev)));
  return base::Ok();
}

base::Status Live::Commit() {
  Document& d = *d_;
  std::lock_guard lock(d.mu_);
  if (ended_) return base::Fail(ErrLiveEnded);
  // A writer waiting for the edit gets the writer lock now and then waits for the state lock,
  // so it builds on whatever this commit leaves.
  end();
  if (steps_ == 0) return base::Ok();

  if (d.autosave_) {
    if (auto st = d.saveLocked(); !st) {
      if (auto rs = restoreLocked(); !rs) {
        return base::Fail(base::Errorw(st.error(), "autosave: {} (and restoring failed: {})",
                                       st.error().Text(), rs.error().Text()));
      }
      return base::Fail(base::Wrap("autosave", st.error()));
    }
  }

  // Steps that came back to where the edit began leave nothing to undo.
  auto now = d.rootJSON();
  if (now && **now == *before_) return base::Ok();

  auto step = now ? stepBetween(**now, *before_) : wholeStep(*before_);
  if (!step) return base::Fail(base::Wrap("record the undo step", step.error()));
  d.pushUndo(std::move(*step));  // the oldest step goes when the stack is full
  d.redoStack_.clear();
  return base::Ok();
}

base::Status Live::Rollback() {
  Document& d = *d_;
  std::lock_guard lock(d.mu_);
  if (ended_) return base::Ok();
  end();
  if (steps_ == 0) return base::Ok();
  TRY(restoreLocked());
  // The tree is back where it was; a failed write only leaves the document dirty.
  if (d.autosave_) (void)d.saveLocked();
  return base::Ok();
}

void Live::end() {
  if (ended_) return;
  ended_ = true;
  d_->editor_.clear();
  d_->wmu_.Unlock();
}

base::Status Live::restoreLocked() {
  Document& d = *d_;
  auto parsed = json::Parse(*before_);
  if (!parsed) return base::Fail(base::Wrap("restore snapshot", parsed.error()));
  if (!parsed->IsObject()) {
    return base::Fail(base::Wrap("restore snapshot", base::Error("snapshot is not a JSON object")));
  }
  schema::Document restored(std::move(*parsed));
  schema::Document prev = d.doc_;
  d.dropSpareLocked();
  d.reclaim(std::make_shared<CachedJSON>(std::move(d.raw_)));
  d.doc_ = restored;
  d.raw_ = CachedJSON{restored.Root, before_};
  ++d.revision_;
  d.broadcastChange(prev, restored, {}, actor_);
  d.reclaim(std::make_shared<schema::Document>(std::move(prev)));
  return base::Ok();
}

}  // namespace vantle::doc
