// Running an outside agent program: one child in its own process group, its output handed over
// line by line, the tail of its standard error kept for error messages, and the whole group
// stopped when the run is cancelled. Backends never start processes themselves: each holds a
// Process, which the engine sets to RunProcess and tests may replace.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vantle::agent {

// The grace between SIGTERM to the program's group and the hard stop.
inline constexpr std::chrono::seconds stopGrace{3};
// The longest output line delivered (32 MiB); a longer one ends line delivery for the run.
inline constexpr size_t maxLine = 32 * 1024 * 1024;
// How long the login shell may take to report its search path.
inline constexpr std::chrono::seconds loginPathTimeout{5};

// An in-memory synchronous pipe: Write waits until the reader has taken all of the bytes (or
// either end closed). The writing end belongs to the backend, the reading end to the runner.
class InputPipe {
 public:
  // Hands data to the reader; fails once either end is closed.
  base::Status Write(std::string_view data);
  // The writer's close: the reader sees the end of the input. Idempotent.
  void Close();

  // Up to buf.size() bytes, waiting for a writer; 0 at the end of the input.
  size_t Read(std::span<char> buf);
  // The reader's close: pending and later writes fail, pending and later reads return 0.
  void CloseRead();
  // True once the writer closed and every byte was read, or the reader closed.
  bool Finished() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::string_view pending_;  // the bytes of the write in progress
  bool closed_ = false;
  bool readClosed_ = false;
};

// One program to run.
struct Command {
  std::string path = {};               // the program
  std::vector<std::string> args = {};  // its arguments
  std::string dir = {};                // working folder; empty for the daemon's own
  std::string stdinText = {};           // text given as standard input
  std::shared_ptr<InputPipe> input = {};  // used as standard input instead of Stdin when set
  // Entries "NAME=value" added to the program's environment (a later one wins). The program
  // starts from the daemon's environment without the daemon's token and provider keys.
  std::vector<std::string> env = {};
  // Secret variables of the daemon's own environment (provider keys) that the program may
  // see; the daemon's token is never among them.
  std::vector<std::string> keep = {};
};

// Receives each non-empty, trimmed line of standard output, in order, on the calling thread.
using LineFunc = std::function<void(std::string_view line)>;

// How a program run ended: the trimmed tail of its standard error, and the run's error.
struct ProcessResult {
  std::string tail = {};
  base::Status err = {};
};

// Runs a command to its end: (context, command, line callback) → its result.
using Process = std::function<ProcessResult(const base::Context& ctx, const Command& cmd,
                                            const LineFunc& onLine)>;

// The Process of every backend. Errors: those of making the command, unchanged; "stdout pipe:
// %w"; "start %s: %w"; "%s exited: %w" (the program's file name); or the context's error once
// it ended, which wins over the exit status the stop caused.
ProcessResult RunProcess(const base::Context& ctx, const Command& cmd, const LineFunc& onLine);

// The last line of the trimmed text, itself trimmed; "" for empty text.
std::string lastLine(std::string_view text);

// The login path entries first, then the current ones not already present; empty entries
// dropped.
std::string mergePath(std::string_view loginPath, std::string_view currentPath);

// Asks the user's login shell for its search path once per process and merges it in front of
// the daemon's (see proc::SetSearchPath); later calls return at once.
void useLoginPath();

// The search path the shell prints when started as a login shell, or nothing when it fails,
// prints nothing usable or takes longer than timeout.
std::optional<std::string> loginShellPath(const std::string& shell,
                                          std::chrono::nanoseconds timeout = loginPathTimeout);

// The path between the first two markers of the shell's output, when the output holds at
// least two markers.
std::optional<std::string> markedPath(std::string_view output);

// At most the last 8192 bytes written to it.
class tailBuffer {
 public:
  static constexpr size_t kMax = 8192;
  void Write(std::string_view data);
  // The content with surrounding white space trimmed.
  std::string String() const;

 private:
  mutable std::mutex mu_;
  std::string buf_;
};

}  // namespace vantle::agent
