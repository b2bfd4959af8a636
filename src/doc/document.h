// An open document: one design document loaded by the manager, with its current tree, its
// revision, its undo and redo history, its event bus and its writer.
//
// The tree is never edited in place: every change is made on a deep copy, which replaces the
// tree when it differs from it. Readers therefore always see a whole tree, before or after a
// change. Locks, in the order they are taken: the writer lock (one writer for a whole
// mutation, undo, redo, live edit or rename), the state lock (every field below but the event
// queue), then the event-queue lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/work_pool.h"
#include "doc/assets.h"
#include "doc/change_index.h"
#include "doc/events.h"
#include "doc/seams.h"
#include "doc/serial.h"
#include "doc/snapshot.h"
#include "doc/writer_lock.h"
#include "fsx/ops.h"
#include "json/value.h"
#include "schema/document.h"

namespace vantle::doc {

// Saves and mutations of a closed document are refused with this.
inline const base::Error ErrClosed{"document is closed"};
// Returned by a mutation's function that knows it left the working copy exactly as it got it:
// the mutation then succeeds as one that changed nothing, without comparing the whole tree.
inline const base::Error ErrUntouched{"working copy untouched"};

// The most undo steps a document keeps; the oldest goes first.
inline constexpr size_t maxUndo = 100;

// The largest document file that is read. Real documents are a few megabytes; a canvas full of
// imported artwork reaches tens, and one of 100 MiB must still open. 512 MiB is five times that
// and equals the most one entry of an imported Figma archive may unpack to, the largest single
// piece of data the daemon takes in whole. Parsed, a file this size already takes gigabytes of
// memory, so anything larger is refused before it is read.
inline constexpr size_t MaxDocumentBytes = size_t{512} << 20;

// The contents of a document file a user or another program named, read only when it is a
// regular file of at most MaxDocumentBytes (a named pipe, a device, a folder or a file of
// /proc is refused without blocking and without reading). Errors are those of
// fsx::ReadRegularFile: "open <path>: ...", "read <path>: ...", "not a regular file (named
// pipe)", "file is larger than 512 MiB".
base::Result<std::string> ReadDocumentFile(const std::string& path, const fsx::Ops& ops);

// The summary of an open document.
struct DocInfo {
  std::string ID;
  std::string Path;
  std::string Name;  // the file name without folder and document extension
  int64_t Revision = 0;
  bool Dirty = false;  // changed since the file was last written

  json::Value ToJSON() const;  // {"id", "path", "name", "revision", "dirty"}
};

// What the document file looked like when it was last read or written.
struct fileSig {
  bool set = false;
  int64_t size = 0;
  int64_t mod = 0;  // modification time, nanoseconds since the epoch
  friend bool operator==(const fileSig&, const fileSig&) = default;
};

// A change: works on the working copy and returns the ids of the nodes it worked on, in the
// order it worked on them (they order the event's list of changes).
using TracedFunc = std::function<base::Result<std::vector<std::string>>(schema::Document& work)>;
using MutateFunc = std::function<base::Status(schema::Document& work)>;

class Live;

class Document : public std::enable_shared_from_this<Document> {
 public:
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The document id; fixed while open.
  const std::string& ID() const { return id_; }
  // The absolute path of the document file (a rename changes it).
  std::string Path() const;

  DocInfo Info() const;
  // The current tree in the file form. Error: "serialize document: <cause>".
  base::Result<std::string> Content() const;
  // A deep copy of the current tree, owned by the caller.
  base::Result<schema::Document> Tree() const;
  int64_t Revision() const;

  // Writes the file now, then queues "saved". When another program changed the file since the
  // manager last read or wrote it, the other program's version is first kept as an external
  // copy in the backup folder (and "external" queued); when that copy cannot be made, nothing
  // is written and the error is returned.
  base::Status Save();
  // Autosave: write the file after every accepted change. On from loading on.
  void SetAutosave(bool on);

