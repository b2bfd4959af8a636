/*
 * Keeps the records of picture generations in a map guarded by mu_ and takes each one from
 * "pending" to a final status, along with the fills in the document tree that wait for it. A
 * resolve writes the asset file first, then claims the record inside a document mutation by
 * setting resolving, rewrites the fills, and sets the final status once the mutation has
 * succeeded. Other calls that would end the record wait on resolved_ until that flag clears, then
 * go by the status they find. Status changes are made under mu_, copied out and announced after
 * the lock is released. Records are not erased here, so references into the map stay valid across
 * waits.
 */
#include "doc/pending.h"

#include <algorithm>
#include <utility>

#include "base/gofmt.h"
#include "doc/document.h"
#include "schema/document.h"
#include "schema/fills.h"
#include "schema/id.h"

namespace vantle::doc {

namespace {

constexpr std::string_view kPending = "pending";

base::Error unknown(std::string_view id) { return base::Errorf("unknown pending {}", id); }

// ErrNotPending goes in twice: first as the error to wrap, so that base::Is finds it, then as part
// of the text. A resolved record k1 gives "pending k1: generation is no longer pending
// (resolved)".
base::Error notPending(std::string_view id, std::string_view status) {
  return base::Errorw(ErrNotPending, "pending {}: {} ({})", id, ErrNotPending, status);
}

}  // namespace

json::Value Pending::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("id", ID);
  v.Set("kind", Kind);
  if (!Prompt.empty()) v.Set("prompt", Prompt);
  if (!NodeID.empty()) v.Set("nodeId", NodeID);
  v.Set("url", URL);
  v.Set("status", Status);
  if (!Error.empty()) v.Set("error", Error);
  if (!Actor.empty()) v.Set("actor", Actor);
  if (!Credit.IsNull()) v.Set("credit", Credit);
  v.Set("createdAt", base::FormatRFC3339Nano(CreatedAt, base::LocalOffset(CreatedAt)));
  return v;
}

// The lambda holds a reference to the clock, so the clock must outlive the factory and every table
// made by it.
PendingFactory PendingTables(base::Clock& clock) {
  return [&clock] { return std::make_unique<PendingTable>(clock); };
}

PendingTable* PendingsOf(Document& doc) { return dynamic_cast<PendingTable*>(&doc.Pendings()); }

void removeFill(json::Value root, std::string_view url) {
  (void)schema::Document(std::move(root)).Visit([&](json::Value node, json::Value, int, int) {
    schema::DropFillURL(node, url);
    // The objects an override puts in place of the component's children carry fills too.
    const json::Value overrides = node.Get("descendants");
    // The values handed out here share the tree's data, so dropping a fill through kid changes the
    // tree itself.
    for (const json::Member& m : overrides.Members()) {
      const json::Value kids = m.second.Get("children");
      for (const json::Value& kid : kids.Items()) {
        if (kid.IsObject()) schema::DropFillURL(kid, url);
      }
    }
    return base::Ok();
  });
}

void PendingTable::DropOrphaned(json::Value root) { dropOrphanedPending(std::move(root)); }

bool PendingTable::Generating() {
  std::lock_guard lock(mu_);
  return std::ranges::any_of(records_, [](const auto& e) { return e.second.p.Status == kPending; });
}

size_t PendingTable::CountPending() const {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(
      std::ranges::count_if(records_, [](const auto& e) { return e.second.p.Status == kPending; }));
}

// Call this without mu_ held, passing a copy taken under it, because the document's locks come
// before the table's. Until Attach has run there is no document and nothing is sent.
void PendingTable::announce(const Pending& p) {
  if (doc_) doc_->Notify(Event{"pending", json::Value::Object({{"pending", p.ToJSON()}})});
}

Pending PendingTable::StartPendingBy(std::string_view actor, std::string_view kind,
                                     std::string_view prompt, std::string_view nodeID) {
  Pending copy;
  {
    std::lock_guard lock(mu_);
    Record r;
    // The id and the placeholder URL come from two separate NewID calls, so neither can be derived
    // from the other.
    r.p = Pending{.ID = schema::NewID(),
                  .Kind = std::string(kind),
                  .Prompt = std::string(prompt),
                  .NodeID = std::string(nodeID),
                  .URL = std::string(schema::PendingURLPrefix) + schema::NewID(),
                  .Status = std::string(kPending),
                  .Error = "",
                  .Actor = std::string(actor),
                  .Credit = json::Value(),
                  .CreatedAt = clock_.Now()};
    // Breaks ties in Pendings when two records carry the same CreatedAt.
    r.seq = nextSeq_++;
    // Taken before r is moved into the map, and announced once the lock is gone.
    copy = r.p;
    records_.insert_or_assign(r.p.ID, std::move(r));
  }
  announce(copy);
  return copy;
}

