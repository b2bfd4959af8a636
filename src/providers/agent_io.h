// What the runs of the agent programs share: a temporary work folder, bounded buffers for
// their output, a splitter of output into lines, and a bounded file read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vantle::providers {

// The most of an agent program's text (drawing text, Codex's standard output) that is kept,
// and of its standard error (its end).
inline constexpr size_t kMaxAgentText = size_t{64} << 20;
inline constexpr size_t kMaxAgentStderr = size_t{64} << 10;
// The longest output line read; a longer one ends the reading.
inline constexpr size_t kMaxAgentLine = size_t{8} << 20;

// A fresh folder in the system's temporary folder ($TMPDIR, else /tmp) whose name is prefix
// followed by a random part; removed with everything in it when this goes.
class TempDir {
 public:
  static base::Result<TempDir> Make(std::string_view prefix);
  TempDir(TempDir&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir();
  const std::string& Path() const { return path_; }

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The first max bytes written; the rest is dropped.
class Capped {
 public:
  explicit Capped(size_t max) : max_(max) {}
  void Write(std::string_view s) { text_.append(s.substr(0, max_ - text_.size())); }
  const std::string& Text() const { return text_; }

 private:
  size_t max_;
  std::string text_;
};

// The last max bytes written.
class Tail {
 public:
  explicit Tail(size_t max) : max_(max) {}
  void Write(std::string_view s);
  std::string Text() const;

 private:
  size_t max_;
  std::string buf_;
};

// Cuts a stream into lines (without the line feed). A line longer than maxLine ends the
// reading: it and everything after it is dropped, though the stream is still consumed.
class LineSplitter {
 public:
  LineSplitter(size_t maxLine, std::function<void(std::string_view)> onLine)
      : max_(maxLine), onLine_(std::move(onLine)) {}
  void Feed(std::string_view chunk);
  // The end of the stream: a last line without a line feed counts too.
  void Finish();
  bool Stopped() const { return stopped_; }

 private:
  size_t max_;
  std::function<void(std::string_view)> onLine_;
  std::string partial_;
  bool stopped_ = false;
};

}  // namespace vantle::providers
