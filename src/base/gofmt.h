// Go-compatible text forms of strings, numbers, times and durations. Messages, logs and stored
// records print values exactly as Go's fmt, strconv and time packages do, so these helpers
// reproduce Go's output byte for byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"

namespace vantle::base {

// strconv.Quote (the %q verb): s in double quotes. Printable characters (see IsPrint) stay as
// they are; \a \b \f \n \r \t \v \\ \" are escaped by name; other control characters below
// U+0080 as \x1b; other non-printable characters as \u00a0 or \U000e0001; every byte that is
// not part of valid UTF-8 as \xff.
std::string Quote(std::string_view s);
void AppendQuote(std::string& out, std::string_view s);

// %v and %g of a float64: the shortest decimal that reads back as the same double, in
// exponent form ("1e+06", "1.5e-05", at least two exponent digits) when the decimal exponent
// is below -4 or at least 6, else plain ("123456", "0.0001"). NaN, +Inf and -Inf print as
// "NaN", "+Inf" and "-Inf"; negative zero as "-0". In Go %v of a float64 is %g, so both give
// the same text.
std::string FormatFloatG(double v);
std::string FormatFloatV(double v);

// %d.
std::string FormatInt(int64_t v);

// time.RFC3339Nano: "2026-12-14T08:57:09.1234Z". Up to nine fraction digits with trailing
// zeros dropped, none for a whole second. The zone is "Z" when offset is zero, else "+01:00".
std::string FormatRFC3339Nano(SysTime t, std::chrono::minutes offset = std::chrono::minutes(0));
// time.RFC3339: as above with whole seconds ("2026-12-14T09:57:09+01:00").
std::string FormatRFC3339(SysTime t, std::chrono::minutes offset = std::chrono::minutes(0));
// The local time zone's offset from UTC at t (for printing local times).
std::chrono::minutes LocalOffset(SysTime t);

// Parses an RFC 3339 date and time as Go's time.Parse(time.RFC3339, s) does: a 'T' between
// date and time, optional fractional seconds (digits past the ninth are dropped), and "Z" or
// a "+hh:mm"/"-hh:mm" offset. Error: `parsing time "<s>" as RFC 3339: <reason>`.
Result<SysTime> ParseRFC3339(std::string_view s);

// time.Duration.String: "0s", "1.5s", "500ms", "1µs", "2ns", "1m30s", "1h0m0s", "-2s".
std::string FormatDuration(std::chrono::nanoseconds d);

// time.ParseDuration: a signed sequence of decimal numbers with optional fractions, each with a
// unit: "ns", "us", "µs", "ms", "s", "m", "h" ("1h2m3.5s", "-1.5h", "300ms"). "0" alone is
// zero. Errors as Go's: `time: invalid duration "x"`, `time: missing unit in duration "1"`,
// `time: unknown unit "d" in duration "1d"`.
Result<std::chrono::nanoseconds> ParseDuration(std::string_view s);

}  // namespace vantle::base
