#include "stop.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>

#include <gtest/gtest.h>

namespace vantle::cmd {
namespace {

using namespace std::chrono_literals;

void (*handlerOf(int sig))(int) {
  struct sigaction sa {};
  ::sigaction(sig, nullptr, &sa);
  return sa.sa_handler;
}

TEST(StopSignalsTest, EitherSignalEndsTheContextAndDefaultsComeBack) {
  for (int sig : {SIGTERM, SIGINT}) {
    StopSignals stop;
    EXPECT_NE(handlerOf(sig), SIG_DFL);
    EXPECT_FALSE(stop.Context().Done());
    ASSERT_EQ(::raise(sig), 0);  // caught: the test process goes on
    EXPECT_TRUE(stop.Context().WaitFor(10s)) << sig;
    // Once stopped, a further signal would end the process as usual.
    for (int i = 0; i < 1000 && handlerOf(sig) != SIG_DFL; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(handlerOf(sig), SIG_DFL);
  }
}

TEST(StopSignalsTest, StopEndsTheContextAndALaterWatcherStartsAfresh) {
  {
    StopSignals first;
    first.Stop();
    first.Stop();
    EXPECT_TRUE(first.Context().Done());
  }
  // The wake-up the first one left must not end the second.
  StopSignals second;
  EXPECT_FALSE(second.Context().WaitFor(50ms));
}

struct Pipe {
  int r = -1, w = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    r = fds[0];
    w = fds[1];
  }
  void CloseWrite() {
    if (w >= 0) ::close(w);
    w = -1;
  }
  ~Pipe() {
    CloseWrite();
    ::close(r);
  }
};

TEST(InputWatcherTest, EndOfInputAfterDataCallsDoneOnce) {
  Pipe p;
  auto [ctx, cancel] = base::WithCancel(base::Background());
  std::atomic<int> calls = 0;
  InputWatcher watch(p.r, [&, cancel = cancel] {
    ++calls;
    cancel();
  });
  ASSERT_EQ(::write(p.w, "keep going\n", 11), 11);
  EXPECT_FALSE(ctx.WaitFor(50ms));  // input is read and discarded, not taken as the end
  p.CloseWrite();
  EXPECT_TRUE(ctx.WaitFor(10s));
  EXPECT_EQ(calls.load(), 1);
}

TEST(InputWatcherTest, EndingTheWatchWhileInputIsOpenDoesNotCallDone) {
  Pipe p;
  std::atomic<int> calls = 0;
  {
    InputWatcher watch(p.r, [&] { ++calls; });
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace vantle::cmd
