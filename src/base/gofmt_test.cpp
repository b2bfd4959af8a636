/*
 * Compares the formatters and parsers with tables of inputs and expected results, weighted toward
 * the values where the output changes shape: exponent limits, unit changes, int64 limits, times
 * before 1970 and malformed UTF-8. Times and durations are also printed and parsed back, which
 * ties each formatter to its parser. Refused inputs are checked for their error text as well as
 * for failing.
 */
#include "base/gofmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantle::base {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// Expected texts below are what Go prints for the same input.

TEST(GoFmt, QuoteMatchesStrconvQuote) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // The control row passes its length because its first byte is a null, which would end a C
  // string. "a\xFF" and "b" are separate literals since b would otherwise be read as a further hex
  // digit. In the last two rows the bytes look like multi-byte characters but are not valid UTF-8,
  // so each byte gets its own escape.
  const Case cases[] = {
      {"", R"("")"},
      {"hello, world", R"("hello, world")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"日本語 naïve e\xCC\x81 😀 €", "\"日本語 naïve e\xCC\x81 😀 €\""},  // marks are printable
      {"\xC2\xA0", R"("\u00a0")"},                                        // no-break space
      {"\xC2\xAD", R"("\u00ad")"},                                        // soft hyphen
      {"\xC2\x85", R"("\u0085")"},                                        // next line (C1 control)
      {"\xE2\x80\x8B", R"("\u200b")"},                                    // zero width space
      {"\xE2\x80\xA8", R"("\u2028")"},
      {"\xE3\x80\x80", R"("\u3000")"},                                    // ideographic space
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                               // a real U+FFFD
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},                            // language tag
      {"\xF3\xB0\x80\x80", R"("\U000f0000")"},                            // private use
      {"a\xFF" "b", R"("a\xffb")"},
      {"\xC3", R"("\xc3")"},
      {"\xC0\x80", R"("\xc0\x80")"},
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Quote(c.in), c.want) << testing::PrintToString(std::string(c.in));
  }
  // Starts with text in it to show that AppendQuote adds to out and does not replace it.
  std::string out = "x=";
  AppendQuote(out, "a b");
  EXPECT_EQ(out, R"(x="a b")");
}

