/*
 * Reads SVG path data into absolute segments and writes segments back as text. parsePath drives
 * pathTokens over the string, tracking the current point, the start of the subpath and the last
 * control point, and reduces the commands to M, L, C, Q and Z, with arcs going through
 * arcToCubics. TransformPath parses first, then maps each point through the matrix and formats it
 * with appendCoord. With shorthands, relative commands and arcs gone by then, moving the points is
 * enough to move the shape.
 */
#include <charconv>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <string_view>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "svgx/geometry.h"
#include "svgx/transform.h"

namespace vantle::svgx {

namespace {

bool separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }
bool digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kCommands = "MmLlHhVvCcSsQqTtAaZz";

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void pathTokens::skipSpace() {
  while (i < s.size() && separator(s[i])) ++i;
}

// Takes the longest run that looks like a number and leaves i just past it. A second point, or a
// sign outside the exponent, ends the run: "1.5.5" reads as 1.5 and .5, "10-5" as 10 and -5.
// Without digits it fails and i stays at the reported position.
base::Result<double> pathTokens::number() {
  skipSpace();
  const size_t p = i;
  size_t j = i;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
  bool digits = false, point = false;
  for (; j < s.size(); ++j) {
    if (digit(s[j])) {
      digits = true;
    } else if (s[j] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return base::Failf("expected a number at {}", p);
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    ++j;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    while (j < s.size() && digit(s[j])) ++j;
  }
  i = j;
  return readDecimal(s.substr(p, j - p));
}

base::Result<bool> pathTokens::flag() {
  skipSpace();
  // A flag is one character, so packed arcs work: "0110" gives the flags 0 and 1 and leaves 10 for
  // x. number() would take all four digits at once.
  if (i < s.size() && (s[i] == '0' || s[i] == '1')) return s[i++] == '1';
  return base::Failf("expected an arc flag at {}", i);
}

std::vector<seg> arcToCubics(double x1, double y1, double rx, double ry, double angle, bool large,
                             bool sweep, double x2, double y2) {
  if (x1 == x2 && y1 == y2) return {};
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0) return {seg{'L', {x2, y2}}};

  const double phi = angle * std::numbers::pi / 180;
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
  const double x1p = cosPhi * dx + sinPhi * dy;
  const double y1p = -sinPhi * dx + cosPhi * dy;

  const double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
  // Above 1 the radii are too small to reach both ends, and scaling by the root makes them just
  // fit: for ends 10 apart and both radii 1, lambda is 25 and the radii become 5.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double num = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
  const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
  double k = std::sqrt(std::max(0.0, num / den));
  // Two ellipses of these radii can pass through both ends; the sign of k picks the centre. From
  // (10, 0) to (0, 10) with radii 10 and only sweep set, k is 1 and the centre (0, 0); with large
  // set too, k is -1 and the centre (10, 10).
  if (large == sweep) k = -k;
  const double cxp = k * rx * y1p / ry;
  const double cyp = -k * ry * x1p / rx;
  const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
  const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;

  const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
  const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
  const double theta1 = std::atan2(uy, ux);
  double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  // atan2 gives a turn of at most half a circle either way, so a full turn is added or taken to
  // make its sign match sweep. In the large-arc example above, -90° becomes 270°.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (delta == 0) return {};
  // Radii too large to square leave no centre to turn about; the ends are still joined.
  if (!std::isfinite(delta) || !std::isfinite(theta1)) return {seg{'L', {x2, y2}}};

  // Each piece spans at most a quarter turn; a sweep of exactly 90° is one piece, and a sweep
  // too small for the formula still gets one.
  const int n = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / n;
  // Handle length for a cubic that follows step radians of arc, about 0.5523 for a quarter turn.
  // It takes the sign of step, so the handles point the right way when the turn is negative too.
  const double alpha = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double t) {
    return std::pair{cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                     cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi};
  };
  auto slope = [&](double t) {
    return std::pair{-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                     -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi};
  };
  std::vector<seg> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = theta1 + i * step, b = theta1 + (i + 1) * step;
    auto [ax, ay] = point(a);
    auto [dax, day] = slope(a);
    // The last piece ends on the given point itself, so rounding in cos and sin leaves no gap
    // before the next segment.
    auto [ex, ey] = i == n - 1 ? std::pair{x2, y2} : point(b);
    auto [dbx, dby] = slope(b);
    out.push_back(seg{'C', {ax + alpha * dax, ay + alpha * day, ex - alpha * dbx, ey - alpha * dby, ex, ey}});
  }
  return out;
}

