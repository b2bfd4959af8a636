/*
 * Exercises the lock table against a forked process, against a second table in the same process
 * and against records written by hand. A second table is a real rival because flock belongs to the
 * open file description, not to the process. Expected records are compared as exact text, so the
 * helper that builds them has to match what the table writes. Waiting is tested once on real time
 * with a short poll and otherwise on a fake clock, which moves only when a test advances it.
 */
#include "doc/locks.h"

#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "doc/doc_testing.h"
#include "doc/manager.h"
#include "doc/names.h"
#include "fsx/dirs.h"
#include "fsx/path.h"
#include "fsx/testdir.h"

namespace vantle::doc {
namespace {

using namespace std::chrono_literals;
using fsx::TestDir;
using testing::Exists;

constexpr const char* kID = "0123456789ab";

// Mirrors the written form exactly: keys in the order pid, path, os and no spaces. With os false
// the key is left out, which the table reads as a record made without flock. The path is inserted
// unescaped, so it must not contain quotes or backslashes.
std::string Record(int pid, std::string_view path, bool os) {
  return fmt::format(R"({{"pid":{},"path":"{}"{}}})", pid, path, os ? R"(,"os":true)" : "");
}

// A process that holds the lock file's flock, as another daemon would, until it is killed.
class OtherProcess {
 public:
  // Returns only after the child has reported that it holds the flock and has written its record,
  // so a test can try the lock at once without racing the child's start.
  explicit OtherProcess(const std::string& file) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(done_), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      // The child leaves through _exit on every path, so it never returns into the test runner or
      // runs the parent's cleanup.
      const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      char buf[128];
      // Must equal Record(pid, "/elsewhere/Shop.vnt", true), because a test compares the file with
      // that text after the crash. The path differs from the one the test opens, which shows whose
      // path the error carries.
      const int n = ::snprintf(buf, sizeof buf, R"({"pid":%d,"path":"/elsewhere/Shop.vnt","os":true})",
                               static_cast<int>(::getpid()));
      if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, buf, n, 0) != n) ::_exit(1);
      char c = 'r';
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      (void)::read(done_[0], &c, 1);  // until the parent goes
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done_[0]);
    // The parent has closed its own write end by now, so a child that exits early makes this read
    // return 0 instead of blocking forever.
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1) << "the holder did not start";
    ::close(ready[0]);
  }
  ~OtherProcess() { Crash(); }
  int Pid() const { return pid_; }
  // Dies without releasing anything.
  void Crash() {
    // Makes a second call harmless: the destructor calls Crash again after a test has already done
    // so.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(done_[1]);
    pid_ = -1;
  }

 private:
  int pid_ = -1;
  int done_[2] = {-1, -1};
};

