// Where a child's standard streams come from and go to.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantle::proc {

// The child's standard input. The default is Null: the daemon's own standard input is passed
// on only when asked for.
struct Input {
  // Fills buf and returns how many bytes it wrote, 0 at the end of the input, or an error.
  // It runs on a thread the command owns and should return promptly: a reader that blocks
  // for good holds up Wait.
  using ReadFn = std::function<base::Result<size_t>(std::span<char> buf)>;

  enum class Kind { kNull, kInherit, kText, kReader, kFd, kPipe };

  // An input that ends at once (/dev/null).
  static Input Null() { return Input{}; }
  // The daemon's own standard input.
  static Input Inherit() { return Of(Kind::kInherit); }
  // These bytes, then the end of input; fed by a thread the command owns.
  static Input Text(std::string data) {
    Input in = Of(Kind::kText);
    in.text = std::move(data);
    return in;
  }
  // Whatever fn yields, fed by a thread the command owns.
  static Input Reader(ReadFn fn) {
    Input in = Of(Kind::kReader);
    in.reader = std::move(fn);
    return in;
  }
  // An open descriptor of the caller's; the child gets its own copy at Start, so the caller
  // keeps and closes fd.
  static Input Fd(int fd) {
    Input in = Of(Kind::kFd);
    in.fd = fd;
    return in;
  }

  Kind kind = Kind::kNull;
  std::string text;
  ReadFn reader;
  int fd = -1;

 private:
  static Input Of(Kind k) {
    Input in;
    in.kind = k;
    return in;
  }
};

// The child's standard output or error. The default is Null.
struct Output {
  // Receives the bytes in the order the child wrote them, on a thread the command owns; the
  // last call has happened when Wait returns.
  using WriteFn = std::function<void(std::string_view chunk)>;

  enum class Kind { kNull, kInherit, kWriter, kFd, kPipe, kSameAsStdout };

  // Discarded (/dev/null).
  static Output Null() { return Output{}; }
  // The daemon's own stream of the same number (standard output or standard error).
  static Output Inherit() { return Of(Kind::kInherit); }
  // Copied to fn by a thread the command owns.
  static Output Writer(WriteFn fn) {
    Output out = Of(Kind::kWriter);
    out.writer = std::move(fn);
    return out;
  }
  // An open descriptor of the caller's, copied for the child at Start.
  static Output Fd(int fd) {
    Output out = Of(Kind::kFd);
    out.fd = fd;
    return out;
  }
  // For standard error only: the very same destination as standard output ("2>&1").
  static Output SameAsStdout() { return Of(Kind::kSameAsStdout); }

  Kind kind = Kind::kNull;
  WriteFn writer;
  int fd = -1;

 private:
  static Output Of(Kind k) {
    Output out;
    out.kind = k;
    return out;
  }
};

}  // namespace vantle::proc
