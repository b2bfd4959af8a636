// Stopping the real daemon: SIGTERM the moment its listen line is read, and SIGTERM after it
// has been up for a second; the time from the signal to the process's end. Each round starts a
// new daemon (not timed) with a fresh home folder, a token, no renderer and no login shell to
// ask.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "fsx/testdir.h"

extern char** environ;

namespace {

struct Daemon {
  pid_t pid = 0;
  int out = -1;
};

// The daemon started with its standard output on a pipe, after its listen line; pid 0 when it
// did not start or printed no line within a minute.
Daemon startDaemon(const std::string& home) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string h = "VANTLE_HOME=" + home;
  std::string path = std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin");
  char token[] = "VANTLE_TOKEN=bench-token";
  char renderer[] = "VANTLE_RENDERER=none";
  char fonts[] = "VANTLE_DISABLE_WEB_FONTS=1";
  char shell[] = "SHELL=/bin/false";
  char* env[] = {h.data(), path.data(), token, renderer, fonts, shell, nullptr};
  char prog[] = VANTLE_DAEMON_BIN;
  char a1[] = "serve";
  char a2[] = "-addr";
  char a3[] = "127.0.0.1:0";
  char* argv[] = {prog, a1, a2, a3, nullptr};
  Daemon d;
  int rc = posix_spawn(&d.pid, prog, &actions, nullptr, argv, env);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return {};
  }
  d.out = fds[0];
  pollfd p{d.out, POLLIN, 0};
  char c = 0;
  while (::poll(&p, 1, 60000) == 1 && ::read(d.out, &c, 1) == 1 && c != '\n') {
  }
  if (c != '\n') {
    ::kill(d.pid, SIGKILL);
    ::waitpid(d.pid, nullptr, 0);
    ::close(d.out);
    return {};
  }
  return d;
}

void stopRounds(benchmark::State& state, std::chrono::milliseconds upFor) {
  vantle::fsx::TestDir home;
  for (auto _ : state) {
    state.PauseTiming();
    Daemon d = startDaemon(home.Path());
    if (d.pid == 0) {
      state.SkipWithError("the daemon did not start");
      break;
    }
    std::this_thread::sleep_for(upFor);
    state.ResumeTiming();
    ::kill(d.pid, SIGTERM);
    int status = 0;
    while (::waitpid(d.pid, &status, 0) < 0 && errno == EINTR) {
    }
    state.PauseTiming();
    ::close(d.out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the daemon did not stop cleanly");
      break;
    }
    state.ResumeTiming();
  }
}

void BM_StopAtListenLine(benchmark::State& state) { stopRounds(state, std::chrono::milliseconds(0)); }
BENCHMARK(BM_StopAtListenLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(4);

void BM_StopAfterOneSecond(benchmark::State& state) {
  stopRounds(state, std::chrono::milliseconds(1000));
}
BENCHMARK(BM_StopAfterOneSecond)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(4);

}  // namespace

BENCHMARK_MAIN();
