// Pending generations: image generation runs long after the script that asked for it has
// committed. Meanwhile a placeholder URL stands in every fill where the picture will go; when
// the picture arrives it becomes an asset file and those fills point at it, in one undoable
// change. Every change of a record is announced as a "pending" event.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "doc/seams.h"
#include "json/value.h"

namespace vantle::doc {

// Ending a record that already ended: image generation ignores these.
inline const base::Error ErrNotPending{"generation is no longer pending"};

// One requested generation.
struct Pending {
  std::string ID;
  std::string Kind;    // "ai", "stock", "svg", ... chosen by image generation; not checked here
  std::string Prompt;
  std::string NodeID;  // the node that will receive the result, or an instance path
  std::string URL;     // placeholder while pending; the asset's URL once resolved; else empty
  std::string Status;  // "pending", then "resolved", "failed" or "cancelled"
  std::string Error;   // why it failed or was cancelled
  std::string Actor;   // whose script asked; later changes for it are made in its name
  json::Value Credit;  // attribution of the picture; null when none
  base::SysTime CreatedAt;

  // {"id", "kind", "prompt"?, "nodeId"?, "url", "status", "error"?, "actor"?, "credit"?,
  // "createdAt"}: members marked ? are left out when empty.
  json::Value ToJSON() const;
};

// The generations of one open document. Records stay in the table with their final status
// until the document is closed; none is stored in the document file.
//
// The table's lock is taken last (after the writer and state locks) and never held while a
// file is written, the tree is changed or an event is queued.
class PendingTable final : public PendingRecords {
 public:
  explicit PendingTable(base::Clock& clock = base::RealClock()) : clock_(clock) {}

  void DropOrphaned(json::Value root) override;
  void Attach(Document& doc) override { doc_ = &doc; }
  // True while some record is "pending".
  bool Generating() override;
  // How many records are "pending". Counted in place: the table keeps every record of the
  // session, and a Generate asks this on each call, so copying and sorting them all (as
  // Pendings does) would make each call slower than the last.
  size_t CountPending() const;

  // A new "pending" record with a fresh placeholder URL; queues "pending". Returns a copy.
  Pending StartPendingBy(std::string_view actor, std::string_view kind, std::string_view prompt,
                         std::string_view nodeID);
  // A copy of the record.
  std::optional<Pending> GetPending(std::string_view id) const;
  // The record's status; "" for an unknown id.
  std::string PendingStatus(std::string_view id) const;
  // Copies of every record, the oldest first.
  std::vector<Pending> Pendings() const;

  // Stores the picture as the asset "<id>.<ext>" and points every fill that holds the
  // placeholder at it (one mutation by the record's actor), then marks the record "resolved".
  // A record that ends meanwhile keeps its end: its picture stays out of the tree. Errors:
  // "unknown pending %s", "pending %s already %s", "invalid asset extension %q", the asset
  // write's and the mutation's errors (the record then ends "failed" with that text).
  base::Status ResolvePending(std::string_view id, std::string_view ext, std::string_view data);
  // Sets the attribution; an unknown id is ignored.
  void SetPendingCredit(std::string_view id, json::Value credit);
  // Marks the record "resolved" without touching the tree (the result was written by its own
  // mutation).
  base::Status MarkPendingResolved(std::string_view id);
  // For a result written by its own mutation: call inside that mutation, right before the tree
  // changes. Claims a "pending" record (an error wrapping ErrNotPending otherwise); until
  // FinishClaimed, a cancel or failure waits and then finds the claim's end. Every successful
  // claim must be finished.
  base::Status ClaimPending(std::string_view id);
  // Ends a claimed record: "resolved" when placed is ok, else "failed" with its error (its
  // placeholders removed).
  void FinishClaimed(std::string_view id, const base::Status& placed);
  // End the record "failed" with message, or "cancelled" with "cancelled", and remove its
  // placeholder fills (and the awaited node's "placeholder" flag) by one mutation whose own
  // failure is not reported. A record that ended already gives an error wrapping ErrNotPending.
  base::Status FailPending(std::string_view id, std::string_view message);
  base::Status CancelGeneration(std::string_view id);
  // Ends the record "failed" without touching the tree: the run that placed its placeholder
  // was reverted.
  base::Status CancelPending(std::string_view id, std::string_view message);

 private:
  struct Record {
    Pending p;
    uint64_t seq = 0;
    bool resolving = false;  // a resolve is putting the picture into the tree
  };
  struct Ended {
    Pending copy;
    std::string placeholder;
  };

  // Sets the end status of a pending record. Waits while a resolve is committing the record's
  // picture, then refuses as that resolve's end status. own: the resolve itself ends it.
  base::Result<Ended> markPendingEnded(std::string_view id, std::string_view status,
                                       std::string_view message, bool own = false);
  base::Status endPending(std::string_view id, std::string_view status, std::string_view message,
                          bool own = false);
  void announce(const Pending& p);

  base::Clock& clock_;
  Document* doc_ = nullptr;
  mutable std::mutex mu_;  // pendingMu: the table and every record's changing fields
  std::condition_variable resolved_;
  std::map<std::string, Record, std::less<>> records_;
  uint64_t nextSeq_ = 0;
};

// The factory the manager gives every document it loads.
PendingFactory PendingTables(base::Clock& clock = base::RealClock());

// The generations of an open document; null when it was made with records that track none (a
// peeked document, or a plain one of a test).
PendingTable* PendingsOf(Document& doc);


}  // namespace vantle::doc
