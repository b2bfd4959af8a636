// Colour texts read into channels, and colours moved onto the nearest palette colour in OKLab,
// the space in which Euclidean distance follows how different two colours look.
#include "svgx/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/strings.h"
#include "svgx/geometry.h"
#include "svgx/palette.h"

namespace vantle::svgx {

namespace {

// The colour names parseColor knows: a fixed table, only read.
constexpr std::pair<std::string_view, std::string_view> namedColors[] = {
    {"black", "#000000"},  {"white", "#FFFFFF"},   {"red", "#FF0000"},    {"green", "#008000"},
    {"blue", "#0000FF"},   {"yellow", "#FFFF00"},  {"orange", "#FFA500"}, {"purple", "#800080"},
    {"gray", "#808080"},   {"grey", "#808080"},    {"maroon", "#800000"}, {"olive", "#808000"},
    {"lime", "#00FF00"},   {"teal", "#008080"},    {"navy", "#000080"},   {"aqua", "#00FFFF"},
    {"cyan", "#00FFFF"},   {"fuchsia", "#FF00FF"}, {"magenta", "#FF00FF"}, {"silver", "#C0C0C0"},
};

// Returns -1 for anything but a hexadecimal digit, signs included, which is why "#+1234567" is
// refused.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Brings each accepted length to eight digits before reading bytes: "abc" becomes "aabbcc" and
// then "aabbccff", that is 170, 187, 204 and alpha 1. Other lengths give no colour.
std::optional<rgbaColor> hexColour(std::string_view digits) {
  std::string full;
  switch (digits.size()) {
    case 3:
    case 4:
      for (char c : digits) full += {c, c};
      break;
    case 6:
    case 8:
      full = digits;
      break;
    default:
      return std::nullopt;
  }
  if (full.size() == 6) full += "ff";
  int bytes[4];
  for (int k = 0; k < 4; ++k) {
    const int hi = hexDigit(full[2 * k]), lo = hexDigit(full[2 * k + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[k] = hi * 16 + lo;
  }
  return rgbaColor{double(bytes[0]), double(bytes[1]), double(bytes[2]), bytes[3] / 255.0};
}

// rgb(...) and rgba(...) with what lies between the parentheses.
std::optional<rgbaColor> functionColour(std::string_view inner) {
  // A run of separators counts as one, so "1,,2 ,  3" yields three fields and no empty ones.
  std::vector<std::string_view> fields;
  size_t i = 0;
  auto separator = [](char c) { return c == ',' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < inner.size()) {
    while (i < inner.size() && separator(inner[i])) ++i;
    const size_t start = i;
    while (i < inner.size() && !separator(inner[i])) ++i;
    if (i > start) fields.push_back(inner.substr(start, i - start));
  }
  if (fields.size() != 3 && fields.size() != 4) return std::nullopt;
  // Alpha starts at 1 and keeps that value when only three fields were given.
  double v[4] = {0, 0, 0, 1};
  for (size_t k = 0; k < fields.size(); ++k) {
    std::string_view f = fields[k];
    const bool percent = f.ends_with('%');
    if (percent) f.remove_suffix(1);
    auto n = readDecimal(f);
    if (!n) return std::nullopt;
    // 100% stands for 255 in a channel but for 1 in alpha, hence the two factors: "50%" becomes
    // about 127.5 as a channel and 0.5 as alpha.
    v[k] = percent ? *n * (k == 3 ? 0.01 : 2.55) : *n;
  }
  // Clamped after the percent conversion, so both notations obey the same limits: 300 becomes 255,
  // -5 becomes 0 and an alpha of 7 becomes 1.
  for (int k = 0; k < 3; ++k) v[k] = std::clamp(v[k], 0.0, 255.0);
  v[3] = std::clamp(v[3], 0.0, 1.0);
  return rgbaColor{v[0], v[1], v[2], v[3]};
}

// Rounds half away from zero, as lround does, within the byte range.
int byteOf(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); }

// Undoes the sRGB transfer curve, from 0..255 to linear light in 0..1. The lowest values lie on
// its straight part: 10 / 255 is about 0.039 and is divided, 11 / 255 is about 0.043 and takes the
// power.
double linear(double c) {
  c /= 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The squared distance; the root is left out because it wouldn't change which swatch is nearest.
double distance2(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  const double d0 = p[0] - q[0], d1 = p[1] - q[1], d2 = p[2] - q[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

}  // namespace

std::string rgbaColor::hex() const { return fmt::format("#{:02X}{:02X}{:02X}", byteOf(r), byteOf(g), byteOf(b)); }

// Goes from linear light to three cone-like responses, takes their cube roots and mixes those into
// L, a and b. For white each response is about 1, so L comes out at about 1 and a and b at about
// 0.
std::array<double, 3> rgbaColor::oklab() const {
  const double lr = linear(r), lg = linear(g), lb = linear(b);
  const double l = std::cbrt(0.4122214708 * lr + 0.5363325363 * lg + 0.0514459929 * lb);
  const double m = std::cbrt(0.2119034982 * lr + 0.6806995451 * lg + 0.1073969566 * lb);
  const double s = std::cbrt(0.0883024619 * lr + 0.2817188376 * lg + 0.6299787005 * lb);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

std::optional<rgbaColor> parseColor(std::string_view text) {
  std::string s = base::AsciiToLower(base::TrimSpace(text));
  // A known name is swapped for its hexadecimal text and then read by the "#" branch below, so
  // "Navy" becomes "navy" and then "#000080". The table is in lower case, hence the lowering
  // first.
  for (const auto& [name, colour] : namedColors) {
    if (s == name) {
      s = colour;
      break;
    }
  }
  if (s.starts_with('#')) return hexColour(std::string_view(s).substr(1));
  if ((s.starts_with("rgba(") || s.starts_with("rgb(")) && s.ends_with(')')) {
    const size_t open = s.find('(');
    // Leaves out the opening and the closing parenthesis: "rgb(1,2,3)" has 10 characters with "("
    // at 3, so 5 are taken from position 4. The prefix and suffix tests above guarantee that the
    // length can't go below zero.
    return functionColour(std::string_view(s).substr(open + 1, s.size() - open - 2));
  }
  return std::nullopt;
}

std::vector<swatch> swatchesOf(const std::vector<std::string>& palette) {
  std::vector<swatch> out;
  for (const std::string& entry : palette) {
    auto c = parseColor(entry);
    if (!c) continue;
    c->a = 1;
    out.push_back({c->hex(), c->oklab()});
  }
  return out;
}

std::string snapColor(std::string_view colour, const std::vector<swatch>& swatches) {
  auto c = parseColor(colour);
  // Must come before front(), which is undefined on an empty vector.
  if (!c || swatches.empty()) return std::string(colour);
  const std::array<double, 3> lab = c->oklab();
  const swatch* best = &swatches.front();
  double bestDist = std::numeric_limits<double>::infinity();
  for (const swatch& s : swatches) {
    const double d = distance2(lab, s.lab);
    if (d < bestDist) {  // strictly nearer: on a tie the earlier entry stays
      bestDist = d;
      best = &s;
    }
  }
  if (c->a >= 1) return best->hex;
  // An alpha of 0.5 gives 127.5, rounded to 128 and written as "80"; an alpha of 0 is written as
  // "00" and not dropped.
  return fmt::format("{}{:02X}", best->hex, static_cast<int>(std::lround(255 * std::max(0.0, c->a))));
}

// The stops are changed through a value that refers to the paint's own list, so the edits show in
// the returned record and in other holders of it.
json::Value snapPaint(const json::Value& paint, const std::vector<swatch>& swatches) {
  if (paint.IsString()) return json::Value(snapColor(paint.AsString(), swatches));
  if (!paint.IsObject()) return paint;
  json::Value stops = paint.Get("colors");
  if (!stops.IsArray()) return paint;
  for (json::Value& stop : stops.Items()) {
    // Entries that aren't objects, or whose color isn't a text, stay in the list as they are.
    if (!stop.IsObject()) continue;
    const json::Value* colour = std::as_const(stop).Find("color");
    if (colour == nullptr || !colour->IsString()) continue;
    std::string snapped = snapColor(colour->AsString(), swatches);
    if (snapped != colour->AsString()) stop.Set("color", std::move(snapped));
  }
  return paint;
}

// Converts the palette once for all nodes. Without a readable entry it returns before touching any
// paint, and a node without a stroke stays without one.
void SnapColors(std::vector<PathNode>& nodes, const std::vector<std::string>& palette) {
  const std::vector<swatch> swatches = swatchesOf(palette);
  if (swatches.empty()) return;
  for (PathNode& n : nodes) {
    n.Fill = snapPaint(n.Fill, swatches);
    if (n.Stroke) n.Stroke = snapPaint(*n.Stroke, swatches);
  }
}

}  // namespace vantle::svgx
