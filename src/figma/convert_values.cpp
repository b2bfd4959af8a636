#include "figma/convert_values.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace vantle::figma {

double fnum(const Value* v) {
  if (v == nullptr || !v->IsNumber()) return 0;
  double d = v->AsNumber();
  return std::isfinite(d) ? d : 0;
}

double fnumOr(const Value* v, double fallback) {
  if (v == nullptr || !v->IsNumber()) return fallback;
  double d = v->AsNumber();
  return std::isfinite(d) ? d : 0;
}

int64_t saturate(double d) {
  if (std::isnan(d)) return 0;
  // 2^63 is exactly representable; anything at or above it does not fit.
  constexpr double limit = 9223372036854775808.0;
  if (d >= limit) return std::numeric_limits<int64_t>::max();
  if (d <= -limit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

std::optional<GuidKey> guidOf(const Value* v) {
  if (v == nullptr || !v->IsMap()) return std::nullopt;
  auto [session, local] = v->FindEach<2>({"sessionID", "localID"});
  return GuidKey{saturate(fnum(session)), saturate(fnum(local))};
}

std::string guidKey(const Value* v) {
  auto g = guidOf(v);
  if (!g) return "";
  return fmt::format("{}:{}", g->first, g->second);
}

std::pair<double, double> size(const Value& node) { return sizeOf(get(node, "size")); }

std::pair<double, double> sizeOf(const Value* s) {
  if (s == nullptr) return {0, 0};
  auto [x, y] = s->FindEach<2>({"x", "y"});
  return {std::max(0.0, fnum(x)), std::max(0.0, fnum(y))};
}

double tidy(double v) {
  if (!std::isfinite(v)) return 0;
  // + 0.0 turns a negative zero into zero.
  return std::round(v * 100) / 100 + 0.0;
}

namespace {

void appendNum(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out.push_back('0');
    return;
  }
  double scaled = std::round(v * 1000);
  if (std::fabs(scaled) < 1e15) {
    // Thousandths with at most 15 digits: their decimal text, trailing zeros dropped, is the
    // shortest text of the rounded double (no shorter decimal is that close to it). Path data
    // is mostly such numbers, and this is several times faster than the general formatting.
    auto k = static_cast<int64_t>(scaled);
    if (k == 0) {
      out.push_back('0');
      return;
    }
    if (k < 0) out.push_back('-');
    uint64_t u = k < 0 ? static_cast<uint64_t>(-k) : static_cast<uint64_t>(k);
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, u / 1000);
    out.append(buf, res.ptr);
    if (unsigned frac = static_cast<unsigned>(u % 1000); frac != 0) {
      char digits[4] = {'.', static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                        static_cast<char>('0' + frac % 10)};
      size_t n = 4;
      while (digits[n - 1] == '0') n--;
      out.append(digits, n);
    }
    return;
  }
  double r = scaled / 1000 + 0.0;
  if (!std::isfinite(r)) r = v;  // too large to scale: already a whole number
  char buf[400];  // a double written out in full takes at most 309 digits before the point
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed);
  out.append(buf, res.ptr);
}

}  // namespace

std::string num(double v) {
  std::string out;
  appendNum(out, v);
  return out;
}

Matrix readMatrix(const Value* v) {
  if (v == nullptr || !v->IsMap()) return Matrix{};
  auto [m00, m01, m02, m10, m11, m12] = v->FindEach<6>({"m00", "m01", "m02", "m10", "m11", "m12"});
  return Matrix{fnum(m00), fnum(m10), fnum(m01), fnum(m11), fnum(m02), fnum(m12)};
}

std::optional<Matrix> invert(const Matrix& m) {
  double det = m.a * m.d - m.c * m.b;
  if (!(std::fabs(det) >= 1e-12)) return std::nullopt;  // NaN included
  return Matrix{m.d / det,
                -m.b / det,
                -m.c / det,
                m.a / det,
                (m.c * m.f - m.d * m.e) / det,
                (m.b * m.e - m.a * m.f) / det};
}

namespace {

// One colour channel of 0..1 as a byte; NaN and the infinities count as 0.
int channel(double x) {
  if (!std::isfinite(x)) x = 0;
  return static_cast<int>(std::round(std::clamp(x, 0.0, 1.0) * 255));
}

}  // namespace

std::string colorHex(const Value* color, double opacity) { return colorHex(colorBytes(color, opacity)); }

uint32_t colorBytes(const Value* color, double opacity) {
  std::array<const Value*, 4> at{};  // r g b a
  if (color != nullptr) at = color->FindEach<4>({"r", "g", "b", "a"});
  double a = fnumOr(at[3], 1);
  return static_cast<uint32_t>(channel(fnum(at[0]))) << 24 | static_cast<uint32_t>(channel(fnum(at[1]))) << 16 |
         static_cast<uint32_t>(channel(fnum(at[2]))) << 8 | static_cast<uint32_t>(channel(a * opacity));
}

std::string colorHex(uint32_t rgba) {
  static constexpr char hex[] = "0123456789ABCDEF";
  char text[9] = {'#'};
  size_t n = 1;
  int alpha = static_cast<int>(rgba & 0xFF);
  for (int shift = 24; shift >= (alpha <= 254 ? 0 : 8); shift -= 8) {
    unsigned v = (rgba >> shift) & 0xFF;
    text[n++] = hex[v >> 4];
    text[n++] = hex[v & 15];
  }
  return std::string(text, n);
}

FontStyle fontStyle(std::string_view style) {
  std::string s;
  s.reserve(style.size());
  FontStyle out;
  for (char c : style) s.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
  out.italic = s.find("italic") != std::string::npos || s.find("oblique") != std::string::npos;
  std::erase_if(s, [](char c) { return c == ' ' || c == '-'; });
  static constexpr std::pair<std::string_view, int> weights[] = {
      {"extralight", 200}, {"ultralight", 200}, {"extrabold", 800}, {"ultrabold", 800},
      {"semibold", 600},   {"demibold", 600},   {"thin", 100},      {"light", 300},
      {"medium", 500},     {"bold", 700},       {"black", 900},     {"heavy", 900},
  };
  for (const auto& [word, weight] : weights) {
    if (s.find(word) != std::string::npos) {
      out.weight = weight;
      break;
    }
  }
  return out;
}

namespace {

float readFloat(const unsigned char* p) {
  uint32_t bits = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return std::bit_cast<float>(bits);
}

}  // namespace

bool appendPathData(std::string& out, std::string_view blob, size_t limit) {
  const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
  const size_t n = blob.size();
  for (size_t at = 0; at < n;) {
    unsigned char op = p[at];
    size_t operands;
    char letter;
    switch (op) {
      case 0: letter = 'Z'; operands = 0; break;
      case 1: letter = 'M'; operands = 2; break;
      case 2: letter = 'L'; operands = 2; break;
      case 4: letter = 'C'; operands = 6; break;
      default: return true;  // an unknown command (3 included) ends the path
    }
    if (operands * 4 > n - at - 1) return true;  // operands run past the end
    // Written in place and taken back when it went past the limit.
    size_t start = out.size();
    out.push_back(letter);
    for (size_t i = 0; i < operands; i++) {
      if (i > 0) out.push_back(' ');
      appendNum(out, readFloat(p + at + 1 + 4 * i));
    }
    if (out.size() > limit) {
      out.resize(start);
      return false;
    }
    at += 1 + operands * 4;
  }
  return true;
}

std::string pathData(std::string_view blob) {
  std::string out;
  appendPathData(out, blob);
  return out;
}

}  // namespace vantle::figma
