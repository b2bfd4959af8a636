#include "desktop/external/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace vantle::desktop::external {
namespace {

// Waits for the openers that were started, so none is left a zombie, without anyone waiting
// for them: one thread, started with the first opener, checks every so often.
class Reaper {
 public:
  void Add(pid_t pid) {
    std::lock_guard lock(mu_);
    pids_.push_back(pid);
    if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token st) { loop(st); });
  }

 private:
  void loop(std::stop_token stop) {
    while (!stop.stop_requested()) {
      {
        std::lock_guard lock(mu_);
        std::erase_if(pids_, [](pid_t p) {
          int status = 0;
          pid_t r = waitpid(p, &status, WNOHANG);
          return r == p || (r < 0 && errno == ECHILD);
        });
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  std::mutex mu_;
  std::vector<pid_t> pids_;
  std::jthread thread_;  // last: stopped and joined before the list goes
};

Reaper& reaper() {
  static Reaper r;
  return r;
}

}  // namespace

base::Status StartXdgOpen(const std::string& link) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(link.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawnp looks the program up on PATH and execs it directly: the link never meets a
  // shell. An exec failure (missing, not executable) comes back as its error number.
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return base::Fail(std::strerror(rc));
  reaper().Add(pid);
  return {};
}

base::Status open_url(std::string_view link, const AllowList& list, const Opener& opener) {
  if (!Allowed(link, list)) return base::Fail("not an allowed link: " + std::string(link));
  if (!opener) return base::Fail("no link opener");
  return opener(std::string(link));
}

}  // namespace vantle::desktop::external