base::Result<std::vector<seg>> parsePath(std::string_view d) {
  pathTokens tk{d, 0};
  std::vector<seg> out;
  double curX = 0, curY = 0, startX = 0, startY = 0, ctrlX = 0, ctrlY = 0;
  char cmd = 0, prev = 0;
  auto wrap = [&](const base::Error& e) {
    return base::Fail(base::Errorw(e, "path data {}: {}", base::Quote(d), e.Text()));
  };
  while (true) {
    tk.skipSpace();
    if (tk.i >= d.size()) return out;
    const char c = d[tk.i];
    if (kCommands.find(c) != std::string_view::npos) {
      cmd = c;
      ++tk.i;
    } else if (cmd == 0) {
      return base::Failf("path data must start with a command: {}", base::Quote(d));
    } else if (cmd == 'Z' || cmd == 'z') {
      // Z reads no numbers, so going round again with it would never move past this one.
      return base::Failf("number after Z in path data {}", base::Quote(d));
    } else if (cmd == 'M') {
      // Further pairs after a move are lines: "M0 0 10 0" gives M to (0, 0) and L to (10, 0).
      cmd = 'L';
    } else if (cmd == 'm') {
      cmd = 'l';
    }
    const bool rel = cmd >= 'a' && cmd <= 'z';
    // Taken once per command, so all pairs of a relative curve count from the point before it, not
    // from each other: at (10, 10), "c1 1 2 2 3 3" ends at (13, 13).
    const double baseX = rel ? curX : 0, baseY = rel ? curY : 0;
    // Reads n numbers into v; a pair's x is offset by baseX and its y by baseY.
    double v[7];
    auto read = [&](int n) -> base::Status {
      for (int k = 0; k < n; ++k) {
        auto x = tk.number();
        if (!x) return base::Fail(x.error());
        v[k] = *x + (k % 2 == 0 ? baseX : baseY);
      }
      return base::Ok();
    };
    const char up = upper(cmd);
    switch (up) {
      case 'M':
      case 'L': {
        if (auto r = read(2); !r) return wrap(r.error());
        out.push_back(seg{up, {v[0], v[1]}});
        curX = v[0], curY = v[1];
        if (up == 'M') startX = curX, startY = curY;
        break;
      }
      case 'H': {
        auto x = tk.number();
        if (!x) return wrap(x.error());
        curX = *x + baseX;
        out.push_back(seg{'L', {curX, curY}});
        break;
      }
      case 'V': {
        auto y = tk.number();
        if (!y) return wrap(y.error());
        curY = *y + baseY;
        out.push_back(seg{'L', {curX, curY}});
        break;
      }
      case 'C': {
        if (auto r = read(6); !r) return wrap(r.error());
        out.push_back(seg{'C', {v[0], v[1], v[2], v[3], v[4], v[5]}});
        ctrlX = v[2], ctrlY = v[3], curX = v[4], curY = v[5];
        break;
      }
      case 'S': {
        if (auto r = read(4); !r) return wrap(r.error());
        double x1 = curX, y1 = curY;
        // Mirrors the last control point through the current point: at (10, 0) after control (8,
        // 4) it is (12, -4). After anything but a cubic, ctrlX and ctrlY may be left from an older
        // curve, so the current point serves instead.
        if (prev == 'C' || prev == 'S') x1 = 2 * curX - ctrlX, y1 = 2 * curY - ctrlY;
        out.push_back(seg{'C', {x1, y1, v[0], v[1], v[2], v[3]}});
        ctrlX = v[0], ctrlY = v[1], curX = v[2], curY = v[3];
        break;
      }
      case 'Q': {
        if (auto r = read(4); !r) return wrap(r.error());
        out.push_back(seg{'Q', {v[0], v[1], v[2], v[3]}});
        ctrlX = v[0], ctrlY = v[1], curX = v[2], curY = v[3];
        break;
      }
      case 'T': {
        if (auto r = read(2); !r) return wrap(r.error());
        double x1 = curX, y1 = curY;
        if (prev == 'Q' || prev == 'T') x1 = 2 * curX - ctrlX, y1 = 2 * curY - ctrlY;
        out.push_back(seg{'Q', {x1, y1, v[0], v[1]}});
        // The mirrored point is kept, though the text did not name it, so that a following T
        // mirrors it in turn.
        ctrlX = x1, ctrlY = y1, curX = v[0], curY = v[1];
        break;
      }
      case 'A': {
        double num[3];
        for (double& x : num) {
          auto r = tk.number();
          if (!r) return wrap(r.error());
          x = *r;
        }
        auto large = tk.flag();
        if (!large) return wrap(large.error());
        auto sweep = tk.flag();
        if (!sweep) return wrap(sweep.error());
        if (auto r = read(2); !r) return wrap(r.error());
        for (seg& s : arcToCubics(curX, curY, num[0], num[1], num[2], *large, *sweep, v[0], v[1])) {
          out.push_back(std::move(s));
        }
        curX = v[0], curY = v[1];
        break;
      }
      case 'Z':
        out.push_back(seg{'Z', {}});
        curX = startX, curY = startY;
        break;
    }
    // Stored in upper case, so S after c and s after C both count as following a cubic.
    prev = up;
  }
}