std::optional<Pending> PendingTable::GetPending(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = records_.find(id);
  if (it == records_.end()) return std::nullopt;
  return it->second.p;
}

std::string PendingTable::PendingStatus(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = records_.find(id);
  return it == records_.end() ? std::string() : it->second.p.Status;
}

std::vector<Pending> PendingTable::Pendings() const {
  // Sorting pointers avoids moving whole records around. They point into the map, so the lock is
  // held until the last record has been copied.
  std::vector<const Record*> order;
  std::vector<Pending> out;
  std::lock_guard lock(mu_);
  for (const auto& [id, r] : records_) order.push_back(&r);
  std::ranges::sort(order, [](const Record* a, const Record* b) {
    return a->p.CreatedAt != b->p.CreatedAt ? a->p.CreatedAt < b->p.CreatedAt : a->seq < b->seq;
  });
  out.reserve(order.size());
  for (const Record* r : order) out.push_back(r->p);
  return out;
}

void PendingTable::SetPendingCredit(std::string_view id, json::Value credit) {
  std::lock_guard lock(mu_);
  // No event is queued for a credit; it shows up in the next event of this record, if one follows.
  if (auto it = records_.find(id); it != records_.end()) it->second.p.Credit = std::move(credit);
}

base::Status PendingTable::MarkPendingResolved(std::string_view id) {
  Pending copy;
  {
    std::unique_lock lock(mu_);
    auto it = records_.find(id);
    if (it == records_.end()) return base::Fail(unknown(id));
    // The wait releases mu_, but the iterator stays valid because map nodes do not move. If the
    // other resolve succeeded, the check below now refuses this call.
    resolved_.wait(lock, [&] { return !it->second.resolving; });
    Pending& p = it->second.p;
    if (p.Status != kPending) return base::Fail(notPending(id, p.Status));
    p.Status = "resolved";
    copy = p;
  }
  announce(copy);
  return base::Ok();
}

base::Status PendingTable::ClaimPending(std::string_view id) {
  std::unique_lock lock(mu_);
  auto it = records_.find(id);
  if (it == records_.end()) return base::Fail(unknown(id));
  Record& r = it->second;
  resolved_.wait(lock, [&] { return !r.resolving; });
  if (r.p.Status != kPending) return base::Fail(notPending(id, r.p.Status));
  // The status stays "pending" during the claim, so Generating and CountPending still include the
  // record. Only FinishClaimed clears the flag for this caller.
  r.resolving = true;
  return base::Ok();
}

void PendingTable::FinishClaimed(std::string_view id, const base::Status& placed) {
  // A failed placing goes through endPending with own set; without it the call would wait for the
  // very claim it is meant to end.
  if (!placed) {
    (void)endPending(id, "failed", placed.error().Text(), /*own=*/true);
    return;
  }
  Pending copy;
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(id);
    if (it == records_.end()) return;
    Record& r = it->second;
    // The status and the flag change under one lock, so a woken waiter cannot see the claim gone
    // while the record is still "pending".
    r.p.Status = "resolved";
    r.resolving = false;
    copy = r.p;
  }
  resolved_.notify_all();
  announce(copy);
}

base::Result<PendingTable::Ended> PendingTable::markPendingEnded(std::string_view id,
                                                                 std::string_view status,
                                                                 std::string_view message,
                                                                 bool own) {
  std::unique_lock lock(mu_);
  auto it = records_.find(id);
  if (it == records_.end()) return base::Fail(unknown(id));
  Record& r = it->second;
  // A resolve that is committing the picture decides the record's end; this caller then sees
  // that end. The resolve ends it in this very call or soon after, without any other lock.
  if (!own) resolved_.wait(lock, [&] { return !r.resolving; });
  if (r.p.Status != kPending) return base::Fail(notPending(id, r.p.Status));
  Ended e;
  // Saved before the URL is cleared below, since endPending needs it to find the fills to remove.
  e.placeholder = r.p.URL;
  r.p.Status = status;
  r.p.Error = message;
  r.p.URL.clear();
  // Can be true only for the owner of the claim; any other caller has waited until the flag was
  // false.
  if (r.resolving) {
    r.resolving = false;
    resolved_.notify_all();
  }
  e.copy = r.p;
  return e;
}

