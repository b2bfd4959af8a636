// Descriptor helpers shared by the command's copying threads and the pipe ends it hands out.
// Internal to proc.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>

namespace vantle::proc::detail {

// A one-shot alarm that wakes every poll waiting on a command's streams: once fired, its
// descriptor stays readable for good. Copying threads and pipe ends give up when it fires.
class Abort {
 public:
  // Check Valid(): making the descriptor fails only when the process is out of them.
  Abort();
  ~Abort();
  Abort(const Abort&) = delete;
  Abort& operator=(const Abort&) = delete;

  bool Valid() const { return fd_ >= 0; }
  // Why the descriptor could not be made (an error number), 0 when Valid.
  int Error() const { return err_; }
  void Fire();
  bool Fired() const { return fired_.load(std::memory_order_acquire); }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int err_ = 0;
  std::atomic<bool> fired_{false};
};

enum class Ready { kReady, kAborted, kError };

// Waits until fd is ready for events (POLLIN or POLLOUT; hang-up and errors count as ready, so
// the following read or write reports them) or abort fires. Retries on EINTR.
Ready WaitReady(int fd, short events, const Abort& abort);

// What may still be read from a stream after the abort fired: the bytes that were already
// waiting in the pipe, up to a bound, so that output written before the cut is not lost to a
// slow reader, while a writer that never stops cannot hold the reader for good.
inline constexpr size_t kDrainAfterAbort = 1 << 20;

// One read(2) that does not wait: the count, 0 at the end of the stream, or -1 (errno set;
// EAGAIN when nothing is waiting).
ssize_t ReadNow(int fd, void* buf, size_t n);

// write(2) without a SIGPIPE: a write to a pipe whose reader is gone returns -1 with EPIPE
// even when the process has not ignored the signal.
ssize_t WriteNoSigpipe(int fd, const void* data, size_t n);

// Sets O_NONBLOCK on fd's open file description; false (errno set) on failure.
bool SetNonblocking(int fd);

// close(2) that ignores -1 and EINTR.
void CloseFd(int fd);

}  // namespace vantle::proc::detail