  // Script globals kept between runs, never written to disk. Globals gives a new object with
  // the same (shared) members; SetGlobals takes the given object over.
  json::Value Globals() const;
  void SetGlobals(json::Value globals);

  // The current tree itself, not a copy. Only for reading, and only inside a mutation's
  // function, where it cannot change: the working copy is apart from it, and no other writer
  // runs until the function returns. Whatever reads it must be done by then.
  schema::Document SharedTree() const;

  // Values worked out from the current tree, kept until the tree is replaced: checks that need
  // the tree as it was before every change then cost once per tree, not once per change. Call
  // both inside a mutation's function, where the tree is the one the working copy was made of;
  // Memo gives null when nothing is kept under key for the current tree.
  std::shared_ptr<const void> Memo(std::string_view key) const;
  void KeepMemo(std::string_view key, std::shared_ptr<const void> value);
  // The same for the tree the mutation's function leaves behind, worked out by the function
  // itself: kept with the change when the change is kept, forgotten otherwise. Undo and redo
  // bring back each tree's values with the tree.
  void KeepMemoOfChange(std::string_view key, std::shared_ptr<const void> value);

  // The actor currently writing; "" when no writer is active.
  std::string Editor() const;

  // Refuses further writes and ends the delivery task; events still queued are dropped. Does
  // not release the cross-process lock nor leave the manager's table.
  void Close();

  // The one road of change but live edits: fn changes a private deep copy of the tree, which
  // becomes the tree when its compact form differs. A kept change raises the revision, records
  // the previous tree as one undo step (at most maxUndo), empties the redo stack, writes the
  // file (autosave) and queues one "changed" event stamped with actor (none when empty).
  // Returns fn's error unchanged, "snapshot document: ...", "compress snapshot: ...",
  // ErrClosed, or "autosave: ..." (the change is then taken back whole, without an event).
  // fn may return ErrUntouched when it did not change the working copy: success, no change.
  // fn must not start another mutation, undo, redo or live edit of this document.
  base::Status MutateTraced(std::string_view actor, const TracedFunc& fn);
  // MutateTraced without an actor and without touched ids.
  base::Status Mutate(const MutateFunc& fn);
  // MutateTraced with an actor and without touched ids.
  base::Status MutateBy(std::string_view actor, const MutateFunc& fn);

  // Put back the tree before the last change, or the one undone last. Each raises the revision
  // and queues "changed" with "undone" or "redone". Errors: ErrClosed, "nothing to undo",
  // "nothing to redo", "restore snapshot: ..." (that snapshot is dropped), "autosave: ..." (the
  // step is taken back whole: tree, revision and both stacks as before, no event).
  base::Status Undo();
  base::Status Redo();

  // Begins a live edit by actor (live.h): waits for the writer lock and keeps it until the
  // edit is committed or rolled back. Error: "snapshot document: ...".
  base::Result<std::unique_ptr<Live>> BeginLive(std::string_view actor);

  // Which page each actor works on and which screens its last run touched (actor_pages.cpp).
  // None of it is saved; all of it is empty when the document is loaded.
  // The page the person at the canvas views ("" until reported).
  void SetViewedPage(std::string_view page);
  // The page an agent actor works on; an empty page makes it follow the viewed page again.
  void SetActorPage(std::string_view actor, std::string_view page);
  // The actor's page, else the viewed page.
  std::string PageFor(std::string_view actor) const;
  // A copy of the screens the actor's last run touched; empty when none.
  std::vector<std::string> ActorScreens(std::string_view actor) const;
  // Replaces the actor's screens; an empty list keeps the previous ones.
  void SetActorScreens(std::string_view actor, const std::vector<std::string>& ids);
  // Forgets the pages and screens of every actor not in running and clears the "placeholder"
  // flags of the forgotten screens (one "changed" event without actor; no undo step). Waits
  // for the current writer: never call it while holding the writer lock.
  // With a mark from ActorMark taken before running was listed, a page or screens set after
  // that mark are kept: running cannot know of an actor that started after it was listed.
  void KeepActorPages(const std::vector<std::string>& running,
                      uint64_t mark = std::numeric_limits<uint64_t>::max());
  // The count of page and screen settings so far.
  uint64_t ActorMark() const;

