// Cross-process document locks. Several daemons may run on one machine (the desktop's, one
// started by hand, one inside an agent's tool server); two of them must never write the same
// document. Each open document has a lock file in the lock folder ("run/locks" of the home
// folder), named by the document id and ".lock", carrying an exclusive flock for as long as the
// document is open and an owner record {"pid", "path", "os"} for the message another process
// shows. The operating system drops the flock when its holder dies, so a lock file left by a
// crashed daemon is taken over at once.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "doc/seams.h"

namespace vantle::doc {

// The detail of the error that says another process holds a document; find it with
// base::As<BusyError>(err).
struct BusyError {
  int PID = 0;       // the holder's pid as its record states; 0 when the record cannot be read
  std::string Path;  // the path this process tried to open (not the holder's)

  // "<path> is open in another Vantle process (pid <pid>); close it there or let that process
  // finish".
  std::string Text() const;
  // The error carrying this detail.
  base::Error Err() const;
};

// What the file-lock step answers when another open file description holds the flock.
inline const base::Error errLocked{"locked by another process"};

// How the lock table waits. Tests pass a FakeClock, a short poll or a stand-in liveness check.
struct LockOptions {
  base::Clock* clock = nullptr;                             // borrowed; the real clock when null
  std::chrono::nanoseconds poll = std::chrono::milliseconds(100);  // between two tries
  std::function<bool(int pid)> alive = nullptr;             // proc::Alive when null
};

// The lock table of a manager over one lock folder.
class FileLocks final : public LockTable {
 public:
  explicit FileLocks(std::string dir, LockOptions options = {});
  // Releases every lock still held.
  ~FileLocks() override;
  FileLocks(const FileLocks&) = delete;
  FileLocks& operator=(const FileLocks&) = delete;

  // Tries until the lock is taken, an error other than a busy document occurs, or wait has
  // passed (the last try is at or after the deadline). A busy document answers the BusyError.
  base::Status Acquire(std::string_view id, std::string_view path,
                       std::chrono::nanoseconds wait) override;
  // One attempt without waiting. Success at once when this table holds id already. Errors: a
  // BusyError, "create lock dir: ...", "open lock <file>: ...", "lock <file>: ...", "write lock
  // <file>: ...", "lock <file>: the lock file kept being replaced".
  base::Status Try(std::string_view id, std::string_view path);
  // Deletes the lock file (when it still holds this process's record) and drops the flock.
  void Release(std::string_view id) override;
  void ReleaseAll() override;

  const std::string& Dir() const { return dir_; }
  // The lock file of id.
  std::string FileFor(std::string_view id) const;
  // The ids held, sorted.
  std::vector<std::string> Held() const;

 private:
  void releaseLocked(const std::string& id);

  const std::string dir_;
  base::Clock& clock_;
  const std::chrono::nanoseconds poll_;
  std::function<bool(int)> alive_;
  mutable std::mutex mu_;              // serialises every operation of the table
  std::map<std::string, int, std::less<>> held_;  // id → descriptor carrying the flock
};

}  // namespace vantle::doc
