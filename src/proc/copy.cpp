/*
 * Moves bytes between the caller's data or callbacks and our ends of a child's pipes. Both copy
 * functions wait for the descriptor and the abort together, so a stalled child cannot hold them
 * once the abort fires. Failures go into the CopyResult, where a cut is kept apart from an error,
 * and both functions close the descriptor on the way out.
 */
#include "proc/copy.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "proc/errors.h"

namespace vantle::proc::detail {

namespace {

// An exception that leaves a thread's function ends the process, so it becomes an error here. The
// first one is kept, and later pieces still go to fn.
void Deliver(const Output::WriteFn& fn, std::string_view chunk, CopyResult& res) {
  try {
    fn(chunk);
  } catch (...) {
    // Keep draining, so that the child is not stuck on a full pipe.
    if (!res.err) res.err = base::Error("the output writer threw an exception");
  }
}

}  // namespace

void CopyIn(int fd, const Input& in, const Abort& abort, CopyResult& res) {
  // False means stop copying, for whatever reason. A broken pipe returns false with neither err
  // nor aborted set.
  auto write_all = [&](std::string_view data) -> bool {
    while (!data.empty()) {
      const ssize_t n = WriteNoSigpipe(fd, data.data(), data.size());
      if (n >= 0) {
        // A pipe may take part of the data: 4096 of 32768 bytes leaves 28672 for the next round.
        data.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      // The child closed its input early: what it did not read is not an error of ours.
      if (errno == EPIPE) return false;
      if (errno != EAGAIN) {
        res.err = ErrnoError(errno, "write |1");
        return false;
      }
      const Ready r = WaitReady(fd, POLLOUT, abort);
      if (r == Ready::kAborted) {
        res.aborted = true;
        return false;
      }
      if (r == Ready::kError) {
        res.err = ErrnoError(errno, "write |1");
        return false;
      }
    }
    return true;
  };
  if (in.kind == Input::Kind::kText) {
    write_all(in.text);
  } else {
    std::vector<char> buf(32 * 1024);
    for (;;) {
      // write_all looks at the abort only when the pipe is full, so with a child that reads
      // quickly this check is what stops the loop.
      if (abort.Fired()) {
        res.aborted = true;
        break;
      }
      base::Result<size_t> n = base::Fail("");
      try {
        n = in.reader(std::span<char>(buf));
      } catch (...) {
        n = base::Fail("the input reader threw an exception");
      }
      if (!n) {
        res.err = n.error();
        break;
      }
      if (*n == 0) break;
      // The count comes from the caller's reader; limiting it to the buffer keeps the view inside
      // buf.
      if (!write_all(std::string_view(buf.data(), std::min(*n, buf.size())))) break;
    }
  }
  // Closing is what gives the child its end of input.
  CloseFd(fd);
}

void CopyOut(int fd, const Output::WriteFn& fn, const Abort& abort, CopyResult& res) {
  std::vector<char> buf(32 * 1024);
  for (;;) {
    const Ready r = WaitReady(fd, POLLIN, abort);
    if (r == Ready::kAborted) {
      // Keep what was written before the cut (within a bound); report the cut only when the
      // stream had not ended by then.
      size_t left = kDrainAfterAbort;
      res.aborted = true;
      while (left > 0) {
        const ssize_t n = ReadNow(fd, buf.data(), std::min(left, buf.size()));
        // Zero means that the stream had ended by itself, so nothing was cut. A negative result
        // leaves aborted set.
        if (n == 0) res.aborted = false;
        if (n <= 0) break;
        left -= static_cast<size_t>(n);
        Deliver(fn, std::string_view(buf.data(), static_cast<size_t>(n)), res);
      }
      break;
    }
    if (r == Ready::kError) {
      res.err = ErrnoError(errno, "read |0");
      break;
    }
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      // Back to WaitReady, so that the abort is looked at again before the next read.
      if (errno == EAGAIN || errno == EINTR) continue;
      res.err = ErrnoError(errno, "read |0");
      break;
    }
    Deliver(fn, std::string_view(buf.data(), static_cast<size_t>(n)), res);
  }
  CloseFd(fd);
}

}  // namespace vantle::proc::detail