  // A new subscriber of the event bus, holding at most maxBuffered events.
  Subscription Subscribe();
  // Queues an event for every subscriber; never waits for them. Callable from any thread,
  // with or without the writer and state locks held.
  void Notify(Event event);

  // The document's pending generations.
  PendingRecords& Pendings() { return *pendings_; }

  // The asset folder beside the document (assets.h): WriteAsset makes a new file there and
  // answers its relative URL and path; AssetPath turns a relative URL back into a path inside
  // the folder.
  base::Result<Asset> WriteAsset(std::string_view name, std::string_view data) const;
  base::Result<std::string> AssetPath(std::string_view url) const;

 private:
  friend class Manager;
  friend class Live;
  friend struct DocumentTestPeer;

  struct Setup {
    std::string id = {};
    std::string path = {};
    schema::Document tree = {};
    std::string backupDir = {};  // the home folder's backup folder
    fileSig disk = {};
    base::Clock* clock = nullptr;
    const fsx::Ops* ops = nullptr;
    std::unique_ptr<PendingRecords> pendings = nullptr;
  };
  explicit Document(Setup setup);
  static std::shared_ptr<Document> Make(Setup setup);

  // The serialised form of the current tree, cached (state lock held). Error: the writer's.
  base::Result<std::shared_ptr<const std::string>> rootJSON() const;
  // Serialises root and compares it with reference; bytes is null when root cannot be
  // serialised (which counts as different).
  struct Compared {
    std::shared_ptr<const std::string> bytes;
    std::vector<std::string_view> fileParts;  // the file form of root, in parts kept by `kept`
    std::shared_ptr<const SerialCache> kept;  // root's pieces with their texts
    bool same = false;
  };
  // earlier, when given, lends the texts of subtrees it holds equal ones of; origins, when
  // given, tell which of root's pieces were copied from earlier's and need no comparison.
  static Compared sameRoot(const std::string& reference, const json::Value& root,
                           const SerialCache* earlier = nullptr,
                           const UntouchedPieces* untouched = nullptr);
  // The kept index when it belongs to tree, else a new one.
  std::shared_ptr<const docIndex> indexFor(const schema::Document& tree) const;
  // Builds and queues the "changed" event of one change (state lock held).
  void broadcastChange(const schema::Document& prev, const schema::Document& next,
                       const std::vector<std::string>& touched, std::string_view actor);
  static void withFrames(json::Value& data, const docIndex& before, const docIndex& after);
  // broadcastChange in two steps: describing a change needs no lock and can run beside other
  // work; queueing it (state lock held) keeps the new index and sends the event.
  struct ChangeSummary {
    std::shared_ptr<const docIndex> after;
    Frames frames;
    std::vector<Change> changes;
  };
  static ChangeSummary summarize(const docIndex& before, std::shared_ptr<const docIndex> after,
                                 const std::vector<std::string>& touched);
  void queueChanged(ChangeSummary s, std::string_view actor);
  static void putFrames(json::Value& data, Frames frames);
  // Hands superseded trees, caches and indexes to the delivery task to free. The handles are
  // moved in, so the task's are the last ones.
  template <class... T>
  void reclaim(std::shared_ptr<T>&&... garbage) {
    std::vector<std::shared_ptr<const void>> list;
    (list.push_back(std::move(garbage)), ...);
    reclaimList(std::move(list));
  }
  void reclaimList(std::vector<std::shared_ptr<const void>> garbage);
  // Keeps a copy that no change went into, made of prev, as the next mutation's copy while prev
  // is still the tree and no other copy is kept; texts, when given, are its serialised pieces.
  void keepSpare(schema::Document work, const schema::Document& prev,
                 std::shared_ptr<const SerialOrigins> origins,
                 const std::shared_ptr<const SerialCache>& texts = nullptr);
  // Gives up the spare copy (state lock held), for a tree that is replaced other than by a
  // mutation.
  void dropSpareLocked();
  void setEditor(std::string_view actor);
  // Drops the oldest undo step when the stack is over its limit and returns it.
  std::optional<Snapshot> pushUndo(Snapshot s);
  base::Status restoreLocked(std::deque<Snapshot>& from, std::deque<Snapshot>& to,
                             std::string_view how);
  // fileForm, when not empty, is the current tree in the file form (in consecutive parts), made
  // by the caller.
  base::Status saveLocked(std::span<const std::string_view> fileForm = {});
  base::Status keepExternalLocked();
  // Deletes "placeholder": true from the nodes ids name (writer and state locks held).
  void clearPlaceholdersLocked(const std::vector<std::string>& ids);
  fileSig statSig(const std::string& path) const;

