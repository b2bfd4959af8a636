// Starts the real daemon again and again and sends it SIGTERM or SIGINT the very moment its
// listen line has been read, with no pause in between: every such stop must be a clean one
// (exit status 0) that takes the token and discovery files away.
//
// Usage: signal_at_listen_line <vantle-daemon> <rounds>
// The daemon runs with a fresh home folder, a token, no renderer and no login shell to ask for
// a search path (that question may take seconds and is no part of stopping); the result is
// the number of failed rounds (0: all clean). A daemon that prints no line or does not end is
// a failed round once a generous bound has passed, and is killed.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The names in dir that a stopped daemon must not leave: "daemon.json" and "daemon-*.token".
std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "daemon.json" || (name.starts_with("daemon-") && name.ends_with(".token"))) {
      out.push_back(name);
    }
  }
  ::closedir(d);
  return out;
}

void removeAll(const std::string& dir, const std::vector<std::string>& names) {
  for (const auto& n : names) ::unlink((dir + "/" + n).c_str());
}

using Clock = std::chrono::steady_clock;

// Generous bounds: a daemon that needs longer has hung, however slow the machine.
constexpr auto kLineBound = std::chrono::seconds(60);
constexpr auto kExitBound = std::chrono::seconds(30);

// The first line fd gives, read until bound has passed; what arrived by then otherwise.
std::string readLine(int fd, Clock::duration bound) {
  const auto end = Clock::now() + bound;
  std::string line;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return line;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return line;
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n == 1) {
      line += c;
      if (c == '\n') return line;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return line;
  }
}

// Waits for pid to end until bound has passed; then kills it. True when it ended by itself.
bool reap(pid_t pid, int& status, Clock::duration bound) {
  const auto end = Clock::now() + bound;
  for (;;) {
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno != EINTR) return false;
    if (Clock::now() >= end) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <vantle-daemon> <rounds>\n", argv[0]);
    return 2;
  }
  const char* bin = argv[1];
  int rounds = std::atoi(argv[2]);
  char tmpl[] = "/tmp/vantle-signal-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 2;
  }
  std::string home = tmpl;
  std::string run = home + "/run";
  std::string errLog = home + "/daemon.err";
  ::setenv("VANTLE_HOME", home.c_str(), 1);
  ::setenv("VANTLE_TOKEN", "e2e-signal-secret", 1);
  ::setenv("VANTLE_RENDERER", "none", 1);
  ::setenv("VANTLE_DISABLE_WEB_FONTS", "1", 1);
  ::unsetenv("VANTLE_TOKEN_FILE");
  ::unsetenv("VANTLE_LISTEN");
  ::setenv("SHELL", "/bin/false", 1);

  int failed = 0;
  for (int i = 1; i <= rounds; ++i) {
    int sig = i % 2 ? SIGTERM : SIGINT;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return 2;
    pid_t pid = ::fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      int err = ::open(errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (null >= 0) ::dup2(null, STDIN_FILENO);
      ::execl(bin, bin, "serve", "-addr", "127.0.0.1:0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line = readLine(out[0], kLineBound);
    if (!line.empty() && line.back() == '\n') ::kill(pid, sig);  // at once
    int status = 0;
    const bool ended = reap(pid, status, kExitBound);
    ::close(out[0]);

    const char* name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
    std::vector<std::string> left = leftovers(run);
    bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (line.empty() || line.back() != '\n') {
      std::printf("round %d: no listen line (status %d)\n", i, status);
      ++failed;
    } else if (!ended) {
      std::printf("round %d: %s right after %s  still running after %lld s, killed\n", i, name,
                  line.c_str(),
                  static_cast<long long>(
                      std::chrono::duration_cast<std::chrono::seconds>(kExitBound).count()));
      ++failed;
    } else if (!clean || !left.empty()) {
      std::printf("round %d: %s right after %s", i, name, line.c_str());
      if (WIFSIGNALED(status)) {
        std::printf("  ended by signal %d, want exit status 0\n", WTERMSIG(status));
      } else {
        std::printf("  exit status %d\n", WEXITSTATUS(status));
      }
      for (const auto& n : left) std::printf("  left behind: %s\n", n.c_str());
      ++failed;
    }
    removeAll(run, left);
  }
  std::printf("%d of %d rounds failed\n", failed, rounds);
  std::string rm = "rm -rf '" + home + "'";
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", home.c_str());
  return failed == 0 ? 0 : 1;
}
