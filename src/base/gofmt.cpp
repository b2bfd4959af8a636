/*
 * Turns strings, numbers, times and durations into text and parses times and durations back. A
 * float is first split by ShortestDigits into digits and a decimal point position, which FormatE
 * or FormatF then lays out. Strings go character by character through AppendEscapedRune, while
 * bytes outside valid UTF-8 are escaped singly. Both parsers check as they read and return an
 * error that quotes the input.
 */
#include "base/gofmt.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "base/strings.h"
#include "base/utf8.h"

namespace vantle::base {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";

// Goes from the highest hex digit down, so leading zeros are kept: 0xA0 with 4 digits gives 00a0.
// Bits above that width are dropped.
void AppendHex(std::string& out, uint32_t v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kLowerHex[(v >> shift) & 0xF]);
}

// One character of a %q string; bytes is its UTF-8 text in the input.
void AppendEscapedRune(std::string& out, char32_t r, std::string_view bytes) {
  // Tested before IsPrint because both characters are printable: copied as they are, a quote would
  // end the text early and a backslash would start an escape.
  if (r == '"' || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (IsPrint(r)) {
    out.append(bytes);
    return;
  }
  switch (r) {
    case '\a': out.append("\\a"); return;
    case '\b': out.append("\\b"); return;
    case '\f': out.append("\\f"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    case '\v': out.append("\\v"); return;
    default: break;
  }
  if (r < ' ' || r == 0x7F) {
    out.append("\\x");
    AppendHex(out, r, 2);
  } else if (r < 0x10000) {
    out.append("\\u");
    AppendHex(out, r, 4);
  } else {
    out.append("\\U");
    AppendHex(out, r, 8);
  }
}

// The shortest decimal digits of a finite, non-negative v and the position of the decimal
// point relative to them (Go's decimalSlice: value = 0.d1d2d3... × 10^dp).
struct Digits {
  // Not null-terminated; nd is the length. The shortest form of a double needs at most 17 digits,
  // so 32 is enough.
  char d[32];
  int nd = 0;
  // May exceed nd or be negative: 100000 is digit 1 with dp 6, and 0.0001 is digit 1 with dp -3.
  int dp = 0;
};

Digits ShortestDigits(double v) {
  Digits out;
  char buf[64];
  // Scientific form gives the fewest significant digits that read back as v.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  // Scientific form has an 'e' for every finite value, so the search succeeds. Infinity and NaN
  // have none, which is why callers must sort them out first.
  size_t e = text.find('e');
  std::string_view mant = text.substr(0, e);
  for (char c : mant) {
    if (c != '.') out.d[out.nd++] = c;
  }
  int exp10 = 0;
  std::string_view exps = text.substr(e + 1);
  // from_chars accepts a minus sign but no plus; left in place, "+06" would not parse and exp10
  // would stay 0.
  if (!exps.empty() && exps.front() == '+') exps.remove_prefix(1);
  std::from_chars(exps.data(), exps.data() + exps.size(), exp10);
  // Trailing zeros carry no information ("1e+06" has the single digit 1).
  while (out.nd > 1 && out.d[out.nd - 1] == '0') --out.nd;
  if (out.nd == 1 && out.d[0] == '0') {
    out.nd = 0;  // zero has no digits
    out.dp = 0;
    return out;
  }
  // The scientific form has its point after the first digit, this one before it, hence the extra
  // one: 1.5e-05 becomes digits 15 with dp -4.
  out.dp = exp10 + 1;
  return out;
}

// Go's %e with prec digits after the point.
void FormatE(std::string& out, const Digits& d, int prec) {
  out.push_back(d.nd != 0 ? d.d[0] : '0');
  if (prec > 0) {
    out.push_back('.');
    int i = 1;
    int m = std::min(d.nd, prec + 1);
    for (; i < m; ++i) out.push_back(d.d[i]);
    for (; i <= prec; ++i) out.push_back('0');
  }
  out.push_back('e');
  int exp = d.nd == 0 ? 0 : d.dp - 1;
  out.push_back(exp < 0 ? '-' : '+');
  if (exp < 0) exp = -exp;
  if (exp < 10) out.push_back('0');
  out.append(std::to_string(exp));
}

// Go's %f with prec digits after the point.
void FormatF(std::string& out, const Digits& d, int prec) {
  // The integer part, padded with zeros when the digits run out before the point: digit 1 with dp
  // 6 gives 100000.
  if (d.dp > 0) {
    int m = std::min(d.nd, d.dp);
    out.append(d.d, static_cast<size_t>(m));
    for (; m < d.dp; ++m) out.push_back('0');
  } else {
    out.push_back('0');
  }
  if (prec > 0) {
    out.push_back('.');
    for (int i = 1; i <= prec; ++i) {
      // Index of the digit for the i-th decimal place. It is negative for zeros right after the
      // point: 0.0001 has dp -3, so places one to three give '0' and the fourth gives d[0].
      int j = d.dp + i - 1;
      out.push_back(j >= 0 && j < d.nd ? d.d[j] : '0');
    }
  }
}

// v must lie in 0 to 99; beyond that the first character is no longer a digit.
void AppendTwo(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// Go's time-package quoting of a duration text in errors: non-ASCII and control bytes as \xNN.
std::string TimeQuote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Works on bytes, not characters, so even a valid µ is split, into \xc2\xb5.
    if (c >= 0x80 || c < ' ') {
      out.append("\\x");
      AppendHex(out, c, 2);
    } else {
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

void AppendQuote(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      AppendEscapedRune(out, c, s.substr(i, 1));
      ++i;
      continue;
    }
    utf8::Decoded d = utf8::Decode(s, i);
    // Skips a single byte, so decoding starts again at the very next one. C0 80 thus gives
    // \xc0\x80, and a good character after a bad byte is kept.
    if (!utf8::IsValidAt(d)) {
      out.append("\\x");
      AppendHex(out, c, 2);
      ++i;
      continue;
    }
    AppendEscapedRune(out, d.rune, s.substr(i, d.size));
    i += d.size;
  }
  out.push_back('"');
}

std::string Quote(std::string_view s) {
  std::string out;
  AppendQuote(out, s);
  return out;
}

std::string FormatFloatG(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  std::string out;
  // signbit also catches negative zero, which v < 0 would miss. The digits come from the absolute
  // value, as Digits holds no sign.
  if (std::signbit(v)) out.push_back('-');
  Digits d = ShortestDigits(std::fabs(v));
  // strconv's 'g' with the shortest precision decides on the exponent form as if the
  // precision were 6.
  int exp = d.dp - 1;
  // 999999 has dp 6 and exponent 5 and stays plain; 1000000 has dp 7 and exponent 6 and becomes
  // 1e+06. Zero has dp 0, so exponent -1 sends it to the plain form.
  if (exp < -4 || exp >= 6) {
    FormatE(out, d, d.nd - 1);
  } else {
    // nd - dp is the number of decimals, 3 for 12345.678. It is negative for whole numbers with
    // dropped zeros, such as 100000 with nd 1 and dp 6, hence the floor of 0.
    FormatF(out, d, std::max(d.nd - d.dp, 0));
  }
  return out;
}

std::string FormatFloatV(double v) { return FormatFloatG(v); }

std::string FormatInt(int64_t v) {
  // The longest int64 text is 20 characters, a sign and 19 digits.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

std::string FormatRFC3339Nano(SysTime t, std::chrono::minutes offset) {
  using namespace std::chrono;
  // The offset goes in before the split into day and time, so the date moves too: 02:00 at -330
  // minutes prints as 20:30 of the day before.
  const auto local = time_point_cast<nanoseconds>(t) + offset;
  // Rounding down rather than toward zero keeps local - day non-negative before 1970: half a
  // second before the epoch is 23:59:59.5 on 1969-12-31.
  const auto day = floor<days>(local);
  const year_month_day ymd(day);
  const hh_mm_ss<nanoseconds> hms(local - day);
  std::string out;
  out.reserve(36);
  int y = static_cast<int>(ymd.year());
  if (y < 0) {
    out.push_back('-');
    y = -y;
  }
  std::string year = std::to_string(y);
  if (year.size() < 4) out.append(4 - year.size(), '0');
  out.append(year);
  out.push_back('-');
  AppendTwo(out, static_cast<int>(static_cast<unsigned>(ymd.month())));
  out.push_back('-');
  AppendTwo(out, static_cast<int>(static_cast<unsigned>(ymd.day())));
  out.push_back('T');
  AppendTwo(out, static_cast<int>(hms.hours().count()));
  out.push_back(':');
  AppendTwo(out, static_cast<int>(hms.minutes().count()));
  out.push_back(':');
  AppendTwo(out, static_cast<int>(hms.seconds().count()));
  if (int64_t ns = hms.subseconds().count(); ns != 0) {
    char frac[10];
    // Filled from the right so that leading zeros stay: 1 ns gives 000000001.
    for (int i = 8; i >= 0; --i) {
      frac[i] = static_cast<char>('0' + ns % 10);
      ns /= 10;
    }
    // Trimming stops without a bounds check because ns was not zero, so at least one digit is not
    // '0'.
    int n = 9;
    while (frac[n - 1] == '0') --n;
    out.push_back('.');
    out.append(frac, static_cast<size_t>(n));
  }
  if (offset.count() == 0) {
    out.push_back('Z');
  } else {
    int m = static_cast<int>(offset.count());
    out.push_back(m < 0 ? '-' : '+');
    if (m < 0) m = -m;
    AppendTwo(out, m / 60);
    out.push_back(':');
    AppendTwo(out, m % 60);
  }
  return out;
}

std::string FormatRFC3339(SysTime t, std::chrono::minutes offset) {
  // With the fraction gone, the nanosecond form leaves it out. Flooring means that times before
  // 1970 also go back to the second they lie in.
  return FormatRFC3339Nano(std::chrono::floor<std::chrono::seconds>(t), offset);
}

std::chrono::minutes LocalOffset(SysTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  if (localtime_r(&secs, &tm) == nullptr) return std::chrono::minutes(0);
  // tm_gmtoff counts seconds east of UTC, with daylight saving at t included; seconds short of a
  // whole minute are dropped.
  return std::chrono::minutes(tm.tm_gmtoff / 60);
}

// Checks the fixed layout first, then the numbers, then takes the optional fraction off rest,
// which must leave exactly a zone. A failed check returns at once, so later steps can rely on
// earlier ones.
Result<SysTime> ParseRFC3339(std::string_view s) {
  using namespace std::chrono;
  auto fail = [&](std::string_view why) {
    return Failf("parsing time {} as RFC 3339: {}", Quote(s), why);
  };
  bool ok = true;
  // Reads exactly len digits from at. A non-digit or a value outside lo to hi clears ok, and
  // nothing sets it again, so several numbers can be read before ok is tested once.
  auto num = [&](std::string_view text, size_t at, size_t len, int lo, int hi) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) {
      if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        ok = false;
        return 0;
      }
      v = v * 10 + (text[i] - '0');
    }
    if (v < lo || v > hi) ok = false;
    return v;
  };
  // 19 characters of date and time plus a Z make 20. This also keeps the fixed indexes below
  // within s.
  if (s.size() < 20) return fail("too short");
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') {
    return fail("want the form 2006-01-02T15:04:05Z07:00");
  }
  int y = num(s, 0, 4, 0, 9999);
  int mo = num(s, 5, 2, 1, 12);
  // The month must be known to be valid before the length of that month is worked out; February
  // gives 29 for 2024 and 28 for 2023.
  if (!ok) return fail("bad date");
  unsigned last = static_cast<unsigned>(
      year_month_day_last(year(y), month_day_last(month(static_cast<unsigned>(mo)))).day());
  int d = num(s, 8, 2, 1, static_cast<int>(last));
  if (!ok) return fail("day out of range");
  int h = num(s, 11, 2, 0, 23);
  int mi = num(s, 14, 2, 0, 59);
  int sec = num(s, 17, 2, 0, 59);
  if (!ok) return fail("bad time of day");
  std::string_view rest = s.substr(19);
  int64_t nsec = 0;
  // A point without a digit after it is left in rest, where the zone check refuses it.
  if (rest.size() >= 2 && rest[0] == '.' && rest[1] >= '0' && rest[1] <= '9') {
    size_t n = 1;
    // The first digit is worth 100,000,000 ns, and each later one a tenth of that, so .1234 adds
    // up to 123400000. After nine digits scale reaches 0.
    int64_t scale = 100000000;
    for (; n < rest.size() && rest[n] >= '0' && rest[n] <= '9'; ++n) {
      if (scale > 0) {  // digits past nanoseconds are dropped
        nsec += (rest[n] - '0') * scale;
        scale /= 10;
      }
    }
    rest.remove_prefix(n);
  }
  minutes offset(0);
  if (rest != "Z") {
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':') {
      return fail("bad time zone");
    }
    int zh = num(rest, 1, 2, 0, 23);
    int zm = num(rest, 4, 2, 0, 59);
    if (!ok) return fail("time zone out of range");
    offset = minutes(zh * 60 + zm);
    if (rest[0] == '-') offset = -offset;
  }
  SysTime t = sys_days(year(y) / month(static_cast<unsigned>(mo)) / day(static_cast<unsigned>(d)));
  t += hours(h) + minutes(mi) + seconds(sec) + nanoseconds(nsec);
  // The text holds local time, which is UTC plus the offset, so the offset is taken off:
  // 09:57+01:00 is 08:57 UTC.
  t -= offset;
  return t;
}

