// What the document manager asks of its neighbours: the cross-process lock of a document, the
// stable id of a path, the list of recent files and the pending generations of a document.
// Each is an interface with a plain implementation that keeps to this process; the manager is
// given the full ones without being changed itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::doc {

class Document;

// How long Open waits for a document that another process keeps.
inline constexpr std::chrono::seconds lockWait{5};

// The locks that keep two processes from writing one document.
class LockTable {
 public:
  virtual ~LockTable() = default;
  // Takes the lock of document id (whose file is path), waiting up to wait while another
  // holder keeps it. Taking a lock this table already holds succeeds at once.
  virtual base::Status Acquire(std::string_view id, std::string_view path,
                               std::chrono::nanoseconds wait) = 0;
  // Gives up the lock of id; nothing happens when it is not held.
  virtual void Release(std::string_view id) = 0;
  // Gives up every lock this table holds.
  virtual void ReleaseAll() = 0;
};

// The stable id of a document path.
class IdentityTable {
 public:
  virtual ~IdentityTable() = default;
  virtual std::string IDFor(std::string_view absPath) = 0;
  // Drops what the table remembers of a path (its document went to the trash).
  virtual void Forget(std::string_view absPath) { (void)absPath; }
  // Makes newPath known by id and forgets oldPath: a renamed or moved document keeps its id.
  virtual void Repoint(std::string_view oldPath, std::string_view newPath, std::string_view id) {
    (void)oldPath, (void)newPath, (void)id;
  }
};

// The recently opened documents.
class RecentList {
 public:
  virtual ~RecentList() = default;
  // Puts path first.
  virtual void Record(std::string_view absPath) = 0;
  // The list, most recent first.
  virtual std::vector<std::string> Paths() const = 0;
  // Replaces the whole list (a forgotten document leaves it, a renamed one changes its path).
  virtual void Rewrite(std::vector<std::string> paths) = 0;
};

// The pending generations of one open document.
class PendingRecords {
 public:
  virtual ~PendingRecords() = default;
  // Takes out of a tree just read from its file the placeholders of generations that no
  // process runs any more. Called before the document exists.
  virtual void DropOrphaned(json::Value root) = 0;
  // Called once the open document exists, before anyone else sees it.
  virtual void Attach(Document& doc) { (void)doc; }
  // True while a generation of the document is still pending.
  virtual bool Generating() = 0;
};
using PendingFactory = std::function<std::unique_ptr<PendingRecords>()>;

// Plain implementations.

// Locks held within this process only: no other process is consulted.
class ProcessLocks final : public LockTable {
 public:
  base::Status Acquire(std::string_view id, std::string_view path,
                       std::chrono::nanoseconds wait) override;
  void Release(std::string_view id) override;
  void ReleaseAll() override;
  // The ids held, sorted.
  std::vector<std::string> Held() const;

 private:
  mutable std::mutex mu_;
  std::set<std::string, std::less<>> held_;
};

// Every path is known by its path id.
class PathIDs final : public IdentityTable {
 public:
  std::string IDFor(std::string_view absPath) override;
};

// Recent paths kept in memory: most recent first, no duplicates, at most maxRecents.
class MemoryRecents final : public RecentList {
 public:
  static constexpr size_t maxRecents = 20;
  void Record(std::string_view absPath) override;
  std::vector<std::string> Paths() const override;
  void Rewrite(std::vector<std::string> paths) override;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> paths_;
};

// A document whose generations are not tracked here: it starts none, so none is pending; the
// placeholders an earlier process left in the file are still removed on loading.
class NoPendings final : public PendingRecords {
 public:
  void DropOrphaned(json::Value root) override;
  bool Generating() override { return false; }
};

// Removes from a tree every fill whose url is a placeholder of a pending generation: the
// placeholders found in the fills of any node under the root's children, instance overrides
// included, are dropped from every node. No generation of an earlier process is running.
void dropOrphanedPending(json::Value root);

// Removes every fill whose url is url from every node under the root's children: their own
// fills and those of their instance overrides (pending.cpp).
void removeFill(json::Value root, std::string_view url);

}  // namespace vantle::doc