  // The event task.
  void startEvents();
  void pumpEvents();
  std::vector<Event> takeEvents();
  std::vector<std::shared_ptr<const void>> takeGarbage();
  void deliver(const Event& event);

  const std::string id_;
  base::Clock& clock_;
  const fsx::Ops& ops_;
  const std::string backupDir_;
  const std::string backupPath_;  // this document's crash backup: <backup>/<id>.vnt

  WriterLock wmu_;
  mutable std::mutex mu_;  // the state lock
  std::string path_;
  bool closed_ = false;
  std::string editor_;
  fileSig disk_;
  schema::Document doc_;
  int64_t revision_ = 0;
  int64_t savedRevision_ = 0;
  std::deque<Snapshot> undoStack_;
  std::deque<Snapshot> redoStack_;
  json::Value globals_ = json::Value::Object();
  std::vector<std::shared_ptr<EventQueue>> subs_;
  bool autosave_ = true;
  std::shared_ptr<const docIndex> index_;
  mutable CachedJSON raw_;
  // The pieces of the tree the last mutation wrote, with their texts, so the next mutation
  // writes only the layers that differ. It holds only containers of that tree, never of a
  // working copy: the copy the next mutation changes is made apart from it (from the tree that
  // mutation replaced, or by a whole copy). Writer lock held.
  std::shared_ptr<const SerialCache> serialKept_;
  // Memo's values and the tree they belong to (identity).
  struct TreeMemos {
    json::Value root;
    Memos values;
  };
  TreeMemos memos_;
  // KeepMemoOfChange's values for the running mutation's working copy.
  Memos changeMemos_;
  // A deep copy of the tree whose root is spareOf_, made beside the last mutation's write: the
  // working copy of the next mutation when the tree has not changed since.
  schema::Document spare_;
  json::Value spareOf_;
  // Where the spare's pieces were copied from (containers of the tree whose root is spareOf_),
  // marked pristine when copied: goes with the spare wherever it goes.
  std::shared_ptr<const SerialOrigins> spareOrigins_;
  // The pieces of the tree whose root is pristineOf_ that were still marked pristine when the
  // mutation that made it committed: a copy that takes them over need not mark them again.
  std::shared_ptr<const UntouchedPieces> pristine_;
  json::Value pristineOf_;
  std::unique_ptr<PendingRecords> pendings_;
  std::string viewedPage_;
  std::map<std::string, std::string, std::less<>> actorPages_;  // never an empty page
  std::map<std::string, std::vector<std::string>, std::less<>> actorScreens_;  // never empty lists
  std::map<std::string, uint64_t, std::less<>> actorSetAt_;  // the mark of each actor's last setting
  uint64_t actorMark_ = 0;

  std::mutex queueMu_;  // the event-queue lock: queue_, garbage_, wake_, stop_
  std::condition_variable wakeCv_;
  std::vector<Event> queue_;
  std::vector<std::shared_ptr<const void>> garbage_;
  bool running_ = false;  // the delivery task was started
  bool wake_ = false;
  bool stop_ = false;
  std::once_flag closeOnce_;
  std::jthread task_;  // last member: it goes first
};

}  // namespace vantle::doc
