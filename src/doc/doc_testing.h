// Helpers for the tests of this folder: a home folder in a temporary directory, trees written
// as JSON text, system calls that fail on demand, and a window on a document's private state.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "doc/document.h"
#include "doc/manager.h"
#include "fsx/ops.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "json/value.h"
#include "json/write.h"

namespace vantle::doc {

// Reaches into an open document for what tests must hold still or inspect.
struct DocumentTestPeer {
  // Holds the state lock, as a long commit would: the delivery task stops at its next event.
  static std::unique_lock<std::mutex> HoldState(Document& d) { return std::unique_lock(d.mu_); }
  // Events waiting for the delivery task.
  static size_t Queued(Document& d) {
    std::lock_guard lock(d.queueMu_);
    return d.queue_.size();
  }
  // Damages the newest undo snapshot.
  static void CorruptNewestUndo(Document& d) {
    std::lock_guard lock(d.mu_);
    d.undoStack_.back().packed = "not gzip";
  }
  // True when no writer holds the writer lock (it is taken and given back at once).
  static bool WriterFree(Document& d) {
    if (!d.wmu_.TryLock()) return false;
    d.wmu_.Unlock();
    return true;
  }
  static size_t UndoDepth(Document& d) {
    std::lock_guard lock(d.mu_);
    return d.undoStack_.size();
  }
};

namespace testing {

inline json::Value JSON(std::string_view text) {
  auto v = json::Parse(text);
  EXPECT_TRUE(v.has_value()) << "bad test JSON: " << text;
  return v ? *v : json::Value();
}

inline std::string Text(const json::Value& v) {
  auto t = json::Write(v);
  EXPECT_TRUE(t.has_value());
  return t ? *t : std::string();
}

// A home folder of its own and a manager over it.
struct Home {
  fsx::TestDir dir;
  config::Config cfg;
  Home() { cfg.Home = dir.Path(); }
  std::string Docs() const { return dir / "documents"; }
  std::string Backup() const { return dir / "backup"; }
};

// The system calls, with failures switched on by the test.
class FaultyOps {
 public:
  std::atomic<bool> failTempOpen{false};  // creating "<file>.tmp"
  std::atomic<bool> failSync{false};      // flushing any file
  std::atomic<bool> failRename{false};
  std::atomic<bool> failExternal{false};  // creating an external copy
  std::atomic<bool> failWrite{false};     // writing to any file, as on a full disk

  FaultyOps() : ops_(fsx::SystemOps()) {
    const fsx::Ops real = fsx::SystemOps();
    ops_.open = [this, real](const char* p, int flags, mode_t mode) {
      const std::string_view path(p);
      if (failTempOpen && path.ends_with(".tmp")) return Refuse(EACCES);
      if (failExternal && path.find(".external-") != std::string_view::npos) return Refuse(ENOSPC);
      return real.open(p, flags, mode);
    };
    ops_.fsync = [this, real](int fd) { return failSync ? Refuse(EIO) : real.fsync(fd); };
    ops_.write = [this, real](int fd, const void* buf, size_t n) -> ssize_t {
      return failWrite ? Refuse(ENOSPC) : real.write(fd, buf, n);
    };
    ops_.rename = [this, real](const char* from, const char* to) {
      return failRename ? Refuse(EXDEV) : real.rename(from, to);
    };
  }
  FaultyOps(const FaultyOps&) = delete;
  FaultyOps& operator=(const FaultyOps&) = delete;

  const fsx::Ops& Ops() const { return ops_; }

 private:
  static int Refuse(int code) {
    errno = code;
    return -1;
  }
  fsx::Ops ops_;
};

// Sets a file's modification time to now plus offset.
inline void Touch(const std::string& path, std::chrono::seconds offset) {
  const auto t = std::chrono::system_clock::now() + offset;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ns / 1'000'000'000;
  times[0].tv_nsec = times[1].tv_nsec = ns % 1'000'000'000;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline bool Exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Waits (real time, bounded) for the next event of a subscription.
inline Event Next(const Subscription& sub) {
  auto e = sub.events->PopFor(std::chrono::seconds(10));
  EXPECT_TRUE(e.has_value()) << "no event arrived";
  return e ? *e : Event{"<none>", {}};
}

// The next n event types.
inline std::vector<std::string> NextTypes(const Subscription& sub, size_t n) {
  std::vector<std::string> types;
  for (size_t i = 0; i < n; ++i) types.push_back(Next(sub).Type);
  return types;
}

// The compact text of the document's current tree.
inline std::string TreeText(Document& d) {
  auto t = d.Tree();
  EXPECT_TRUE(t.has_value());
  return t ? Text(t->Root) : std::string();
}

// An open document read from fileText in a fresh home, with system calls that fail on demand
// and a subscription to its events. Test fixtures derive from it with their own tree.
struct OpenDoc {
  Home home;
  FaultyOps ops;
  Manager m{home.cfg, {.ops = &ops.Ops()}};
  std::shared_ptr<Document> d;
  Subscription sub;

  explicit OpenDoc(std::string_view fileText) {
    const std::string path = home.dir / "d.vnt";
    fsx::TestDir::Write(path, fileText);
    auto opened = m.Open(path);
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().Text());
    if (opened) d = *opened;
    if (d) sub = d->Subscribe();
  }

  // The events queued since the last call: a marker closes the batch, so nothing is missed and
  // nothing waits longer than delivery takes.
  std::vector<Event> Events() {
    d->Notify(Event{"mark", {}});
    std::vector<Event> got;
    for (Event e = Next(sub); e.Type != "mark" && e.Type != "<none>"; e = Next(sub)) {
      got.push_back(e);
    }
    return got;
  }
  // The document file as it is on disk.
  std::string Disk() { return fsx::TestDir::Read(d->Path()); }
};

}  // namespace testing
}  // namespace vantle::doc