void appendCoord(std::string& out, double v) {
  const double k = std::round(v * 1000);
  // Below 1e15 thousandths, distinct values three decimals apart are distinct doubles, so the
  // integer k with the point put back is the shortest text that reads back as k / 1000.
  if (std::abs(k) < 1e15) {
    int64_t n = static_cast<int64_t>(k);
    // The sign is written apart because n / 1000 loses it for values such as -0.5. A value such as
    // -0.0004 rounds to n = 0 and gets no minus.
    if (n < 0) {
      out += '-';
      n = -n;
    }
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, n / 1000).ptr;
    int frac = static_cast<int>(n % 1000);
    if (frac != 0) {
      *end++ = '.';
      // All three digits are laid out first so that leading zeros survive: frac 5 gives "005".
      // frac is not 0 here, so the trimming stops at a digit; 500 becomes "5".
      const char digits[3] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                              static_cast<char>('0' + frac % 10)};
      int len = 3;
      while (digits[len - 1] == '0') --len;
      for (int i = 0; i < len; ++i) *end++ = digits[i];
    }
    out.append(buf, end);
    return;
  }
  double r = k / 1000;
  // Past about 1e305 the scaled value overflows; such a double holds no fraction to round.
  if (!std::isfinite(r)) r = v;
  char buf[400];  // a double written out in full takes at most 309 digits before the point
  auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed);
  out.append(buf, res.ptr);
}

std::string coord(double v) {
  std::string out;
  appendCoord(out, v);
  return out;
}

base::Result<std::string> TransformPath(std::string_view d, const Matrix& m) {
  std::vector<seg> segs = TRY(parsePath(d));
  std::string out;
  out.reserve(d.size() * 2);
  for (const seg& s : segs) {
    if (!out.empty()) out += ' ';
    out += s.cmd;
    for (size_t k = 0; k + 1 < s.pts.size(); k += 2) {
      auto [x, y] = m.apply(s.pts[k], s.pts[k + 1]);
      // Checked after mapping, because finite input can overflow in the matrix and appendCoord
      // would then write inf or nan into the path.
      if (!std::isfinite(x) || !std::isfinite(y)) {
        return base::Failf("path data {}: coordinate out of range", base::Quote(d));
      }
      if (k > 0) out += ' ';
      appendCoord(out, x);
      out += ',';
      appendCoord(out, y);
    }
  }
  return out;
}

}  // namespace vantle::svgx
