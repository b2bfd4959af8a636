/*
 * Moves bytes through the parent's end of a child's pipe while other threads may close it or fire
 * the abort. Read and Write bracket their work with Enter and Leave, which count the calls using
 * the descriptor. The mutex guards that bookkeeping and is not held while waiting, so Close can
 * return while a call is blocked.
 */
#include "proc/pipe.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "proc/errors.h"
#include "proc/fdutil.h"

namespace vantle::proc {

namespace detail {

PipeEnd::PipeEnd(int fd, std::shared_ptr<Abort> abort)
    : fd_(fd), abort_(std::move(abort)), drain_left_(kDrainAfterAbort) {}

PipeEnd::~PipeEnd() { CloseFd(fd_); }

int PipeEnd::Enter() {
  std::lock_guard lock(mu_);
  if (closed_ || fd_ < 0) return -1;
  ++active_;
  return fd_;
}

void PipeEnd::Leave() {
  std::lock_guard lock(mu_);
  // The last call out finishes a Close that came while it was running. Closing earlier could let
  // the system give the same number to another file in the middle of a read or write.
  if (--active_ == 0 && closed_ && fd_ >= 0) {
    CloseFd(fd_);
    fd_ = -1;
  }
}

base::Result<size_t> PipeEnd::Read(std::span<char> buf) {
  const int fd = Enter();
  if (fd < 0) return base::Fail(ErrClosed);
  // This stays the answer when the abort has fired and nothing is waiting or the bound is used up.
  base::Result<size_t> result = base::Fail(ErrClosed);
  for (;;) {
    const Ready r = WaitReady(fd, POLLIN, *abort_);
    if (r == Ready::kAborted) {
      // Cut short: hand out what was already waiting, within the bound, then refuse.
      std::lock_guard lock(mu_);
      // drain_left_ lasts across calls: full reads of 32 KiB use up the 1 MiB after 32 of them.
      const size_t want = std::min(buf.size(), drain_left_);
      const ssize_t n = want > 0 ? ReadNow(fd, buf.data(), want) : -1;
      if (n > 0) {
        drain_left_ -= static_cast<size_t>(n);
        result = static_cast<size_t>(n);
      } else if (n == 0) {
        result = size_t{0};
      }
      break;
    }
    if (r == Ready::kError) {
      result = base::Fail(ErrnoError(errno, "read |0"));
      break;
    }
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n >= 0) {
      result = static_cast<size_t>(n);
      break;
    }
    // Another reader may have taken the bytes between the poll and the read, so wait again.
    if (errno == EAGAIN || errno == EINTR) continue;
    result = base::Fail(ErrnoError(errno, "read |0"));
    break;
  }
  Leave();
  return result;
}

base::Status PipeEnd::Write(std::string_view data) {
  const int fd = Enter();
  if (fd < 0) return base::Fail(ErrClosed);
  base::Status result = base::Ok();
  while (!data.empty()) {
    const ssize_t n = WriteNoSigpipe(fd, data.data(), data.size());
    if (n >= 0) {
      // A pipe may take only part of the data; the loop goes on with the rest. After an error the
      // child may already have received the beginning.
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      result = base::Fail(ErrnoError(errno, "write |1"));
      break;
    }
    const Ready r = WaitReady(fd, POLLOUT, *abort_);
    if (r == Ready::kAborted) {
      result = base::Fail(ErrClosed);
      break;
    }
    if (r == Ready::kError) {
      result = base::Fail(ErrnoError(errno, "write |1"));
      break;
    }
  }
  Leave();
  return result;
}

base::Status PipeEnd::Close() {
  std::lock_guard lock(mu_);
  if (closed_) return base::Fail(ErrClosed);
  closed_ = true;
  if (active_ == 0 && fd_ >= 0) {
    CloseFd(fd_);
    fd_ = -1;
  }
  return base::Ok();
}

void PipeEnd::Shutdown() { (void)Close(); }

}  // namespace detail

base::Result<std::string> PipeReader::ReadAll() {
  std::string out;
  char buf[32 * 1024];
  for (;;) {
    auto n = Read(buf);
    // An error is returned in place of the text gathered so far.
    if (!n) return base::Fail(n.error());
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

}  // namespace vantle::proc
