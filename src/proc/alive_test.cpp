/*
 * Checks the existence probe both against real processes and against scripted signal results. The
 * real cases are the test's own process, a child that has ended, and a root-owned process seen
 * from an unprivileged child. The scripted case replaces the signal call, so the mapping from
 * error number to answer is tested without any process.
 */
#include "proc/alive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/context.h"
#include "proc/command.h"

namespace vantle::proc {
namespace {

TEST(AliveTest, OwnAndImpossibleIds) {
  EXPECT_TRUE(Alive(::getpid()));
  EXPECT_FALSE(Alive(0));
  EXPECT_FALSE(Alive(-5));
  // kill with -1 addresses every process the caller may signal, so without the guard on the id
  // this probe could succeed.
  EXPECT_FALSE(Alive(-1));

  auto cmd = Command::Make(base::Background(), "/bin/true", {});
  ASSERT_TRUE(cmd.has_value());
  // Run also waits. A child that has exited but is not yet reaped still answers signal 0.
  ASSERT_TRUE((*cmd)->Run().has_value());
  EXPECT_FALSE(Alive((*cmd)->Pid()));  // ended and reaped
}

TEST(AliveTest, DecidesByTheSignalResult) {
  const struct {
    int err;
    bool want;
  } cases[] = {{0, true}, {EPERM, true}, {ESRCH, false}, {EINVAL, false}};
  for (const auto& c : cases) {
    int seen_sig = -1;
    EXPECT_EQ(detail::AliveWith(42,
                                [&](int pid, int sig) {
                                  EXPECT_EQ(pid, 42);
                                  seen_sig = sig;
                                  return c.err;
                                }),
              c.want)
        << c.err;
    EXPECT_EQ(seen_sig, 0);
  }
}

// A process of another user answers a probe with EPERM. As root every probe succeeds, so a
// forked child drops to "nobody" and probes this (root-owned) process.
TEST(AliveTest, ProcessOfAnotherUserIsAlive) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to switch to another user; pid 1 may be our own here";
  }
  const pid_t target = ::getpid();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group changes first, because after setuid the process no longer has the right to change
    // it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    if (::kill(target, 0) == 0 || errno != EPERM) ::_exit(11);  // the premise
    ::_exit(Alive(target) ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not switch user, 11: no EPERM, 12: Alive false";
}

}  // namespace
}  // namespace vantle::proc
