// The writer lock of an open document: one writer at a time for a whole mutation, undo, redo,
// live edit or rename.
//
// A live edit is begun by one request and ended by another, which may run on another thread,
// so the lock is a binary semaphore rather than a mutex: whoever holds it may hand the release
// to any thread. It is not re-entrant: a holder that asks again waits for ever.
#pragma once

#include <semaphore>

namespace vantle::doc {

class WriterLock {
 public:
  WriterLock() = default;
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  // Waits until the lock is free and takes it.
  void Lock() { sem_.acquire(); }
  // Takes the lock when it is free; false when another writer holds it.
  bool TryLock() { return sem_.try_acquire(); }
  // Releases the lock; any thread may call it, but only once per Lock.
  void Unlock() { sem_.release(); }

 private:
  std::binary_semaphore sem_{1};
};

// Holds a WriterLock for a scope.
class WriterGuard {
 public:
  explicit WriterGuard(WriterLock& lock) : lock_(lock) { lock_.Lock(); }
  ~WriterGuard() { lock_.Unlock(); }
  WriterGuard(const WriterGuard&) = delete;
  WriterGuard& operator=(const WriterGuard&) = delete;

 private:
  WriterLock& lock_;
};

}  // namespace vantle::doc