base::Status PendingTable::endPending(std::string_view id, std::string_view status,
                                      std::string_view message, bool own) {
  // The record ends before the tree is touched. A resolve that reaches its mutation after this
  // point sees the new status and keeps its picture out.
  const Ended e = TRY(markPendingEnded(id, status, message, own));
  if (doc_) {
    const std::string nodeID = e.copy.NodeID;
    // The record has ended whatever happens here: a closed document keeps its placeholder
    // until the next load drops it.
    (void)doc_->MutateBy(e.copy.Actor, [&](schema::Document& work) -> base::Status {
      removeFill(work.Root, e.placeholder);
      if (!nodeID.empty()) {
        // The awaited node may have been deleted since the generation began; then there is no flag
        // to clear.
        if (schema::Found f = work.Find(nodeID); f.ok) f.node.Erase("placeholder");
      }
      return base::Ok();
    });
  }
  announce(e.copy);
  return base::Ok();
}

base::Status PendingTable::FailPending(std::string_view id, std::string_view message) {
  return endPending(id, "failed", message);
}

base::Status PendingTable::CancelGeneration(std::string_view id) {
  return endPending(id, "cancelled", "cancelled");
}

base::Status PendingTable::CancelPending(std::string_view id, std::string_view message) {
  // Uses markPendingEnded directly rather than endPending, which would also start a mutation.
  const Ended e = TRY(markPendingEnded(id, "failed", message));
  announce(e.copy);
  return base::Ok();
}

base::Status PendingTable::ResolvePending(std::string_view id, std::string_view ext,
                                          std::string_view data) {
  std::string placeholder;
  std::string actor;
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(id);
    if (it == records_.end()) return base::Fail(unknown(id));
    const Pending& p = it->second.p;
    // An early check that spares writing a file for an ended record. It decides nothing for good,
    // because the lock is released before the asset is written; the check is repeated inside the
    // mutation.
    if (p.Status != kPending) return base::Failf("pending {} already {}", id, p.Status);
    placeholder = p.URL;
    actor = p.Actor;
  }
  // Passed to endPending as own. If the commit fails after the callback has claimed the record,
  // resolving is still set, and a call without own would wait for itself forever.
  bool claimed = false;  // this resolve is committing the picture
  auto failWith = [&](const base::Error& err) {
    (void)endPending(id, "failed", err.Text(), claimed);
    return base::Fail(err);
  };
  // The extension comes from whoever produced the picture; it becomes part of a file name.
  if (!validAssetExt(ext)) return failWith(base::Errorf("invalid asset extension {}", base::Quote(ext)));
  if (!doc_) return failWith(base::Error("pending generation has no document"));
  auto asset = doc_->WriteAsset(std::string(id) + "." + std::string(ext), data);
  if (!asset) return failWith(asset.error());

  // Whether the record is still pending is decided with the writer lock held, right before the
  // tree changes: a cancel that came first keeps the picture out, and one that comes later
  // waits for this resolve and finds the record resolved.
  bool ended = false;
  auto rewritten = doc_->MutateBy(actor, [&](schema::Document& work) -> base::Status {
    {
      std::unique_lock lock(mu_);
      Record& r = records_.find(id)->second;
      // Another resolve of the same record between its commit and its end needs only this
      // lock to finish.
      resolved_.wait(lock, [&] { return !r.resolving; });
      if (r.p.Status != kPending) {
        // Tells a refusal because the record has ended from a failed commit; only the latter may
        // still mark the record "failed".
        ended = true;
        return base::Failf("pending {} already {}", id, r.p.Status);
      }
      // Set under the same lock as the status check, so no cancel can slip in between the check
      // and the claim.
      r.resolving = claimed = true;
    }
    schema::RewriteFillURLs(work.Root, placeholder, asset->URL);
    return base::Ok();
  });
  if (!rewritten) {
    // The record already has its end and its event, so the error is returned without ending it
    // again.
    if (ended) return base::Fail(rewritten.error());
    return failWith(rewritten.error());
  }

  Pending copy;
  {
    std::lock_guard lock(mu_);
    Record& r = records_.find(id)->second;
    // Runs after the mutation, so subscribers get the tree change before the event saying
    // "resolved".
    r.p.Status = "resolved";
    r.p.URL = asset->URL;
    r.resolving = false;
    copy = r.p;
  }
  resolved_.notify_all();
  announce(copy);
  return base::Ok();
}

}  // namespace vantle::doc
