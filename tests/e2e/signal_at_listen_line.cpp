// Starts the real daemon again and again and sends it SIGTERM or SIGINT the very moment its
// listen line has been read, with no pause in between: every such stop must be a clean one
// (exit status 0) that takes the token and discovery files away.
//
// Usage: signal_at_listen_line <vantle-daemon> <rounds>
// The daemon runs with a fresh home folder, a token and no renderer; the result is the
// number of failed rounds (0: all clean).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    std::string line;
    char c;
    while (true) {
      ssize_t n = ::read(out[0], &c, 1);
      if (n == 1) {
        line += c;
        if (c == '\n') break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    if (!line.empty() && line.back() == '\n') ::kill(pid, sig);  // at once
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(out[0]);

    const char* name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
    std::vector<std::string> left = leftovers(run);
    bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (line.empty() || line.back() != '\n') {
      std::printf("round %d: no listen line (status %d)\n", i, status);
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
