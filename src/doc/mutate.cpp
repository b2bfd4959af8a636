// Mutations, revisions and undo: every change but a live edit is made on a private deep copy,
// kept only when it differs, recorded as one undo step (the bytes where the old tree differs
// from the new one), written and announced.
//
// A change of a large document spends its time copying, serialising, indexing and writing
// whole trees. The mutation overlaps what does not depend on each other: the new tree is
// indexed (and copied for the next mutation) while it is written. Superseded trees are freed
// by the delivery task.
#include <optional>
#include <utility>

#include "doc/actor_pages.h"
#include "doc/background.h"
#include "doc/document.h"
#include "doc/spare_copy.h"
#include "json/parse.h"

namespace vantle::doc {

namespace {

// Clears the document's editor on every way out of a mutation.
class EditorScope {
 public:
  EditorScope(std::function<void(std::string_view)> set, std::string_view actor)
      : set_(std::move(set)) {
    set_(actor);
  }
  ~EditorScope() { set_(""); }
  EditorScope(const EditorScope&) = delete;
  EditorScope& operator=(const EditorScope&) = delete;

 private:
  std::function<void(std::string_view)> set_;
};

}  // namespace

base::Status Document::Mutate(const MutateFunc& fn) { return MutateBy("", fn); }

base::Status Document::MutateBy(std::string_view actor, const MutateFunc& fn) {
  return MutateTraced(actor, [&fn](schema::Document& work) -> base::Result<std::vector<std::string>> {
    TRY(fn(work));
    return std::vector<std::string>{};
  });
}

base::Status Document::MutateTraced(std::string_view actor, const TracedFunc& fn) {
  WriterGuard writer(wmu_);
  EditorScope editor([this](std::string_view a) { setEditor(a); }, actor);

  // Everything is taken only now that this writer holds the lock, so a mutation that waited
  // builds on the previous writer's result. The tree cannot change until the lock is given
  // up: every road of change takes it.
  std::shared_ptr<const std::string> reference;
  schema::Document prev;
  std::shared_ptr<const docIndex> kept;
  schema::Document work;
  std::shared_ptr<const SerialOrigins> origins;  // of work's pieces, when work is the spare
  std::shared_ptr<const UntouchedPieces> prevPristine;  // of prev's pieces, when known
  {
    std::lock_guard lock(mu_);
    changeMemos_.clear();  // an earlier mutation's, if it was not kept
    auto raw = rootJSON();
    if (!raw) return base::Fail(base::Wrap("snapshot document", raw.error()));
    reference = *raw;
    prev = doc_;
    kept = index_;
    if (pristineOf_.SameAs(prev.Root)) prevPristine = pristine_;
    if (spare_.Root.IsObject() && sameMap(spareOf_, doc_.Root)) {
      work = std::move(spare_);
      origins = std::move(spareOrigins_);
    } else {
      auto copy = doc_.Clone();
      if (!copy) return base::Fail(base::Wrap("snapshot document", copy.error()));
      work = std::move(*copy);
    }
    dropSpareLocked();
  }

  // Readers go on while the function runs.
  auto touched = fn(work);
  if (!touched && base::Is(touched.error(), ErrUntouched)) {
    // Nothing to compare: the copy is still the tree it was made from, and serves as the next
    // mutation's copy, its pieces still traced to where they came from.
    keepSpare(std::move(work), prev, std::move(origins));
    return base::Ok();
  }
  if (!touched) {
    return base::Fail(touched.error());
  }

  // The pieces of the copy the function left as they were copied, found once for every reader
  // below.
  const std::shared_ptr<const UntouchedPieces> untouched =
      origins ? std::make_shared<const UntouchedPieces>(*origins) : nullptr;
  Compared cmp =
      sameRoot(*reference, work.Root, serialKept_.get(), untouched.get());
  if (cmp.same) {
    // The untouched copy is as good as a fresh one for the next mutation; its pieces still
    // come from where they came from (those read through changing handles are no longer
    // pristine).
    // A copy no earlier change traced (the first after loading) is traced to the tree now,
    // and the texts just written for it become the tree's own: the next run that changes
    // nothing, or little, then compares nothing it left alone.
    keepSpare(std::move(work), prev, std::move(origins), cmp.kept);
    return base::Ok();
  }

  // Only reads of the new tree from here on, so they can run side by side: the change is
  // described, and the copy the next mutation will change is made, while the file is written.
  Background<ChangeSummary> summary([&] {
    std::shared_ptr<const docIndex> before =
        kept && sameMap(kept->root, prev.Root) ? kept : indexDoc(prev);
    return summarize(*before, indexDoc(work, before.get(), untouched.get()), *touched);
  });
  // The superseded tree is no one else's once this change is kept: the copy takes over its
  // unchanged layers. It is used only then; a change taken back drops it.
  std::shared_ptr<const SerialOrigins> nextOrigins;
  Background<base::Result<schema::Document>> nextSpare([&] {
    auto copy = copyReusing(work, prev, untouched.get());
    if (copy) nextOrigins = TraceOrigins(copy->Root, work.Root, prevPristine.get());
    return copy;
  });
  // The undo step: the old tree's bytes where they differ from the new tree's. A copy that
  // cannot be serialised (its save fails below) is undone to the whole old tree.
  base::Result<Snapshot> packed =
      cmp.bytes ? stepBetween(*cmp.bytes, *reference) : wholeStep(*reference);
  if (!packed) return base::Fail(packed.error());
  Snapshot step = std::move(*packed);

  std::lock_guard lock(mu_);
  if (closed_) return base::Fail(ErrClosed);

  CachedJSON prevRaw = raw_;
  std::deque<Snapshot> prevRedo = std::move(redoStack_);
  redoStack_.clear();

  doc_ = work;
  // The values of the tree before go with its undo step; the function's own become the tree's.
  if (memos_.root.SameAs(prev.Root)) step.memos = std::move(memos_.values);
  memos_ = TreeMemos{work.Root, std::exchange(changeMemos_, {})};
  // A copy that cannot be serialised leaves the cache empty; the save below then reports why.
  raw_ = cmp.bytes ? CachedJSON{work.Root, cmp.bytes} : CachedJSON{};
  ++revision_;
  std::optional<Snapshot> dropped = pushUndo(std::move(step));

  if (autosave_) {
    if (auto st = saveLocked(cmp.fileParts); !st) {
      doc_ = prev;
      raw_ = std::move(prevRaw);
      redoStack_ = std::move(prevRedo);
      memos_ = TreeMemos{prev.Root, std::move(undoStack_.back().memos)};
      undoStack_.pop_back();
      if (dropped) undoStack_.push_front(std::move(*dropped));
      --revision_;
      return base::Fail(base::Wrap("autosave", st.error()));
    }
  }
  // The summary and the next copy read prev and kept: they are done before those go.
  ChangeSummary described = std::move(summary.Get());
  if (auto& copy = nextSpare.Get()) {
    spare_ = std::move(*copy);
    spareOf_ = work.Root;
    spareOrigins_ = std::move(nextOrigins);
  }
  // The event goes out before the old tree is handed over for freeing: the delivery task sends
  // what is queued before it frees anything, so subscribers do not wait for the frees.
  std::shared_ptr<const docIndex> prevIndex = std::move(index_);
  queueChanged(std::move(described), actor);
  if (cmp.kept) reclaim(std::exchange(serialKept_, std::move(cmp.kept)));
  // The origins may hold the last handles to layers the change dropped.
  if (origins) reclaim(std::move(origins));
  // What the copy after the next change need not mark again; none when no copy was traced.
  std::shared_ptr<const UntouchedPieces> wasPristine = std::exchange(pristine_, untouched);
  pristineOf_ = untouched ? work.Root : json::Value();
  if (wasPristine) reclaim(std::move(wasPristine));
  reclaim(std::make_shared<schema::Document>(std::move(prev)),
          std::make_shared<CachedJSON>(std::move(prevRaw)), std::move(kept), std::move(prevIndex));
  return base::Ok();
}

void Document::keepSpare(schema::Document work, const schema::Document& prev,
                         std::shared_ptr<const SerialOrigins> origins,
                         const std::shared_ptr<const SerialCache>& texts) {
  std::lock_guard lock(mu_);
  if (!closed_ && spare_.Root.IsNull() && doc_.Root.SameAs(prev.Root)) {
    if (!origins && texts) {
      origins = TraceOrigins(work.Root, doc_.Root);
      reclaim(std::exchange(serialKept_, texts->MovedTo(*origins)));
    }
    spare_ = std::move(work);
    spareOf_ = doc_.Root;
    spareOrigins_ = std::move(origins);
  }
  if (origins) reclaim(std::move(origins));
}

void Document::dropSpareLocked() {
  if (!spare_.Root.IsNull()) reclaim(std::make_shared<schema::Document>(std::move(spare_)));
  if (spareOrigins_) reclaim(std::move(spareOrigins_));
  spare_ = {};
  spareOf_ = {};
  spareOrigins_ = nullptr;
}

std::optional<Snapshot> Document::pushUndo(Snapshot s) {
  undoStack_.push_back(std::move(s));
  if (undoStack_.size() <= maxUndo) return std::nullopt;
  Snapshot oldest = std::move(undoStack_.front());
  undoStack_.pop_front();
  return oldest;
}

std::shared_ptr<const docIndex> Document::indexFor(const schema::Document& tree) const {
  if (index_ && sameMap(index_->root, tree.Root)) return index_;
  return indexDoc(tree);
}

void Document::withFrames(json::Value& data, const docIndex& before, const docIndex& after) {
  putFrames(data, changedFrames(before, after));
}

void Document::putFrames(json::Value& data, Frames frames) {
  if (frames.all) {
    data.Set("all", true);
    return;
  }
  std::vector<json::Value> ids;
  ids.reserve(frames.frames.size());
  for (std::string& id : frames.frames) ids.emplace_back(std::move(id));
  data.Set("frames", json::Value::Array(std::move(ids)));
}

Document::ChangeSummary Document::summarize(const docIndex& before,
                                            std::shared_ptr<const docIndex> after,
                                            const std::vector<std::string>& touched) {
  ChangeSummary s;
  s.frames = changedFrames(before, *after);
  s.changes = orderChanges(diffIndex(before, *after), touched, *after);
  s.after = std::move(after);
  return s;
}

void Document::queueChanged(ChangeSummary s, std::string_view actor) {
  index_ = std::move(s.after);  // the "before" of the next change
  json::Value data = json::Value::Object();
  data.Set("revision", static_cast<double>(revision_));
  putFrames(data, std::move(s.frames));
  if (!s.changes.empty()) {
    std::vector<json::Value> list;
    list.reserve(s.changes.size());
    for (const Change& c : s.changes) list.push_back(c.ToJSON());
    data.Set("changes", json::Value::Array(std::move(list)));
  }
  if (!actor.empty()) data.Set("actor", actor);
  Notify(Event{"changed", std::move(data)});
}

void Document::broadcastChange(const schema::Document& prev, const schema::Document& next,
                               const std::vector<std::string>& touched, std::string_view actor) {
  queueChanged(summarize(*indexFor(prev), indexDoc(next), touched), actor);
}

base::Status Document::Undo() {
  WriterGuard writer(wmu_);
  std::lock_guard lock(mu_);
  // A closed document keeps its tree: an undo there could never be written.
  if (closed_) return base::Fail(ErrClosed);
  if (undoStack_.empty()) return base::Fail("nothing to undo");
  return restoreLocked(undoStack_, redoStack_, "undone");
}

base::Status Document::Redo() {
  WriterGuard writer(wmu_);
  std::lock_guard lock(mu_);
  if (closed_) return base::Fail(ErrClosed);
  if (redoStack_.empty()) return base::Fail("nothing to redo");
  return restoreLocked(redoStack_, undoStack_, "redone");
}

base::Status Document::restoreLocked(std::deque<Snapshot>& from, std::deque<Snapshot>& to,
                                     std::string_view how) {
  auto current = rootJSON();
  if (!current) return base::Fail(current.error());
  // The snapshot leaves its stack whatever follows: one that cannot be read never will be,
  // and neither can the older ones that follow the tree it would have given back, up to one
  // that holds its whole tree.
  Snapshot snap = std::move(from.back());
  from.pop_back();
  auto back = stepBack(snap, **current);
  if (!back) {
    while (!from.empty() && from.back().follows != Snapshot::kWhole) from.pop_back();
    return base::Fail(back.error());
  }
  std::string bytes = std::move(*back);
  // The step back to the tree replaced here, for the other stack.
  base::Result<Snapshot> stepped = stepBetween(bytes, **current);
  if (!stepped) {
    from.push_back(std::move(snap));
    return base::Fail(stepped.error());
  }
  Snapshot keep = std::move(*stepped);

  auto parsed = json::Parse(bytes);
  if (!parsed) return base::Fail(base::Wrap("restore snapshot", parsed.error()));
  if (!parsed->IsObject()) {
    return base::Fail(base::Wrap("restore snapshot", base::Error("snapshot is not a JSON object")));
  }

  schema::Document restored(std::move(*parsed));
  // The file form is made in pieces, with the texts of the layers the tree shares with the one
  // last written, while the change is described; the pieces then serve the next mutation,
  // whose working copy is made of this tree.
  Background<base::Result<CompactText>> forms(
      [&restored, earlier = serialKept_] { return SerialForms(restored.Root, true, earlier.get()); });
  std::vector<std::string> pages = changedPages(doc_.Root, restored.Root);
  std::shared_ptr<const docIndex> before = indexFor(doc_);
  std::shared_ptr<const docIndex> after = indexDoc(restored);
  json::Value data = json::Value::Object();
  withFrames(data, *before, *after);

  // What the step replaces, kept until the file is written: a step that cannot be written is
  // taken back whole, so that its answer and the document agree.
  if (memos_.root.SameAs(doc_.Root)) keep.memos = std::move(memos_.values);
  schema::Document replacedTree = std::move(doc_);
  CachedJSON replacedRaw = std::move(raw_);
  std::shared_ptr<const docIndex> replacedIndex = std::move(index_);
  dropSpareLocked();
  doc_ = restored;
  memos_ = TreeMemos{restored.Root, std::move(snap.memos)};
  index_ = after;
  raw_ = CachedJSON{restored.Root, std::make_shared<const std::string>(std::move(bytes))};
  to.push_back(std::move(keep));
  ++revision_;

  // The copy the next mutation will change is made while the file is written, as after a
  // mutation.
  std::shared_ptr<const SerialOrigins> nextOrigins;
  Background<base::Result<schema::Document>> nextSpare([&restored, &nextOrigins] {
    auto copy = restored.Clone();
    if (copy) nextOrigins = TraceOrigins(copy->Root, restored.Root);
    return copy;
  });
  base::Result<CompactText>& made = forms.Get();
  base::Status saved = !autosave_ ? base::Ok()
                       : made    ? saveLocked(made->fileParts)
                                 : saveLocked();
  base::Result<schema::Document>& copy = nextSpare.Get();
  if (!saved) {
    --revision_;
    Snapshot back = std::move(to.back());
    to.pop_back();
    snap.memos = std::move(memos_.values);
    from.push_back(std::move(snap));
    doc_ = std::move(replacedTree);
    raw_ = std::move(replacedRaw);
    index_ = std::move(replacedIndex);
    memos_ = TreeMemos{doc_.Root, std::move(back.memos)};
    if (copy) reclaim(std::make_shared<schema::Document>(std::move(*copy)));
    if (nextOrigins) reclaim(std::move(nextOrigins));
    reclaim(std::make_shared<schema::Document>(std::move(restored)), std::move(after));
    return base::Fail(base::Wrap("autosave", saved.error()));
  }
  if (made) reclaim(std::exchange(serialKept_, std::move(made->kept)));
  if (copy) {
    spare_ = std::move(*copy);
    spareOf_ = restored.Root;
    spareOrigins_ = std::move(nextOrigins);
  }

  data.Set("revision", static_cast<double>(revision_));
  data.Set(how, true);
  if (!pages.empty()) {
    std::vector<json::Value> ids(pages.begin(), pages.end());
    data.Set("pages", json::Value::Array(std::move(ids)));
  }
  Notify(Event{"changed", std::move(data)});
  // Freed only once the event is queued (see Mutate).
  reclaim(std::make_shared<schema::Document>(std::move(replacedTree)),
          std::make_shared<CachedJSON>(std::move(replacedRaw)), std::move(replacedIndex),
          std::move(before));
  return base::Ok();
}

}  // namespace vantle::doc
