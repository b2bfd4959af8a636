#include <charconv>
#include <cstdint>
#include <optional>
#include <cmath>
#include <system_error>

#include "base/gofmt.h"
#include "svgx/geometry.h"

namespace vantle::svgx {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// True when text is exactly [+-] digits [. digits] [(e|E) [+-] digits], with at least one
// digit before the exponent (".5" and "5." count).
bool plainDecimal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t exp = 0;
    while (i < text.size() && digit(text[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == text.size();
}


// Path data is mostly short numbers. One whose digits fit a double's 53-bit mantissa exactly,
// scaled by a power of ten that a double also holds exactly, reads back correctly rounded with
// one multiplication or division; anything else goes to from_chars. text is plain decimal.
std::optional<double> exactly(std::string_view text) {
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || negative) ++i;
  uint64_t mantissa = 0;
  int significant = 0, scale = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      point = true;
      continue;
    }
    if (!digit(c)) break;
    if (mantissa == 0 && c == '0') {
      if (point) --scale;
      continue;
    }
    if (++significant > 15) return std::nullopt;
    mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
    if (point) --scale;
  }
  if (i < text.size()) {  // the exponent
    ++i;
    bool minus = false;
    if (text[i] == '+' || text[i] == '-') minus = text[i++] == '-';
    int exp = 0;
    for (; i < text.size(); ++i) {
      if (exp > 1000) return std::nullopt;
      exp = exp * 10 + (text[i] - '0');
    }
    scale += minus ? -exp : exp;
  }
  double v = static_cast<double>(mantissa);
  if (mantissa != 0) {
    if (scale < -22 || scale > 22) return std::nullopt;
    v = scale < 0 ? v / powers[-scale] : v * powers[scale];
  }
  return negative ? -v : v;
}

}  // namespace

base::Result<double> readDecimal(std::string_view text) {
  if (!plainDecimal(text)) return base::Failf("invalid number {}", base::Quote(text));
  if (auto quick = exactly(text)) return *quick;
  // from_chars takes no leading "+".
  std::string_view digits = text[0] == '+' ? text.substr(1) : text;
  double out = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec == std::errc::result_out_of_range || (ec == std::errc() && !std::isfinite(out))) {
    return base::Failf("number {} out of range", base::Quote(text));
  }
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return base::Failf("invalid number {}", base::Quote(text));
  }
  return out;
}

}  // namespace vantle::svgx
