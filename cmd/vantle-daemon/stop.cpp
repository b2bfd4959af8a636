#include "stop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace vantle::cmd {
namespace {

// The signal pipe: made once, never closed, so a handler running late on another thread can
// never write into a reused descriptor. Both ends are non-blocking: a full pipe already holds
// a wake-up, and the watcher drains whatever is there.
int sigRead = -1;
int sigWrite = -1;

void makeSignalPipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      sigRead = fds[0];
      sigWrite = fds[1];
    }
  });
}

extern "C" void onStopSignal(int) {
  int saved = errno;
  char b = 's';
  [[maybe_unused]] ssize_t n = ::write(sigWrite, &b, 1);
  errno = saved;
}

void drain(int fd) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

void setHandler(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

StopSignals::StopSignals() {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  ctx_ = std::move(ctx);
  cancel_ = std::move(cancel);
  makeSignalPipe();
  if (sigRead < 0) return;  // no pipe: only Stop ends the context
  drain(sigRead);           // a wake-up left by an earlier watcher
  setHandler(onStopSignal);
  watcher_ = std::thread([this] {
    pollfd p{sigRead, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    drain(sigRead);
    Stop();
  });
}

StopSignals::~StopSignals() {
  Stop();
  if (watcher_.joinable()) watcher_.join();
}

void StopSignals::Stop() {
  // Default handling first, so a second signal while shutting down ends the process.
  setHandler(SIG_DFL);
  cancel_();
  if (sigWrite >= 0) {
    char b = 'x';
    [[maybe_unused]] ssize_t n = ::write(sigWrite, &b, 1);
  }
}

InputWatcher::InputWatcher(int fd, base::CancelFunc done) {
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    wake_[0] = wake_[1] = -1;
  }
  reader_ = std::thread([wake = wake_[0], fd, done = std::move(done)] {
    char buf[4096];
    for (;;) {
      pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      int n = ::poll(p, wake >= 0 ? 2 : 1, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;  // cannot wait any more: count it as the end of the input
      }
      if (p[1].revents != 0) return;  // the watch was ended
      if (p[0].revents & POLLNVAL) break;
      if (p[0].revents == 0) continue;
      ssize_t got = ::read(fd, buf, sizeof buf);
      if (got > 0) continue;
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      break;  // end of file or a read error
    }
    done();
  });
}

InputWatcher::~InputWatcher() {
  if (wake_[1] >= 0) {
    char b = 'x';
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &b, 1);
  }
  // Without a wake pipe the reader cannot be told to end; it keeps only its own copies.
  if (reader_.joinable()) {
    if (wake_[1] >= 0) {
      reader_.join();
    } else {
      reader_.detach();
    }
  }
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace vantle::cmd
