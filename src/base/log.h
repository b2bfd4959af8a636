// Structured key=value logging, one record per line, in the text form of Go's log/slog:
//
//   time=2026-12-14T08:57:09.123Z level=INFO msg="vantle daemon listening" addr=http://127.0.0.1:9373
//
// Keys, the message and text values are written bare unless they are empty or hold a space,
// '=', '"', a control or other non-printable character or invalid UTF-8; then they are quoted
// as by Quote (%q). Numbers print as %d / %g, durations as "1.5s", errors as their text, times
// in UTC with milliseconds. Never log secrets (tokens, keys, request targets that carry them).
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace vantle::base {

enum class LogLevel { kDebug = -4, kInfo = 0, kWarn = 4, kError = 8 };

// The value of one attribute.
class LogValue {
 public:
  LogValue(std::string_view s) : v_(std::string(s)) {}
  LogValue(const char* s) : v_(std::string(s)) {}
  LogValue(std::string s) : v_(std::move(s)) {}
  LogValue(bool b) : v_(b) {}
  template <std::signed_integral T>
  LogValue(T n) : v_(static_cast<int64_t>(n)) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  LogValue(T n) : v_(static_cast<uint64_t>(n)) {}
  LogValue(double d) : v_(d) {}
  LogValue(float f) : v_(static_cast<double>(f)) {}
  LogValue(const Error& e) : v_(e) {}
  template <class Rep, class Period>
  LogValue(std::chrono::duration<Rep, Period> d)
      : v_(std::chrono::duration_cast<std::chrono::nanoseconds>(d)) {}
  LogValue(SysTime t) : v_(t) {}

  // The value as it appears after "key=" (quoted when needed).
  void AppendTo(std::string& out) const;

 private:
  std::variant<std::string, int64_t, uint64_t, double, bool, Error, std::chrono::nanoseconds,
               SysTime>
      v_;
};

struct LogAttr {
  std::string_view key;
  LogValue value;
};

using LogAttrs = std::initializer_list<LogAttr>;

struct LogOptions {
  // Records below this level are dropped.
  LogLevel level = LogLevel::kInfo;
  // Source of the record times; nullptr means RealClock(). Borrowed: must outlive the logger.
  Clock* clock = nullptr;
};

// A logger is a cheap handle; copies share the sink. Thread-safe: each record is formatted
// completely and handed to the sink in one call, under a lock shared by all copies.
class Logger {
 public:
  // Receives one complete record, newline included.
  using Sink = std::function<void(std::string_view record)>;

  // A logger that writes nothing (same as Discard()).
  Logger();
  explicit Logger(Sink sink, LogOptions options = {});

  // Writes to standard error, one write(2) per record.
  static Logger Stderr(LogOptions options = {});
  static Logger Discard();

  void Debug(std::string_view msg, LogAttrs attrs = {}) const { Log(LogLevel::kDebug, msg, attrs); }
  void Info(std::string_view msg, LogAttrs attrs = {}) const { Log(LogLevel::kInfo, msg, attrs); }
  void Warn(std::string_view msg, LogAttrs attrs = {}) const { Log(LogLevel::kWarn, msg, attrs); }
  void Error(std::string_view msg, LogAttrs attrs = {}) const { Log(LogLevel::kError, msg, attrs); }
  void Log(LogLevel level, std::string_view msg, LogAttrs attrs = {}) const;

  // True when a record at level would be written.
  bool Enabled(LogLevel level) const;

  // A logger that adds attrs after the message of every record (slog's With).
  Logger With(LogAttrs attrs) const;

 private:
  struct Shared;
  std::shared_ptr<const Shared> shared_;
  std::string prefix_;  // the With attributes, already formatted (" k=v k2=v2")
};

// The process-wide logger; initially Logger::Stderr() at info level.
Logger Default();
void SetDefault(Logger logger);

}  // namespace vantle::base
