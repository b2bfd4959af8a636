/*
 * Waits for, reads, writes and closes descriptors so that a blocked thread can be called off and
 * signals do no harm. WaitReady polls the stream together with an Abort's eventfd, so one Fire
 * reaches present and later waiters alike. Failures come back through errno, which callers must
 * read before their next system call.
 */
#include "proc/fdutil.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace vantle::proc::detail {

Abort::Abort() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) err_ = errno;
}

Abort::~Abort() { CloseFd(fd_); }

void Abort::Fire() {
  // Only the first caller writes. The flag is set before the write, so a waiter that just missed
  // the flag is still woken by its poll.
  if (fired_.exchange(true, std::memory_order_acq_rel)) return;
  const uint64_t one = 1;
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

Ready WaitReady(int fd, short events, const Abort& abort) {
  for (;;) {
    if (abort.Fired()) return Ready::kAborted;
    struct pollfd fds[2] = {{fd, events, 0}, {abort.fd(), POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Ready::kError;
    }
    // The abort is tested first, so a stream that is constantly ready cannot hide it.
    if (fds[1].revents != 0) return Ready::kAborted;
    if (fds[0].revents != 0) return Ready::kReady;
  }
}

ssize_t WriteNoSigpipe(int fd, const void* data, size_t n) {
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  // A SIGPIPE already pending for another reason must survive; only ours is consumed.
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  ssize_t r = ::write(fd, data, n);
  const int err = errno;
  // The blocked SIGPIPE is now pending on this thread and would be delivered once the old mask
  // returns, so it is taken out here without waiting.
  if (r < 0 && err == EPIPE && !was_pending) {
    const struct timespec zero = {0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return r;
}

ssize_t ReadNow(int fd, void* buf, size_t n) {
  // The descriptors here are non-blocking, but a caller's may not be: ask poll first.
  struct pollfd p = {fd, POLLIN, 0};
  int r;
  while ((r = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
  }
  if (r < 0) return -1;
  if (r == 0) {
    errno = EAGAIN;
    return -1;
  }
  ssize_t got;
  while ((got = ::read(fd, buf, n)) < 0 && errno == EINTR) {
  }
  return got;
}

bool SetNonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void CloseFd(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace vantle::proc::detail
