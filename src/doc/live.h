// Live edits: one actor changes an open document in many small steps that every subscriber
// watches as they happen, then keeps them all as one undo step (Commit) or throws them all
// away (Rollback). A streamed script run uses one while the script is still being written.
//
// From Begin until Commit or Rollback the live edit holds the document's writer lock, so no
// mutation, undo, redo or second live edit starts meanwhile; readers see every finished step
// and never a half-made one. The edit is begun and ended by calls that may come from
// different threads (the writer lock is a semaphore for that reason), but one caller drives
// it at a time: a Live has no lock of its own.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "doc/document.h"

namespace vantle::doc {

// Step or Commit of a live edit that was already committed or rolled back.
inline const base::Error ErrLiveEnded{"live edit already ended"};

class Live {
 public:
  // Waits for the writer lock, records the tree as it is now and names actor the document's
  // editor. Error: "snapshot document: ..." (the lock is then given back).
  static base::Result<std::unique_ptr<Live>> Begin(std::shared_ptr<Document> d,
                                                   std::string_view actor);

  // A live edit dropped while still open is rolled back, so the document never stays locked.
  ~Live();
  Live(const Live&) = delete;
  Live& operator=(const Live&) = delete;

  // fn changes a private deep copy of the current tree. A copy that differs becomes the tree at
  // once: the revision rises and one "changed" event carries the touched ids and the actor.
  // Nothing is written to the file and no undo step is made. fn's error comes back unchanged
  // and leaves the document and the edit as they were. Errors: ErrLiveEnded, "snapshot
  // document: ...".
  base::Status Step(const TracedFunc& fn);

  // Ends the edit and keeps its steps as one undo step (none when nothing changed, or the steps
  // came back to the starting tree), writing the file. Sends no event of its own. Errors:
  // ErrLiveEnded; "autosave: ..." (the starting tree is put back, no undo step); "record the
  // undo step: ...".
  base::Status Commit();

  // Ends the edit and puts back the tree it began with (one more revision and "changed" event
  // when a step had changed it). Ending an ended edit again does nothing. Error: "restore
  // snapshot: ...".
  base::Status Rollback();

  const std::string& Actor() const { return actor_; }

 private:
  Live(std::shared_ptr<Document> d, std::string actor, std::shared_ptr<const std::string> before);

  // Gives the document back: clears the editor and releases the writer lock (state lock held).
  void end();
  // Installs the tree the edit began with (state lock held).
  base::Status restoreLocked();

  const std::shared_ptr<Document> d_;
  const std::string actor_;
  // The compact form of the tree at Begin: what Commit's undo step gives back, the state of
  // Rollback.
  const std::shared_ptr<const std::string> before_;
  // Under the document's state lock.
  int steps_ = 0;
  bool ended_ = false;
};

}  // namespace vantle::doc
