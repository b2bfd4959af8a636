/*
 * Checks the install lock directly, with two attempts in one process and an open that fails, and
 * then through Manager, whose installs and removals must wait while a forked child holds the
 * flock. The waiting tests run the operation on its own thread and move a fake clock step by step,
 * so five seconds of waiting need no real delay.
 */
#include "skills/install_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "fsx/dirs.h"
#include "skills/manager.h"
#include "skills/skills_testing.h"

namespace vantle::skills {
namespace {

using testing::SkillsDir;

TEST(InstallLock, TwoAttemptsInOneProcessExcludeEachOther) {
  SkillsDir s;
  ASSERT_TRUE(fsx::MkdirAll(s.dir, 0755));
  auto first = tryInstallLock(s.dir);
  ASSERT_TRUE(first) << first.error().Text();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ(fsx::TestDir::Mode(s.dir + "/.install.lock"), 0600);
  auto second = tryInstallLock(s.dir);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->has_value());
  first->reset();  // closing the file releases the lock
  auto third = tryInstallLock(s.dir);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->has_value());
}

TEST(InstallLock, OtherFailuresAreErrors) {
  SkillsDir s;
  ASSERT_TRUE(fsx::MkdirAll(s.dir + "/.install.lock", 0755));  // a folder where the file goes
  auto got = tryInstallLock(s.dir);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Text().starts_with("open installed skills lock: open " + s.dir +
                                             "/.install.lock: is a directory"))
      << got.error().Text();
}

// Another process holds the lock until told to let go.
class Holder {
 public:
  // Forks a child that locks the file and then writes 'l' on the ready pipe; reading that byte
  // here makes sure the lock is taken before the test goes on. The child then blocks on the
  // release pipe until Release writes to it.
  explicit Holder(const std::string& file) {
    EXPECT_EQ(::pipe(ready_), 0);
    EXPECT_EQ(::pipe(release_), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      char c = 'l';
      if (::write(ready_[1], &c, 1) != 1) ::_exit(1);
      (void)::read(release_[0], &c, 1);
      ::close(fd);
      // Sent after the close, so whoever reads the 'r' knows the flock is gone.
      c = 'r';
      (void)::write(ready_[1], &c, 1);
      ::_exit(0);
    }
    char c = 0;
    EXPECT_EQ(::read(ready_[0], &c, 1), 1);
    EXPECT_EQ(c, 'l');
  }
  // Lets go and waits until the lock is free.
  void Release() {
    // The destructor calls this again after a test has; the child answers once, so a second read
    // would wait for nothing.
    if (released_) return;
    released_ = true;
    char c = 'x';
    EXPECT_EQ(::write(release_[1], &c, 1), 1);
    EXPECT_EQ(::read(ready_[0], &c, 1), 1);
    EXPECT_EQ(c, 'r');
  }
  ~Holder() {
    Release();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) ::close(fd);
  }

 private:
  int ready_[2]{}, release_[2]{};
  pid_t pid_ = -1;
  bool released_ = false;
};

// An install waits for the lock on its own thread while the test moves a fake clock in 20 ms
// steps; after `heldFor` the holder lets go (never, when that is past the wait).
TEST(InstallLock, WaitsForAnotherProcess) {
  const struct {
    std::chrono::milliseconds heldFor;
    std::string err;
  } cases[] = {
      {std::chrono::milliseconds(6000), "another process is changing installed skills"},
      {std::chrono::milliseconds(1000), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heldFor.count());
    SkillsDir s;
    ASSERT_TRUE(fsx::MkdirAll(s.dir, 0755));
    Holder holder(s.dir + "/.install.lock");
    base::FakeClock clock;
    const Manager m(s.dir, {.clock = &clock});
    base::Result<Entry> result = base::Fail("not run");
    std::thread install([&] {
      result = m.InstallFiles({{"SKILL.md", "---\nname: waited\n---\n"}}, "", false);
    });
    std::chrono::milliseconds now{0};
    for (;;) {
      clock.WaitForTimers(1);  // the install sleeps between two tries
      if (now >= c.heldFor) holder.Release();
      clock.Advance(installLockStep);
      now += std::chrono::duration_cast<std::chrono::milliseconds>(installLockStep);
      // With heldFor at 1000 ms, the round that starts at 1000 releases the lock, moves the clock
      // to 1020 and ends. With 6000 ms, 250 rounds of 20 ms reach the 5 s wait first. Another
      // round would wait for a sleep that the install no longer starts.
      if (now > c.heldFor || now >= installLockWait) break;  // the last try is under way
    }
    install.join();
    if (c.err.empty()) {
      ASSERT_TRUE(result) << result.error().Text();
      EXPECT_EQ(s.home.Names("skills"), (std::vector<std::string>{".install.lock", "waited"}));
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().Text(), c.err);
      EXPECT_EQ(s.home.Names("skills"), std::vector<std::string>{".install.lock"});  // staging gone
    }
  }
}

TEST(InstallLock, RemoveWaitsToo) {
  SkillsDir s;
  s.skill("deck", "deck");
  Holder holder(s.dir + "/.install.lock");
  base::FakeClock clock;
  const Manager m(s.dir, {.clock = &clock});
  base::Status result;
  std::thread remove([&] { result = m.Remove("deck"); });
  // 250 steps of 20 ms make up the 5 s of installLockWait, so the last step reaches the deadline
  // and the thread gives up while the holder still has the lock.
  for (int i = 0; i < 250; ++i) {
    clock.WaitForTimers(1);
    clock.Advance(installLockStep);
  }
  remove.join();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), "another process is changing installed skills");
  EXPECT_EQ(s.home.Names("skills/deck"), std::vector<std::string>{"SKILL.md"});
}

}  // namespace
}  // namespace vantle::skills