std::string FormatDuration(std::chrono::nanoseconds d) {
  // Built backwards from the end of the buffer, as Go does.
  char buf[32];
  // w is the start of the text written so far and moves left. The longest result, for the lowest
  // int64, takes 25 bytes.
  size_t w = sizeof buf;
  uint64_t u = static_cast<uint64_t>(d.count());
  const bool neg = d.count() < 0;
  // Negated as unsigned, because the magnitude of the lowest int64, 2^63, does not fit in an
  // int64.
  if (neg) u = -u;

  // Writes the fraction of v/10^prec (".25") before w, without trailing zeros, and returns
  // the integer part.
  auto frac = [&](uint64_t v, int prec) {
    bool print = false;
    for (int i = 0; i < prec; ++i) {
      uint64_t digit = v % 10;
      // Switches on at the first nonzero digit from the right, so inner zeros are kept: 100000001
      // with prec 6 writes .000001 and returns 100.
      print = print || digit != 0;
      if (print) buf[--w] = static_cast<char>('0' + digit);
      v /= 10;
    }
    if (print) buf[--w] = '.';
    return v;
  };
  auto integer = [&](uint64_t v) {
    if (v == 0) {
      buf[--w] = '0';
      return;
    }
    while (v > 0) {
      buf[--w] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
  };

  if (u < 1000000000ULL) {
    // Below a second: the largest unit that keeps the number at least 1 ("1.5ms").
    int prec = 0;
    buf[--w] = 's';
    if (u == 0) return "0s";
    if (u < 1000ULL) {
      buf[--w] = 'n';
    } else if (u < 1000000ULL) {
      prec = 3;
      // The two UTF-8 bytes go in last one first, so that they read C2 B5.
      buf[--w] = '\xB5';  // U+00B5 MICRO SIGN
      buf[--w] = '\xC2';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    // The fraction is written first and the integer part to its left: 1500000 with prec 6 writes
    // .5, then 1.
    integer(frac(u, prec));
  } else {
    buf[--w] = 's';
    u = frac(u, 9);
    integer(u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      // Written even when it is 0 if hours follow: one hour is 60 minutes here, so 60 % 60 gives
      // 0m and the result is 1h0m0s.
      integer(u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        integer(u);
      }
    }
  }
  if (neg) buf[--w] = '-';
  return std::string(buf + w, sizeof buf - w);
}

// Each round of the loop takes one number and its unit off the front of s and adds the nanoseconds
// to total. The sum is an unsigned magnitude; the sign is applied at the end.
Result<std::chrono::nanoseconds> ParseDuration(std::string_view s) {
  const std::string_view orig = s;
  auto invalid = [&] { return Fail("time: invalid duration " + TimeQuote(orig)); };
  // One more than the largest int64. It is allowed while parsing because, with a minus sign, it is
  // the lowest int64.
  constexpr uint64_t kMax = uint64_t{1} << 63;
  uint64_t total = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Stands after the sign is removed, so "-0" and "+0" pass too; the loop would refuse them for
  // lack of a unit.
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return invalid();
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  while (!s.empty()) {
    if (!(s[0] == '.' || is_digit(s[0]))) return invalid();
    // The integer part.
    uint64_t v = 0;
    size_t i = 0;
    for (; i < s.size() && is_digit(s[i]); ++i) {
      // Checked before multiplying: with v at most kMax / 10, v * 10 + 9 still fits in 64 bits,
      // and the next check refuses what is above kMax.
      if (v > kMax / 10) return invalid();
      v = v * 10 + static_cast<uint64_t>(s[i] - '0');
      if (v > kMax) return invalid();
    }
    const bool pre = i > 0;
    s.remove_prefix(i);
    // The fraction, kept as f / scale; digits that would overflow are ignored.
    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      size_t j = 0;
      bool overflow = false;
      for (; j < s.size() && is_digit(s[j]); ++j) {
        // Further digits are still consumed, so that the unit is found behind them, but they
        // change neither f nor scale.
        if (overflow) continue;
        if (f > (kMax - 1) / 10) {
          overflow = true;
          continue;
        }
        uint64_t y = f * 10 + static_cast<uint64_t>(s[j] - '0');
        if (y > kMax) {
          overflow = true;
          continue;
        }
        f = y;
        scale *= 10;
      }
      post = j > 0;
      s.remove_prefix(j);
    }
    // One side of the point is enough, as in "5.s" and ".5s"; a bare point is not a number.
    if (!pre && !post) return invalid();
    // The unit.
    size_t k = 0;
    while (k < s.size() && s[k] != '.' && !is_digit(s[k])) ++k;
    if (k == 0) return Fail("time: missing unit in duration " + TimeQuote(orig));
    std::string_view unit_text = s.substr(0, k);
    s.remove_prefix(k);
    uint64_t unit;
    if (unit_text == "ns") {
      unit = 1;
    } else if (unit_text == "us" || unit_text == "\xC2\xB5s" || unit_text == "\xCE\xBCs") {
      unit = 1000;  // "µs" as U+00B5 MICRO SIGN or U+03BC GREEK SMALL LETTER MU
    } else if (unit_text == "ms") {
      unit = 1000000;
    } else if (unit_text == "s") {
      unit = 1000000000ULL;
    } else if (unit_text == "m") {
      unit = 60ULL * 1000000000ULL;
    } else if (unit_text == "h") {
      unit = 3600ULL * 1000000000ULL;
    } else {
      return Fail("time: unknown unit " + TimeQuote(unit_text) + " in duration " + TimeQuote(orig));
    }
    // Dividing the limit avoids a product that could wrap: 3000000h exceeds the 2562047 whole
    // hours that fit.
    if (v > kMax / unit) return invalid();
    v *= unit;
    // For 1.5h, f is 5 and scale 10, so 5 * (3600000000000 / 10) adds 1800000000000 ns, which is
    // 30 minutes.
    if (f > 0) {
      // A double keeps fractions of an hour accurate to the nanosecond.
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kMax) return invalid();
    }
    total += v;
    if (total > kMax) return invalid();
  }
  // Returns before the stricter check below: a total of 2^63 negates to itself as unsigned and
  // converts to the lowest int64.
  if (neg) return std::chrono::nanoseconds(static_cast<int64_t>(-total));
  if (total > kMax - 1) return invalid();
  return std::chrono::nanoseconds(static_cast<int64_t>(total));
}

}  // namespace vantle::base