TEST(GoFmt, FloatsMatchPercentGAndPercentV) {
  struct Case {
    double in;
    std::string_view want;
  };
  // 999999 and 1e6 lie on either side of the upper switch to exponent form, 0.0001 and 0.00001 on
  // either side of the lower one. 0.1 + 0.2 needs 17 digits to read back as the same double.
  // 5e-324 is the smallest positive double, and the row after it the largest finite one.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {3.0, "3"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {12345.678, "12345.678"},
      {100000, "100000"},
      {123456, "123456"},
      {999999, "999999"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {123456789, "1.23456789e+08"},
      {1e20, "1e+20"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {0.0001, "0.0001"},
      {0.000123, "0.000123"},
      {0.00001, "1e-05"},
      {1.5e-05, "1.5e-05"},
      {-2.5e-7, "-2.5e-07"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloatG(c.in), c.want) << "input " << c.in;
    // Both functions share one expected text, so a change that makes them differ fails here.
    EXPECT_EQ(FormatFloatV(c.in), c.want) << "input " << c.in;
  }
}

TEST(GoFmt, FormatInt) {
  EXPECT_EQ(FormatInt(0), "0");
  EXPECT_EQ(FormatInt(-42), "-42");
  // The longest possible output, and a value whose magnitude has no int64 form.
  EXPECT_EQ(FormatInt(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

// Builds a UTC time from calendar parts. ns is simply added, so it may be negative: -500000000 at
// the start of 1970 gives a time half a second before the epoch.
SysTime At(int y, unsigned mo, unsigned d, int h, int mi, int s, int64_t ns = 0) {
  using namespace std::chrono;
  return sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) +
         nanoseconds(ns);
}

TEST(GoFmt, FormatRFC3339) {
  struct Case {
    SysTime t;
    int offset_minutes;
    std::string_view nano;
    std::string_view whole;
  };
  // t is in UTC and both texts are local to the offset: 02:00 less 5:30 falls on the previous day.
  // In the last row, rounding toward zero would wrongly give 1970-01-01T00:00:00Z as the
  // whole-second text.
  const Case cases[] = {
      {At(2026, 12, 14, 8, 57, 9, 123400000), 0, "2026-12-14T08:57:09.1234Z",
       "2026-12-14T08:57:09Z"},
      {At(2026, 12, 14, 8, 57, 9), 0, "2026-12-14T08:57:09Z", "2026-12-14T08:57:09Z"},
      {At(2026, 1, 2, 3, 4, 5, 1), 0, "2026-01-02T03:04:05.000000001Z", "2026-01-02T03:04:05Z"},
      {At(2026, 12, 14, 8, 57, 9, 123400000), 60, "2026-12-14T09:57:09.1234+01:00",
       "2026-12-14T09:57:09+01:00"},
      {At(2026, 12, 14, 2, 0, 0), -330, "2026-12-13T20:30:00-05:30", "2026-12-13T20:30:00-05:30"},
      {At(1970, 1, 1, 0, 0, 0, -500000000), 0, "1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    std::chrono::minutes off(c.offset_minutes);
    EXPECT_EQ(FormatRFC3339Nano(c.t, off), c.nano);
    EXPECT_EQ(FormatRFC3339(c.t, off), c.whole);
    // The nanosecond text is the one parsed back, since the whole-second text has lost the
    // fraction and could not equal t.
    auto back = ParseRFC3339(c.nano);
    ASSERT_TRUE(back.has_value()) << back.error().Text();
    EXPECT_EQ(*back, c.t) << c.nano;
  }
}

TEST(GoFmt, ParseRFC3339AcceptsOffsetsAndFractions) {
  // The three strings name this same instant: 09:57 less one hour and 03:27 plus 5:30 are both
  // 08:57 UTC.
  const SysTime want = At(2026, 12, 14, 8, 57, 9, 123400000);
  for (std::string_view s : {"2026-12-14T08:57:09.1234Z", "2026-12-14T09:57:09.123400+01:00",
                             "2026-12-14T03:27:09.1234-05:30"}) {
    auto t = ParseRFC3339(s);
    ASSERT_TRUE(t.has_value()) << s << ": " << t.error().Text();
    EXPECT_EQ(*t, want) << s;
  }
  // Digits past the nanosecond are dropped, not rounded.
  EXPECT_EQ(ParseRFC3339("2026-12-14T08:57:09.1234567899Z").value(),
            At(2026, 12, 14, 8, 57, 9, 123456789));
  // Valid because 2024 is a leap year; the same day of 2023 is among the refused inputs below.
  EXPECT_EQ(ParseRFC3339("2024-02-29T00:00:00Z").value(), At(2024, 2, 29, 0, 0, 0));
}

TEST(GoFmt, ParseRFC3339Refuses) {
  // The rows stop at different checks. The text without a zone has 19 characters and is too short,
  // as is the one with a single-digit hour. A space or a small t fails the layout check, while
  // +0100, a small z, ",5Z" and "Zx" get as far as the zone.
  for (std::string_view s : {"", "2026-12-14", "2026-12-14 08:57:09Z", "2026-12-14t08:57:09Z",
                             "2026-12-14T08:57:09", "2026-12-14T08:57:09z",
                             "2026-12-14T08:57:09+0100", "2026-12-14T08:57:09+24:00",
                             "2026-12-14T08:57:09.Z", "2026-12-14T08:57:09,5Z",
                             "2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
                             "2026-12-14T24:00:00Z", "2026-12-14T08:60:00Z",
                             "2026-12-14T08:57:60Z", "2026-12-14T8:57:09Z", "2026-12-14T08:57:09Zx"}) {
    auto t = ParseRFC3339(s);
    ASSERT_FALSE(t.has_value()) << s;
    // rfind limited to position 0 can match only at the start, so this tests the prefix and leaves
    // the reason after it open.
    EXPECT_EQ(t.error().Text().rfind("parsing time " + Quote(s) + " as RFC 3339: ", 0), 0u)
        << t.error().Text();
  }
}

TEST(GoFmt, FormatDurationMatchesDurationString) {
  struct Case {
    nanoseconds in;
    std::string_view want;
  };
  // 999ns and 1us sit on either side of a unit change. 100000001ns must keep the zeros inside its
  // fraction, and 1h must show its zero minutes and seconds. The last two rows are the int64
  // limits, whose magnitudes differ by one.
  const Case cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {999ns, "999ns"},
      {1us, "1µs"},
      {1100ns, "1.1µs"},
      {1500us, "1.5ms"},
      {500ms, "500ms"},
      {100000001ns, "100.000001ms"},
      {1s, "1s"},
      {1500ms, "1.5s"},
      {30s, "30s"},
      {90s, "1m30s"},
      {1h, "1h0m0s"},
      {1h + 2min + 3500ms, "1h2m3.5s"},
      {-2s, "-2s"},
      {-1ns, "-1ns"},
      {nanoseconds(std::numeric_limits<int64_t>::max()), "2562047h47m16.854775807s"},
      {nanoseconds(std::numeric_limits<int64_t>::min()), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.in), c.want) << c.in.count();
}

TEST(GoFmt, ParseDurationAcceptsGoSyntax) {
  struct Case {
    std::string_view in;
    nanoseconds want;
  };
  // In the row with 21 decimals, the first 19 still fit in the fraction and the two zeros after
  // them are ignored. The lowest int64 is accepted because the magnitude may reach 2^63 when there
  // is a minus sign.
  const Case cases[] = {
      {"0", 0ns},
      {"-0", 0ns},
      {"0s", 0ns},
      {"5s", 5s},
      {"+5s", 5s},
      {"-5s", -5s},
      {"1h2m3.5s", 1h + 2min + 3500ms},
      {"1.5h", 90min},
      {"-1.5h", -90min},
      {"300ms", 300ms},
      {".5s", 500ms},
      {"5.s", 5s},
      {"1us", 1us},
      {"1µs", 1us},        // U+00B5 micro sign
      {"1\xCE\xBCs", 1us},  // U+03BC Greek mu
      {"10ns", 10ns},
      {"1h1m1s1ms1us1ns", 1h + 1min + 1s + 1ms + 1us + 1ns},
      {"0.3333333333333333333h", 20min},
      {"0.830103483285477580700h", 49min + 48s + 372539827ns},
      {"9223372036854775807ns", nanoseconds(std::numeric_limits<int64_t>::max())},
      {"-9223372036854775808ns", nanoseconds(std::numeric_limits<int64_t>::min())},
      {"2562047h47m16.854775807s", nanoseconds(std::numeric_limits<int64_t>::max())},
  };
  for (const Case& c : cases) {
    auto d = ParseDuration(c.in);
    ASSERT_TRUE(d.has_value()) << c.in << ": " << d.error().Text();
    EXPECT_EQ(d->count(), c.want.count()) << c.in;
  }
}

TEST(GoFmt, ParseDurationErrorsMatchGo) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  // 9223372036854775808ns is refused here, though the same number with a minus sign is accepted
  // above. In "2h3x" the valid first part does not help: the error names the unit x but quotes the
  // whole input. The last two rows show bytes escaped one at a time, whether or not they form a
  // valid character.
  const Case cases[] = {
      {"", R"(time: invalid duration "")"},
      {"3", R"(time: missing unit in duration "3")"},
      {"-", R"(time: invalid duration "-")"},
      {"s", R"(time: invalid duration "s")"},
      {".", R"(time: invalid duration ".")"},
      {"-.", R"(time: invalid duration "-.")"},
      {".s", R"(time: invalid duration ".s")"},
      {"+.s", R"(time: invalid duration "+.s")"},
      {"1d", R"(time: unknown unit "d" in duration "1d")"},
      {"2h3x", R"(time: unknown unit "x" in duration "2h3x")"},
      {"9223372036854775808ns", R"(time: invalid duration "9223372036854775808ns")"},
      {"3000000h", R"(time: invalid duration "3000000h")"},
      {"\x85\x85", R"(time: invalid duration "\x85\x85")"},
      {"\xEF\xBF\xBD", R"(time: invalid duration "\xef\xbf\xbd")"},
  };
  for (const Case& c : cases) {
    auto d = ParseDuration(c.in);
    ASSERT_FALSE(d.has_value()) << c.in;
    EXPECT_EQ(d.error().Text(), c.want);
  }
}

TEST(GoFmt, DurationRoundTrips) {
  // The list type is spelled out because the elements have different duration types, from which
  // none could be deduced. 36h + 1ns prints as 36h0m0.000000001s, since hours do not roll over
  // into days, and -90min as -1h30m0s, where the sign covers every part.
  for (nanoseconds d : std::initializer_list<nanoseconds>{1ns, 1234567ns, 61s, 36h + 1ns, -90min}) {
    auto back = ParseDuration(FormatDuration(d));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, d);
  }
}

}  // namespace
}  // namespace vantle::base
