/*
 * Reads numbers, percentages and view boxes out of attribute text, and writes colours and basic
 * shapes back as text. The number readers all end in parseNum, which reports unreadable input as
 * an empty optional; atof and percent replace that with the caller's default. The shape functions
 * build path data from a start point and relative steps, except pointsToPath, which copies its
 * coordinates unparsed.
 */
#include "svgx/values.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "svgx/geometry.h"

namespace vantle::svgx {

namespace {

std::string g(double v) { return base::FormatFloatG(v); }

}  // namespace

// The suffix "px" is removed before "%" is looked for. A bare "px" leaves nothing and is
// unreadable; a bare "%" is refused by readDecimal.
std::optional<double> parseNum(std::string_view text) {
  std::string_view s = base::TrimSpace(text);
  if (s.ends_with("px")) s.remove_suffix(2);
  if (s.empty()) return std::nullopt;
  double scale = 1;
  if (s.ends_with('%')) {
    s.remove_suffix(1);
    scale = 100;
  }
  auto v = readDecimal(s);
  if (!v) return std::nullopt;
  return *v / scale;
}

double atof(std::string_view text, double def) { return parseNum(text).value_or(def); }

double percent(std::string_view text, double def) {
  if (text.empty()) return def;
  if (text.ends_with('%')) {
    auto v = parseNum(text.substr(0, text.size() - 1));
    return v ? *v / 100 : def;
  }
  return atof(text, def);
}

std::optional<std::array<double, 4>> parseViewBox(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != ',') ++i;
    // Separators at the end of the text leave i equal to start, which must not add an empty fifth
    // field.
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  if (fields.size() != 4) return std::nullopt;
  std::array<double, 4> out{};
  for (size_t k = 0; k < 4; ++k) {
    auto v = parseNum(fields[k]);
    if (!v) return std::nullopt;
    out[k] = *v;
  }
  return out;
}

std::string withAlpha(std::string_view colour, double opacity) {
  std::string_view c = base::TrimSpace(colour);
  if (opacity >= 1 || !c.starts_with('#')) return std::string(c);
  std::string six(c.substr(1));
  // The braced list copies the characters before the assignment replaces the string they come
  // from.
  if (six.size() == 3) six = {six[0], six[0], six[1], six[1], six[2], six[2]};
  if (six.size() != 6) return std::string(c);
  // Opacity is below 1 here and negative values count as 0, so the result fits two digits. "#abc"
  // at 0.5 gives 127.5, rounded to 128, hence "#aabbcc80".
  const long alpha = std::lround(255 * std::max(0.0, opacity));
  return fmt::format("#{}{:02x}", six, alpha);
}

std::string rectToPath(double x, double y, double w, double h, double rx, double ry) {
  // With w = 10 an rx of 8 becomes 5, which keeps the straight edge w - 2·rx from going negative.
  rx = std::max(0.0, std::min(rx, w / 2));
  ry = std::max(0.0, std::min(ry, h / 2));
  if (rx > 0 && ry > 0) {
    const double wi = w - 2 * rx, hi = h - 2 * ry;
    return fmt::format(
        "M{},{} h{} a{},{} 0 0 1 {},{} v{} a{},{} 0 0 1 {},{} h{} a{},{} 0 0 1 {},{} v{} a{},{} 0 0 1 {},{} Z",
        g(x + rx), g(y), g(wi), g(rx), g(ry), g(rx), g(ry), g(hi), g(rx), g(ry), g(-rx), g(ry), g(-wi), g(rx),
        g(ry), g(-rx), g(-ry), g(-hi), g(rx), g(ry), g(rx), g(-ry));
  }
  return fmt::format("M{},{} h{} v{} h{} Z", g(x), g(y), g(w), g(h), g(-w));
}

// Two arcs are needed because an SVG arc that ends where it starts draws nothing. With cx = 5 and
// rx = 3 the path starts at x = 2, runs 6 to the right and comes back.
std::string ellipseToPath(double cx, double cy, double rx, double ry) {
  return fmt::format("M{},{} a{},{} 0 1,0 {},0 a{},{} 0 1,0 {},0 Z", g(cx - rx), g(cy), g(rx), g(ry), g(2 * rx),
                     g(rx), g(ry), g(-2 * rx));
}

std::string pointsToPath(std::string_view points, bool close) {
  std::string spaced(points);
  std::replace(spaced.begin(), spaced.end(), ',', ' ');
  // The fields are views into spaced, which therefore has to stay alive and unchanged until the
  // path is built.
  const std::vector<std::string_view> f = base::Fields(spaced);
  if (f.size() < 4) return "";
  std::string out = "M";
  out.append(f[0]).append(",").append(f[1]);
  // An odd number at the end has no partner and is dropped: "0,0 10,0 10" gives "M0,0 L10,0".
  for (size_t i = 2; i + 1 < f.size(); i += 2) out.append(" L").append(f[i]).append(",").append(f[i + 1]);
  if (close) out += " Z";
  return out;
}

}  // namespace vantle::svgx
