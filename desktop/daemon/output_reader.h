// The reader of the daemon's standard output. The daemon's first line is its listen line; the
// reader hands that line (or the end of the output, or a read error) to whoever waits for it,
// then reads and discards everything else until the output ends, so the daemon never blocks
// on a full pipe however much it writes later.
//
// The reader runs on a thread of its own, owned by the OutputReader: it polls the output
// together with a wake-up pipe, so Stop can end and join it even while a process the daemon
// started still holds the output open.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vantle::desktop::daemon {

// What the reader found first.
struct FirstOutput {
  enum class Kind {
    kLine,   // a line of text, without its "\n" and a "\r" right before it
    kEnd,    // the output ended before any byte
    kError,  // reading failed, or the line is not valid UTF-8
  };
  Kind kind = Kind::kEnd;
  std::string text;  // the line, or the error's text
};

class OutputReader {
 public:
  // The size of each read.
  static constexpr size_t kBufferSize = 8192;

  // Starts reading fd, which the reader owns and closes. When the thread (or its wake-up pipe)
  // cannot be made, the program cannot go on: it writes "failed to spawn thread" to standard
  // error and ends.
  explicit OutputReader(int fd);
  // Stop().
  ~OutputReader();
  OutputReader(const OutputReader&) = delete;
  OutputReader& operator=(const OutputReader&) = delete;

  // Waits at most timeout for the first result; nothing when none came in time.
  std::optional<FirstOutput> WaitFirst(std::chrono::nanoseconds timeout);

  // Ends the reading wherever it is and joins the thread. Later calls do nothing.
  void Stop();

 private:
  struct Channel {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<FirstOutput> first;
  };

  static void Run(int fd, int wake_fd, std::shared_ptr<Channel> channel);

  std::shared_ptr<Channel> channel_;
  int wake_write_ = -1;
  std::thread thread_;
};

}  // namespace vantle::desktop::daemon
