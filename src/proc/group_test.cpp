#include "proc/group.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/context.h"

namespace vantle::proc {
namespace {

using namespace std::chrono_literals;

// True when pid no longer runs: gone entirely, or a zombie that nobody reaped yet.
bool Gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t paren = line.rfind(')');
  if (paren == std::string::npos || paren + 2 >= line.size()) return true;
  const char state = line[paren + 2];
  return state == 'Z' || state == 'X';
}

bool WaitGone(int pid, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!Gone(pid)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Collects a child's output and lets the test wait for a piece of it.
class Transcript {
 public:
  Output Sink() {
    return Output::Writer([this](std::string_view s) {
      std::lock_guard lock(mu_);
      text_ += s;
      cv_.notify_all();
    });
  }
  bool WaitFor(std::string_view piece, std::chrono::milliseconds limit = 5000ms) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return text_.find(piece) != std::string::npos; });
  }
  std::string Text() {
    std::lock_guard lock(mu_);
    return text_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
};

int NumberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + label.size());
}

std::atomic<int> g_terms{0};

TEST(GroupTest, KillTreeOnAnUnstartedCommandSignalsNothing) {
  // Were it to signal "group 0" it would hit this very process group.
  struct sigaction count {
  }, old{};
  count.sa_handler = [](int) { g_terms.fetch_add(1); };
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &count, &old), 0);
  auto cmd = Command::Make(base::Background(), "/bin/true", {});
  ASSERT_TRUE(cmd.has_value());
  Stoppable(**cmd);
  EXPECT_TRUE(KillTree(**cmd).has_value());
  ::sigaction(SIGTERM, &old, nullptr);
  EXPECT_EQ(g_terms.load(), 0);
}

TEST(GroupTest, StoppablePreparesAGroupAndAGrace) {
  auto cmd = Command::Make(base::Background(), "/bin/true", {});
  ASSERT_TRUE(cmd.has_value());
  EXPECT_FALSE((*cmd)->ProcessGroup());
  EXPECT_EQ((*cmd)->WaitDelay(), 0ns);
  Stoppable(**cmd);
  EXPECT_TRUE((*cmd)->ProcessGroup());
  EXPECT_EQ((*cmd)->WaitDelay(), 3s);
}

TEST(GroupTest, KillTreeStopsTheWholeGroup) {
  auto cmd = Command::Make(base::Background(), "/bin/sh",
                           {"-c", "sleep 60 & echo \"grandchild $!\"; wait"});
  ASSERT_TRUE(cmd.has_value());
  Transcript out;
  (*cmd)->SetStdout(out.Sink());
  Stoppable(**cmd);
  ASSERT_TRUE((*cmd)->Start().has_value());
  ASSERT_TRUE(out.WaitFor("grandchild "));
  const int grandchild = NumberAfter(out.Text(), "grandchild ");
  ASSERT_GT(grandchild, 0);

  EXPECT_TRUE(KillTree(**cmd).has_value());
  base::Status st = (*cmd)->Wait();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "signal: terminated");
  EXPECT_TRUE(WaitGone(grandchild));
}

// A group outlives its leader while something it started still runs: the count follows the
// running members, not the leader, and an ended member is no longer counted.
TEST(GroupTest, GroupMembersCountsTheRunningMembersOfAGroup) {
  EXPECT_EQ(GroupMembers(0), 0);
  EXPECT_EQ(GroupMembers(-1), 0);
  auto cmd = Command::Make(base::Background(), "/bin/sh",
                           {"-c", "sleep 60 >/dev/null & echo \"grandchild $!\"; wait"});
  ASSERT_TRUE(cmd.has_value());
  Transcript out;
  (*cmd)->SetStdout(out.Sink());
  (*cmd)->SetProcessGroup(true);
  ASSERT_TRUE((*cmd)->Start().has_value());
  ASSERT_TRUE(out.WaitFor("grandchild "));
  const int grandchild = NumberAfter(out.Text(), "grandchild ");
  ASSERT_GT(grandchild, 0);
  const int group = (*cmd)->Pid();
  EXPECT_EQ(GroupMembers(group), 2);

  ASSERT_TRUE((*cmd)->Kill().has_value());
  (void)(*cmd)->Wait();
  EXPECT_EQ(GroupMembers(group), 1);  // the leader is gone, the orphan still runs
  ASSERT_EQ(::kill(grandchild, SIGKILL), 0);
  ASSERT_TRUE(WaitGone(grandchild));
  EXPECT_EQ(GroupMembers(group), 0);
}

// The child survives SIGTERM (its handler only reports it); the grandchild does not. The grace
// runs on a fake clock, so the test decides when it is over.
TEST(GroupTest, ChildIgnoringTermIsKilledWhenTheGraceEnds) {
  base::FakeClock clock;
  auto [ctx, cancel] = base::WithCancel(base::Background());
  auto cmd = Command::Make(ctx, "/bin/sh",
                           {"-c",
                            "sleep 60 & echo \"grandchild $!\"; trap 'echo term' TERM; "
                            "echo ready; while :; do sleep 0.05; done"});
  ASSERT_TRUE(cmd.has_value());
  Transcript out;
  (*cmd)->SetStdout(out.Sink());
  Stoppable(**cmd);
  (*cmd)->SetClock(clock);
  ASSERT_TRUE((*cmd)->Start().has_value());
  ASSERT_TRUE(out.WaitFor("ready"));
  const int grandchild = NumberAfter(out.Text(), "grandchild ");
  ASSERT_GT(grandchild, 0);

  cancel();
  ASSERT_TRUE(out.WaitFor("term"));   // the child got SIGTERM and went on
  EXPECT_TRUE(WaitGone(grandchild));  // the grandchild got it too and ended
  EXPECT_EQ(clock.PendingTimers(), 1u);

  clock.Advance(2900ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE((*cmd)->Signal(0).has_value()) << "killed before the grace was over";
  EXPECT_FALSE(Gone((*cmd)->Pid()));

  clock.Advance(100ms);
  base::Status st = (*cmd)->Wait();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "signal: killed");
  ASSERT_TRUE((*cmd)->State().has_value());
  EXPECT_EQ((*cmd)->State()->Signal(), SIGKILL);
}

// The same on the real clock, end to end: the child ignores SIGTERM outright.
TEST(GroupTest, CancelledStoppableCommandEndsAfterTheRealGrace) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  auto cmd = Command::Make(ctx, "/bin/sh", {"-c", "trap '' TERM; echo ready; exec sleep 60"});
  ASSERT_TRUE(cmd.has_value());
  Transcript out;
  (*cmd)->SetStdout(out.Sink());
  Stoppable(**cmd);
  ASSERT_TRUE((*cmd)->Start().has_value());
  ASSERT_TRUE(out.WaitFor("ready"));
  const auto t0 = std::chrono::steady_clock::now();
  cancel();
  base::Status st = (*cmd)->Wait();
  const auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "signal: killed");
  EXPECT_GE(took, 2900ms) << "the child was killed before its grace";
}

}  // namespace
}  // namespace vantle::proc