TEST(FileLocks, AnotherProcessMakesAcquireWaitThenFailNamingItsPid) {
  TestDir dir;
  FileLocks locks(dir / "run/locks", {.poll = 10ms});
  // The child opens the lock file before the table has made a try of its own, and it is Try that
  // would create the folder.
  ASSERT_TRUE(fsx::MkdirAll(locks.Dir(), 0700));
  OtherProcess other(locks.FileFor(kID));

  const auto start = std::chrono::steady_clock::now();
  auto st = locks.Acquire(kID, "/home/u/Shop.vnt", 150ms);
  // Acquire gives up only after a try made at or past the deadline, so it cannot return before the
  // full wait is over.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
  ASSERT_FALSE(st);
  const BusyError* busy = base::As<BusyError>(st.error());
  ASSERT_NE(busy, nullptr) << st.error().Text();
  EXPECT_EQ(busy->PID, other.Pid());
  EXPECT_EQ(busy->Path, "/home/u/Shop.vnt");
  EXPECT_EQ(st.error().Text(),
            fmt::format("/home/u/Shop.vnt is open in another Vantle process (pid {}); close it "
                        "there or let that process finish",
                        other.Pid()));

  // The holder crashes: its record stays behind, its flock does not.
  const int dead = other.Pid();
  other.Crash();
  EXPECT_EQ(TestDir::Read(locks.FileFor(kID)), Record(dead, "/elsewhere/Shop.vnt", true));
  const auto again = std::chrono::steady_clock::now();
  ASSERT_TRUE(locks.Acquire(kID, "/home/u/Shop.vnt", 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - again, 4s) << "a dead holder is taken over at once";
  // The new path is three characters shorter than the old one, so with pids of equal length a file
  // that was not truncated first would show leftover bytes at its end.
  EXPECT_EQ(TestDir::Read(locks.FileFor(kID)), Record(::getpid(), "/home/u/Shop.vnt", true));
}

TEST(FileLocks, OpenWaitsFiveSecondsByDefault) {
  testing::Home home;
  base::FakeClock clock;
  auto m = NewManager(home.cfg, {.clock = &clock});
  const std::string path = home.Docs() + "/Shop.vnt";
  ASSERT_TRUE(fsx::MkdirAll(home.Docs(), 0755));
  // A second open file description on the same lock file, as another process would hold it.
  FileLocks other(fsx::Join({home.cfg.Home, "run", "locks"}));
  ASSERT_TRUE(other.Try(IDForPath(path), path));

  std::atomic<bool> done{false};
  // A placeholder until the opener thread assigns the result; it is read only after the join.
  base::Result<std::shared_ptr<Document>> opened = nullptr;
  std::jthread opener([&] {
    opened = m->Open(path);
    done = true;
  });
  int polls = 0;
  while (!done) {
    // Time moves only while the opener is asleep on the clock. Advancing at other moments would
    // use up the wait without a matching try and spoil the count.
    if (clock.PendingTimers() > 0) {
      clock.Advance(100ms);
      ++polls;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  opener.join();
  // Tries happen at 0, 100, ... 4900 ms, each followed by a 100 ms sleep, which makes 50 sleeps.
  // The try at 5000 ms meets the deadline and returns the error.
  EXPECT_EQ(polls, 50);
  ASSERT_FALSE(opened);
  ASSERT_NE(base::As<BusyError>(opened.error()), nullptr) << opened.error().Text();
  // The pid is this process's own, since the rival table lives here and wrote its record with
  // getpid.
  EXPECT_EQ(opened.error().Text(),
            fmt::format("{} is open in another Vantle process (pid {}); close it there or let "
                        "that process finish",
                        path, ::getpid()));

  // Once the other holder lets go, the document opens.
  other.Release(IDForPath(path));
  auto d = m->Open(path);
  ASSERT_TRUE(d) << d.error().Text();
}

TEST(FileLocks, LeftOverRecordsAreTakenOverUnlessTheirOwnerLivesWithoutFlock) {
  const int self = ::getpid();
  const int liveOther = 4242, dead = 4343;
  struct Case {
    std::string name;
    std::string content;
    int busyPid;  // 0: taken over
  } cases[] = {
      {"crashed holder", Record(dead, "/a.vnt", true), 0},
      {"flock record of a live process", Record(liveOther, "/a.vnt", true), 0},
      {"record without flock, live owner", Record(liveOther, "/a.vnt", false), liveOther},
      {"record without flock, dead owner", Record(dead, "/a.vnt", false), 0},
      {"record without flock, this process", Record(self, "/a.vnt", false), 0},
      {"empty", "", 0},
      {"garbage", "not json", 0},
  };
  // In each case the flock is free, so the record decides. Pid 4242 counts as alive, yet its
  // record with os set is taken over: such an owner would still hold the flock. Only without os
  // does a living foreign pid block. Empty and garbage content does not parse and blocks nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    FileLocks locks(dir / "locks", {.alive = [&](int pid) { return pid == liveOther; }});
    ASSERT_TRUE(fsx::MkdirAll(locks.Dir(), 0700));
    TestDir::Write(locks.FileFor(kID), c.content);
    auto st = locks.Try(kID, "/b.vnt");
    if (c.busyPid != 0) {
      ASSERT_FALSE(st);
      const BusyError* busy = base::As<BusyError>(st.error());
      ASSERT_NE(busy, nullptr);
      EXPECT_EQ(busy->PID, c.busyPid);
      // The owner check comes before the file is truncated, so a refused try leaves the other
      // record intact.
      EXPECT_EQ(TestDir::Read(locks.FileFor(kID)), c.content);
      EXPECT_TRUE(locks.Held().empty());
    } else {
      ASSERT_TRUE(st) << st.error().Text();
      EXPECT_EQ(TestDir::Read(locks.FileFor(kID)), Record(self, "/b.vnt", true));
      EXPECT_EQ(locks.Held(), std::vector<std::string>{kID});
    }
  }
}

TEST(FileLocks, HeldLocksAreKeptAndReleasedWithTheirFiles) {
  TestDir dir;
  FileLocks locks(dir / "locks");
  FileLocks second(dir / "locks");
  ASSERT_TRUE(locks.Try(kID, "/a.vnt"));
  EXPECT_EQ(TestDir::Mode(locks.Dir()), 0700);
  EXPECT_EQ(TestDir::Mode(locks.FileFor(kID)), 0600);

  // Held here: a second try succeeds without touching the file.
  TestDir::Write(locks.FileFor(kID), "scribbled");
  ASSERT_TRUE(locks.Try(kID, "/a.vnt"));
  EXPECT_EQ(TestDir::Read(locks.FileFor(kID)), "scribbled");
  // Another table (another open file description) is refused.
  auto busy = second.Try(kID, "/a.vnt");
  ASSERT_FALSE(busy);
  // The scribbled text is no JSON, so the holder's pid cannot be read; the flock alone is enough
  // for a BusyError.
  EXPECT_NE(base::As<BusyError>(busy.error()), nullptr);

  // Release deletes only a file that still names this process.
  locks.Release(kID);
  EXPECT_TRUE(Exists(locks.FileFor(kID))) << "the scribbled record is not ours";
  // Release dropped the flock although it left the file, so the second table gets the lock and
  // writes its own record. That record names this process, which lets the next Release delete the
  // file.
  ASSERT_TRUE(second.Try(kID, "/a.vnt"));
  second.Release(kID);
  EXPECT_FALSE(Exists(locks.FileFor(kID)));
  locks.Release(kID);  // not held: nothing happens

  ASSERT_TRUE(locks.Try("aaaaaaaaaaaa", "/a.vnt"));
  ASSERT_TRUE(locks.Try("bbbbbbbbbbbb", "/b.vnt"));
  locks.ReleaseAll();
  EXPECT_TRUE(locks.Held().empty());
  EXPECT_TRUE(dir.Names("locks").empty());
}

TEST(FileLocks, OtherFailuresEndTheWaitAtOnce) {
  TestDir dir;
  base::FakeClock clock;  // a sleep would hang: nobody advances it
  TestDir::Write(dir / "run", "a file where the folder should be");
  FileLocks locks(dir / "run/locks", {.clock = &clock});
  // The parent of the lock folder is a plain file, so creating the folder fails. That is no
  // BusyError, and Acquire returns before its first sleep despite the 5 s it was given.
  auto st = locks.Acquire(kID, "/a.vnt", 5s);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Text().starts_with("create lock dir: mkdir ")) << st.error().Text();
  EXPECT_EQ(base::As<BusyError>(st.error()), nullptr);
}

}  // namespace
}  // namespace vantle::doc
