// Collecting what a tracing program writes, within a limit.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vantle::trace {

// Tracer output is read up to this size.
inline constexpr size_t maxOutput = 64u << 20;
// Diagnostics kept for an error message.
inline constexpr size_t maxMessage = 64u << 10;

// Keeps the first limit bytes written to it; over is set once more arrived, and onOver (when
// given) runs the first time that happens.
struct Capped {
  explicit Capped(size_t limit, std::function<void()> onOver = nullptr)
      : limit(limit), onOver(std::move(onOver)) {}

  void Add(std::string_view s) {
    if (text.size() + s.size() > limit) {
      text.append(s.substr(0, limit - text.size()));
      if (!over && onOver) onOver();
      over = true;
      return;
    }
    text.append(s);
  }

  size_t limit;
  std::function<void()> onOver;
  std::string text;
  bool over = false;
};

}  // namespace vantle::trace
