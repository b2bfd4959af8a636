// The parent's ends of pipes to a child's standard streams (Command::StdinPipe, StdoutPipe,
// StderrPipe). The command closes them once Wait returns, and cuts them short when its wait
// delay runs out, so a reader blocked on a pipe that a grandchild holds open comes back.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::proc {

namespace detail {
class Abort;

// One end of a pipe: its descriptor, closed exactly once, never while a call is using it.
class PipeEnd {
 public:
  PipeEnd(int fd, std::shared_ptr<Abort> abort);
  ~PipeEnd();

  // Read or write with the command's abort honoured.
  base::Result<size_t> Read(std::span<char> buf);
  base::Status Write(std::string_view data);
  // The owner's close: an error (ErrClosed) when it was already closed.
  base::Status Close();
  // The command's close after Wait: later calls fail with ErrClosed.
  void Shutdown();

 private:
  int Enter();  // the descriptor, or -1 when closed
  void Leave();

  std::mutex mu_;
  int fd_;
  int active_ = 0;
  bool closed_ = false;
  std::shared_ptr<Abort> abort_;
  size_t drain_left_;  // what may still be read once the abort fired
};
}  // namespace detail

// Reads what the child writes to its standard output or error.
class PipeReader {
 public:
  explicit PipeReader(std::shared_ptr<detail::PipeEnd> end) : end_(std::move(end)) {}

  // Up to buf.size() bytes; 0 at the end of the stream (every writer closed it). ErrClosed
  // after Close, after Wait, or once the command's wait delay cut the stream short (what was
  // already waiting in the pipe is still handed out first, up to 1 MiB).
  base::Result<size_t> Read(std::span<char> buf) { return end_->Read(buf); }
  // Everything up to the end of the stream.
  base::Result<std::string> ReadAll();
  base::Status Close() { return end_->Close(); }

 private:
  std::shared_ptr<detail::PipeEnd> end_;
};

// Writes to the child's standard input.
class PipeWriter {
 public:
  explicit PipeWriter(std::shared_ptr<detail::PipeEnd> end) : end_(std::move(end)) {}

  // All of data, waiting while the pipe is full. "write |1: broken pipe" once the child has
  // closed its input; ErrClosed after Close or Wait.
  base::Status Write(std::string_view data) { return end_->Write(data); }
  // The child sees the end of its input.
  base::Status Close() { return end_->Close(); }

 private:
  std::shared_ptr<detail::PipeEnd> end_;
};

}  // namespace vantle::proc
