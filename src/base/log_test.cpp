/*
 * Checks the exact text of records, using a FakeClock for fixed times and a sink that stores what
 * it receives. Single values are tested through LogValue::AppendTo, without a logger. The last two
 * tests cover what is shared: the sink under many threads, and the process-wide default, which has
 * to be put back afterwards.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantle::base {
namespace {

using namespace std::chrono_literals;

// The fraction goes below a millisecond on purpose: 123456789ns must print as .123.
SysTime Stamp() {
  using namespace std::chrono;
  return sys_days(year(2026) / December / 14) + 8h + 57min + 9s + 123456789ns;
}

// The sink keeps a pointer to this object, so a Capture must stay in place for as long as a logger
// made from it is used.
struct Capture {
  std::vector<std::string> records;
  Logger::Sink Sink() {
    // The view points into a string local to Logger::Log, so the text is copied here.
    return [this](std::string_view r) { records.emplace_back(r); };
  }
};

// No level is given, so the default, info, applies to these calls.
TEST(Log, WritesSlogTextRecords) {
  FakeClock clock(Stamp());
  Capture cap;
  Logger log(cap.Sink(), {.clock = &clock});
  log.Info("vantle daemon listening", {{"addr", "http://127.0.0.1:9373"}, {"home", "/root/.vantle"}});
  log.Warn("slow", {{"took", 1500ms}});
  log.Error("autosave failed", {{"err", Error("write /tmp/a b: permission denied")}});
  log.Info("plain");
  ASSERT_EQ(cap.records.size(), 4u);
  EXPECT_EQ(cap.records[0],
            "time=2026-12-14T08:57:09.123Z level=INFO msg=\"vantle daemon listening\" "
            "addr=http://127.0.0.1:9373 home=/root/.vantle\n");
  EXPECT_EQ(cap.records[1], "time=2026-12-14T08:57:09.123Z level=WARN msg=slow took=1.5s\n");
  EXPECT_EQ(cap.records[2],
            "time=2026-12-14T08:57:09.123Z level=ERROR msg=\"autosave failed\" "
            "err=\"write /tmp/a b: permission denied\"\n");
  EXPECT_EQ(cap.records[3], "time=2026-12-14T08:57:09.123Z level=INFO msg=plain\n");

  clock.Set(Stamp() - 123456789ns);  // a whole second still prints three digits
  log.Info("x");
  ASSERT_EQ(cap.records.size(), 5u);
  EXPECT_EQ(cap.records[4], "time=2026-12-14T08:57:09.000Z level=INFO msg=x\n");
}

TEST(Log, ValuesAreQuotedOnlyWhenNeeded) {
  struct Case {
    LogValue value;
    std::string_view want;
  };
  // Beyond quoting, the rows cover the different constructors and variant kinds. A backslash alone
  // doesn't cause quoting. The bytes C2 A0 are a no-break space, which counts as white space and
  // so is quoted and escaped.
  const Case cases[] = {
      {"", R"("")"},
      {"word", "word"},
      {"a b", R"("a b")"},
      {"a=b", R"("a=b")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", "back\\slash"},
      {"tab\there", R"("tab\there")"},
      {"naïve/日本", "naïve/日本"},
      {"\xC2\xA0", R"("\u00a0")"},
      {"bad\xFF", R"("bad\xff")"},
      {std::string("str"), "str"},
      {-5, "-5"},
      {size_t{7}, "7"},
      {1.5, "1.5"},
      {1e6, "1e+06"},
      {true, "true"},
      {Error("boom"), "boom"},
      {250ms, "250ms"},
      {std::chrono::seconds(0), "0s"},
      {Stamp(), "2026-12-14T08:57:09.123Z"},
  };
  for (const Case& c : cases) {
    std::string out;
    c.value.AppendTo(out);
    EXPECT_EQ(out, c.want);
  }
}

// The three loggers write to one Capture but have separate levels, so the record count shows which
// calls got through.
TEST(Log, LevelsWithAndKeys) {
  FakeClock clock(Stamp());
  Capture cap;
  Logger info(cap.Sink(), {.clock = &clock});
  info.Debug("hidden");
  EXPECT_TRUE(cap.records.empty());
  EXPECT_FALSE(info.Enabled(LogLevel::kDebug));
  EXPECT_TRUE(info.Enabled(LogLevel::kWarn));

  Logger debug(cap.Sink(), {.level = LogLevel::kDebug, .clock = &clock});
  debug.Debug("shown");
  ASSERT_EQ(cap.records.size(), 1u);
  EXPECT_EQ(cap.records[0], "time=2026-12-14T08:57:09.123Z level=DEBUG msg=shown\n");

  Logger warn(cap.Sink(), {.level = LogLevel::kWarn, .clock = &clock});
  warn.Info("dropped");
  EXPECT_EQ(cap.records.size(), 1u);

  // sub inherits the clock, sink and level of info. Its own attributes come before those of the
  // call, and a key with a space is quoted like a value.
  Logger sub = info.With({{"component", "mcp"}, {"n", 1}});
  sub.Info("hi", {{"odd key", "v"}});
  ASSERT_EQ(cap.records.size(), 2u);
  EXPECT_EQ(cap.records[1],
            "time=2026-12-14T08:57:09.123Z level=INFO msg=hi component=mcp n=1 \"odd key\"=v\n");

  EXPECT_FALSE(Logger::Discard().Enabled(LogLevel::kError));
  // With on a discarding logger must not make it start writing.
  EXPECT_FALSE(Logger().With({{"a", 1}}).Enabled(LogLevel::kError));
}

// The vector has no lock of its own. Each call logs through a fresh With handle, so this also
// shows that such handles share one mutex; 8 threads times 200 give 1600 records.
TEST(Log, EachRecordReachesTheSinkWhole) {
  std::vector<std::string> records;
  Logger log([&](std::string_view r) { records.emplace_back(r); });  // serialised by the logger
  constexpr int kThreads = 8, kEach = 200;
  {
    // The jthreads join when this scope ends, so records is read after the last write.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) log.With({{"t", t}}).Info("tick", {{"i", i}});
      });
    }
  }
  ASSERT_EQ(records.size(), static_cast<size_t>(kThreads * kEach));
  for (const std::string& r : records) {
    // The first newline being the last character rules out two records run together.
    ASSERT_EQ(r.find('\n'), r.size() - 1) << r;
    ASSERT_NE(r.find(" msg=tick t="), std::string::npos) << r;
  }
}

TEST(Log, DefaultCanBeReplaced) {
  Logger saved = Default();
  Capture cap;
  SetDefault(Logger(cap.Sink()));
  Default().Warn("through default");
  // Has to run before the test returns, as the replaced default's sink points at the local cap.
  SetDefault(saved);
  Default().Debug("not captured");
  ASSERT_EQ(cap.records.size(), 1u);
  EXPECT_NE(cap.records[0].find("level=WARN msg=\"through default\""), std::string::npos);
}

}  // namespace
}  // namespace vantle::base
