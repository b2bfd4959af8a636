/*
 * Builds each record as one line of text and hands it to a sink. Logger::Log checks the level
 * first, then formats time, level, message, With text and call attributes into a local string, and
 * takes the lock just for the sink call. Copies and With children point to the same Shared, while
 * the With text belongs to the handle. A null shared_ is what makes a logger discard. The
 * process-wide logger is a separate slot with its own mutex.
 */
#include "base/log.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/gofmt.h"
#include "base/strings.h"
#include "base/utf8.h"

namespace vantle::base {

namespace {

// slog's rule: bare unless empty or holding a space, '=', '"', a control character, invalid
// UTF-8 (or U+FFFD), or a character that is white space or not printable.
bool NeedsQuoting(std::string_view s) {
  if (s.empty()) return true;
  for (size_t i = 0; i < s.size();) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and pass
    // for ASCII below.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == ' ' || c == '=' || c == '"' || c < 0x20) return true;
      ++i;
      continue;
    }
    utf8::Decoded d = utf8::Decode(s, i);
    if (d.rune == utf8::kRuneError || IsSpace(d.rune) || !IsPrint(d.rune)) return true;
    i += d.size;
  }
  return false;
}

void AppendText(std::string& out, std::string_view s) {
  if (NeedsQuoting(s)) {
    AppendQuote(out, s);
  } else {
    out.append(s);
  }
}

// "2006-01-02T15:04:05.000Z": UTC, always three fraction digits, as slog writes record times.
void AppendTimeMillis(std::string& out, SysTime t) {
  using namespace std::chrono;
  // A whole-second stamp has no fraction, so format from the second and add the millis.
  auto ms = floor<milliseconds>(t);
  // floor, unlike a cast, rounds down before 1970 too, so ms - secs stays within 0 to 999: one
  // millisecond before the epoch gives second -1 and 999.
  auto secs = floor<seconds>(ms);
  std::string text = FormatRFC3339(secs);  // ends with 'Z'
  text.pop_back();
  out.append(text);
  int millis = static_cast<int>((ms - secs).count());
  out.push_back('.');
  // Digits are picked one by one to keep leading zeros: 7 gives 0, 0, 7.
  out.push_back(static_cast<char>('0' + millis / 100));
  out.push_back(static_cast<char>('0' + millis / 10 % 10));
  out.push_back(static_cast<char>('0' + millis % 10));
  out.push_back('Z');
}

std::string_view LevelText(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug: return "DEBUG";
    case LogLevel::kInfo: return "INFO";
    case LogLevel::kWarn: return "WARN";
    case LogLevel::kError: return "ERROR";
  }
  // Reached when a number outside the four names was cast to LogLevel.
  return "INFO";
}

// The space comes before each pair, so the result can follow the message, or an earlier With text,
// with no separator logic.
void AppendAttrs(std::string& out, LogAttrs attrs) {
  for (const LogAttr& a : attrs) {
    out.push_back(' ');
    AppendText(out, a.key);
    out.push_back('=');
    a.value.AppendTo(out);
  }
}

// write may accept just part of the data, so the rest is offered again until nothing is left.
void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // Interrupted by a signal before anything was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

// Strings and error texts pass through the quoting rule; the other kinds are appended bare.
// Unsigned numbers have their own branch so that values above the int64_t range don't turn
// negative.
void LogValue::AppendTo(std::string& out) const {
  struct Visitor {
    std::string& out;
    void operator()(const std::string& s) { AppendText(out, s); }
    void operator()(int64_t n) { out.append(FormatInt(n)); }
    void operator()(uint64_t n) { out.append(std::to_string(n)); }
    void operator()(double d) { out.append(FormatFloatG(d)); }
    void operator()(bool b) { out.append(b ? "true" : "false"); }
    void operator()(const base::Error& e) { AppendText(out, e.Text()); }
    void operator()(std::chrono::nanoseconds d) { out.append(FormatDuration(d)); }
    void operator()(SysTime t) { AppendTimeMillis(out, t); }
  };
  std::visit(Visitor{out}, v_);
}

// Reached through a pointer to const, hence the mutable mutex. Sink, level and clock don't change
// after construction, so they are read without the lock; a clock used from several threads must
// therefore allow concurrent Now calls.
struct Logger::Shared {
  Sink sink;
  LogLevel level;
  Clock* clock;
  mutable std::mutex mu;  // one record at a time reaches the sink
};

Logger::Logger() = default;

Logger::Logger(Sink sink, LogOptions options) {
  // Calling an empty std::function would throw at the first record.
  if (!sink) return;  // a logger without a sink discards
  auto shared = std::make_shared<Shared>();
  shared->sink = std::move(sink);
  shared->level = options.level;
  shared->clock = options.clock != nullptr ? options.clock : &RealClock();
  shared_ = std::move(shared);
}

Logger Logger::Stderr(LogOptions options) {
  return Logger([](std::string_view record) { WriteAll(STDERR_FILENO, record); }, options);
}

Logger Logger::Discard() { return Logger(); }

bool Logger::Enabled(LogLevel level) const {
  return shared_ != nullptr && static_cast<int>(level) >= static_cast<int>(shared_->level);
}

// The time is read before the lock is taken, so records from different threads can reach the sink
// slightly out of time order. The sink runs with mu held and must not log through this logger or a
// copy of it: the mutex is not recursive.
void Logger::Log(LogLevel level, std::string_view msg, LogAttrs attrs) const {
  if (!Enabled(level)) return;
  std::string rec;
  rec.reserve(96 + msg.size() + prefix_.size());
  rec.append("time=");
  AppendTimeMillis(rec, shared_->clock->Now());
  rec.append(" level=");
  rec.append(LevelText(level));
  rec.append(" msg=");
  AppendText(rec, msg);
  rec.append(prefix_);
  AppendAttrs(rec, attrs);
  rec.push_back('\n');
  std::lock_guard lock(shared_->mu);
  shared_->sink(rec);
}

// Values are formatted once, here, and stay as they were at this moment. Chained calls append, so
// outer attributes come first, and a repeated key is written twice.
Logger Logger::With(LogAttrs attrs) const {
  Logger out = *this;
  if (shared_ != nullptr) AppendAttrs(out.prefix_, attrs);
  return out;
}

namespace {

std::mutex& DefaultMutex() {
  static std::mutex mu;
  return mu;
}

// Call with DefaultMutex held, and don't let the reference outlive the lock.
Logger& DefaultSlot() {
  static Logger logger = Logger::Stderr();
  return logger;
}

}  // namespace

// Returns a copy, so logging happens outside this lock, and a later SetDefault leaves handles
// already given out unchanged.
Logger Default() {
  std::lock_guard lock(DefaultMutex());
  return DefaultSlot();
}

void SetDefault(Logger logger) {
  std::lock_guard lock(DefaultMutex());
  DefaultSlot() = std::move(logger);
}

}  // namespace vantle::base
