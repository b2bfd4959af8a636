// Checking a parsed drawing. Boxes come from sampling each shape's outline (curves and arcs at
// fixed steps) through its transform, which is close enough for telling an author where a named
// shape sits.
#include "svgx/inspect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/gofmt.h"

namespace vantle::svgx {

namespace {

struct pt {
  double x = 0, y = 0;
};

// An affine transform [a c e; b d f].
struct affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  pt apply(pt p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  affine then(const affine& m) const {  // this applied after m: this × m
    return {a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d, b * m.c + d * m.d,
            a * m.e + c * m.f + e, b * m.e + d * m.f + f};
  }
};

bool isNumStart(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.'; }

class scanner {
 public:
  explicit scanner(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}
  void skip() {
    while (p_ < end_ && (std::isspace(static_cast<unsigned char>(*p_)) || *p_ == ',')) ++p_;
  }
  bool done() {
    skip();
    return p_ >= end_;
  }
  bool numberNext() {
    skip();
    return p_ < end_ && isNumStart(*p_);
  }
  char peek() {
    skip();
    return p_ < end_ ? *p_ : '\0';
  }
  char take() { return p_ < end_ ? *p_++ : '\0'; }
  std::optional<double> number() {
    skip();
    if (p_ < end_ && *p_ == '+') ++p_;
    double v = 0;
    auto [next, ec] = std::from_chars(p_, end_, v);
    if (ec != std::errc()) return std::nullopt;
    p_ = next;
    return v;
  }
  // An arc flag: a single 0 or 1, which may run into what follows ("a1 1 0 01 5 5").
  std::optional<double> flag() {
    skip();
    if (p_ < end_ && (*p_ == '0' || *p_ == '1')) return *p_++ - '0';
    return std::nullopt;
  }

 private:
  const char* p_;
  const char* end_;
};

affine parseTransform(std::string_view text) {
  affine m;
  scanner s(text);
  while (!s.done()) {
    std::string name;
    while (std::isalpha(static_cast<unsigned char>(s.peek()))) name += s.take();
    if (name.empty() || s.peek() != '(') break;
    s.take();
    std::vector<double> v;
    while (s.numberNext()) {
      auto n = s.number();
      if (!n) break;
      v.push_back(*n);
    }
    if (s.peek() != ')') break;
    s.take();
    affine t;
    const double deg = std::numbers::pi / 180;
    if (name == "matrix" && v.size() == 6) {
      t = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name == "translate" && !v.empty()) {
      t.e = v[0];
      t.f = v.size() > 1 ? v[1] : 0;
    } else if (name == "scale" && !v.empty()) {
      t.a = v[0];
      t.d = v.size() > 1 ? v[1] : v[0];
    } else if (name == "rotate" && !v.empty()) {
      double r = v[0] * deg, cs = std::cos(r), sn = std::sin(r);
      affine rot{cs, sn, -sn, cs, 0, 0};
      if (v.size() == 3) {
        t = affine{1, 0, 0, 1, v[1], v[2]}.then(rot).then(affine{1, 0, 0, 1, -v[1], -v[2]});
      } else {
        t = rot;
      }
    } else if (name == "skewX" && !v.empty()) {
      t.c = std::tan(v[0] * deg);
    } else if (name == "skewY" && !v.empty()) {
      t.b = std::tan(v[0] * deg);
    }
    m = m.then(t);
  }
  return m;
}

// Points along path data: every end point, and curves and arcs sampled at fixed steps.
std::vector<pt> outline(std::string_view d) {
  constexpr int steps = 16;
  std::vector<pt> out;
  scanner s(d);
  pt cur, start, ctrl;  // ctrl: last control point, for the smooth commands
  char cmd = 0, prev = 0;
  while (!s.done()) {
    if (std::isalpha(static_cast<unsigned char>(s.peek()))) {
      cmd = s.take();
    } else if (cmd == 0) {
      break;
    }
    const bool rel = std::islower(static_cast<unsigned char>(cmd));
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
    auto read = [&](int n, std::vector<double>& v) {
      v.clear();
      for (int i = 0; i < n; ++i) {
        auto x = s.number();
        if (!x) return false;
        v.push_back(*x);
      }
      return true;
    };
    auto at = [&](double x, double y) { return rel ? pt{cur.x + x, cur.y + y} : pt{x, y}; };
    std::vector<double> v;
    if (up == 'Z') {
      cur = start;
      prev = up;
      cmd = 0;
      continue;
    }
    if (up == 'M' || up == 'L' || up == 'T') {
      if (!read(2, v)) break;
      pt p = at(v[0], v[1]);
      if (up == 'T') {
        pt c = (prev == 'Q' || prev == 'T') ? pt{2 * cur.x - ctrl.x, 2 * cur.y - ctrl.y} : cur;
        for (int i = 1; i <= steps; ++i) {
          double t = double(i) / steps, u = 1 - t;
          out.push_back({u * u * cur.x + 2 * u * t * c.x + t * t * p.x, u * u * cur.y + 2 * u * t * c.y + t * t * p.y});
        }
        ctrl = c;
      }
      if (up == 'M') {
        start = p;
        cmd = rel ? 'l' : 'L';  // further pairs are lines
      }
      out.push_back(p);
      cur = p;
    } else if (up == 'H' || up == 'V') {
      if (!read(1, v)) break;
      if (up == 'H') cur.x = rel ? cur.x + v[0] : v[0];
      else cur.y = rel ? cur.y + v[0] : v[0];
      out.push_back(cur);
    } else if (up == 'C' || up == 'S') {
      pt c1, c2, p;
      if (up == 'C') {
        if (!read(6, v)) break;
        c1 = at(v[0], v[1]), c2 = at(v[2], v[3]), p = at(v[4], v[5]);
      } else {
        if (!read(4, v)) break;
        c1 = (prev == 'C' || prev == 'S') ? pt{2 * cur.x - ctrl.x, 2 * cur.y - ctrl.y} : cur;
        c2 = at(v[0], v[1]), p = at(v[2], v[3]);
      }
      for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps, u = 1 - t;
        double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
        out.push_back({k0 * cur.x + k1 * c1.x + k2 * c2.x + k3 * p.x, k0 * cur.y + k1 * c1.y + k2 * c2.y + k3 * p.y});
      }
      ctrl = c2;
      cur = p;
    } else if (up == 'Q') {
      if (!read(4, v)) break;
      pt c = at(v[0], v[1]), p = at(v[2], v[3]);
      for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps, u = 1 - t;
        out.push_back({u * u * cur.x + 2 * u * t * c.x + t * t * p.x, u * u * cur.y + 2 * u * t * c.y + t * t * p.y});
      }
      ctrl = c;
      cur = p;
    } else if (up == 'A') {
      auto rx = s.number(), ry = s.number(), rot = s.number(), large = s.flag(), sweep = s.flag();
      auto ex = s.number(), ey = s.number();
      if (!rx || !ry || !rot || !large || !sweep || !ex || !ey) break;
      pt p = at(*ex, *ey);
      double a = std::abs(*rx), b = std::abs(*ry);
      if (a == 0 || b == 0 || (p.x == cur.x && p.y == cur.y)) {
        out.push_back(p);
        cur = p;
        prev = up;
        continue;
      }
      // The arc's centre, radii and angles, worked out from its end points and flags.
      double phi = *rot * std::numbers::pi / 180, cs = std::cos(phi), sn = std::sin(phi);
      double dx = (cur.x - p.x) / 2, dy = (cur.y - p.y) / 2;
      double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
      double lambda = x1 * x1 / (a * a) + y1 * y1 / (b * b);
      if (lambda > 1) a *= std::sqrt(lambda), b *= std::sqrt(lambda);
      double num = a * a * b * b - a * a * y1 * y1 - b * b * x1 * x1;
      double den = a * a * y1 * y1 + b * b * x1 * x1;
      double k = std::sqrt(std::max(0.0, num / den)) * ((*large == *sweep) ? -1 : 1);
      double cxp = k * a * y1 / b, cyp = -k * b * x1 / a;
      double cx = cs * cxp - sn * cyp + (cur.x + p.x) / 2, cy = sn * cxp + cs * cyp + (cur.y + p.y) / 2;
      double t1 = std::atan2((y1 - cyp) / b, (x1 - cxp) / a);
      double t2 = std::atan2((-y1 - cyp) / b, (-x1 - cxp) / a);
      double dt = t2 - t1;
      if (*sweep != 0 && dt < 0) dt += 2 * std::numbers::pi;
      if (*sweep == 0 && dt > 0) dt -= 2 * std::numbers::pi;
      for (int i = 1; i <= 4 * steps; ++i) {
        double t = t1 + dt * i / (4 * steps);
        out.push_back({cx + a * std::cos(t) * cs - b * std::sin(t) * sn, cy + a * std::cos(t) * sn + b * std::sin(t) * cs});
      }
      cur = p;
    } else {
      break;  // an unknown command ends the path, as in SVG
    }
    prev = up;
  }
  return out;
}

struct box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  void add(pt p) {
    if (!any) {
      x0 = x1 = p.x, y0 = y1 = p.y, any = true;
      return;
    }
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  void add(const box& o) {
    if (!o.any) return;
    add(pt{o.x0, o.y0});
    add(pt{o.x1, o.y1});
  }
  bool contains(const box& o) const {
    return any && o.any && x0 <= o.x0 && y0 <= o.y0 && x1 >= o.x1 && y1 >= o.y1;
  }
  std::array<double, 4> xywh() const { return {x0, y0, x1 - x0, y1 - y0}; }
};

box shapeBox(const PathNode& p) {
  affine m = parseTransform(p.Transform);
  box b;
  for (pt q : outline(p.Geometry)) b.add(m.apply(q));
  return b;
}

std::string short2(double v) {
  double r = std::round(v * 100) / 100;
  return base::FormatFloatV(r == 0 ? 0 : r);
}

std::string boxText(const std::array<double, 4>& b) {
  return fmt::format("{},{} {}x{}", short2(b[0]), short2(b[1]), short2(b[2]), short2(b[3]));
}

// A shape without an id carries the name of its kind ("Rect", "Path").
bool named(const PathNode& p) {
  static constexpr std::string_view kinds[] = {"Rect", "Circle", "Ellipse", "Line", "Polyline", "Polygon", "Path"};
  return !p.Name.empty() && std::find(std::begin(kinds), std::end(kinds), p.Name) == std::end(kinds);
}

bool paintsNothing(const json::Value& paint) { return paint.IsString() && paint.AsString() == "none"; }

std::string label(const PathNode& p, size_t i) { return named(p) ? p.Name : fmt::format("{} {}", p.Name, i + 1); }

}  // namespace

Report Inspect(const Result& res) {
  Report r;
  std::vector<box> boxes;
  for (const PathNode& p : res.Nodes) boxes.push_back(shapeBox(p));

  // What has a name, in the order it first appears: groups (the union of their shapes) and
  // named shapes.
  std::vector<int64_t> seenGroups;
  for (size_t i = 0; i < res.Nodes.size(); ++i) {
    const PathNode& p = res.Nodes[i];
    for (const Group& g : p.Groups) {
      if (std::find(seenGroups.begin(), seenGroups.end(), g.Key) != seenGroups.end()) continue;
      seenGroups.push_back(g.Key);
      box u;
      for (size_t j = i; j < res.Nodes.size(); ++j) {
        for (const Group& h : res.Nodes[j].Groups) {
          if (h.Key == g.Key) u.add(boxes[j]);
        }
      }
      r.Parts.push_back({g.Name, u.xywh()});
    }
    if (named(p)) r.Parts.push_back({p.Name, boxes[i].xywh()});
  }

  const auto& vb = res.ViewBox;
  const double tol = 0.5;
  for (const auto& part : r.Parts) {
    if (vb[2] <= 0 || vb[3] <= 0) break;
    std::vector<std::string> sides;
    if (part.Box[0] < vb[0] - tol) sides.push_back("left");
    if (part.Box[1] < vb[1] - tol) sides.push_back("top");
    if (part.Box[0] + part.Box[2] > vb[0] + vb[2] + tol) sides.push_back("right");
    if (part.Box[1] + part.Box[3] > vb[1] + vb[3] + tol) sides.push_back("bottom");
    if (sides.empty()) continue;
    r.Issues.push_back(fmt::format("{} is cut off by the frame: its box {} runs past the viewBox {} on the {}",
                                   base::Quote(part.Name), boxText(part.Box), boxText(vb),
                                   fmt::join(sides, ", ")));
  }
  for (size_t i = 0; i < res.Nodes.size(); ++i) {
    const PathNode& p = res.Nodes[i];
    const box& b = boxes[i];
    const bool area = b.any && b.x1 - b.x0 > 0 && b.y1 - b.y0 > 0;
    if (!area && !p.Stroke) {
      r.Issues.push_back(fmt::format("{} draws nothing: it has no area and no stroke", base::Quote(label(p, i))));
    }
  }
  // A named shape wholly inside the box of a later, opaque, filled named shape is likely covered.
  for (size_t i = 0; i < res.Nodes.size(); ++i) {
    if (!named(res.Nodes[i]) || !boxes[i].any) continue;
    for (size_t j = i + 1; j < res.Nodes.size(); ++j) {
      const PathNode& q = res.Nodes[j];
      if (!named(q) || paintsNothing(q.Fill) || q.Opacity < 1 || !boxes[j].contains(boxes[i])) continue;
      r.Issues.push_back(fmt::format("{} is hidden under {}, which is drawn after it",
                                     base::Quote(res.Nodes[i].Name), base::Quote(q.Name)));
      break;
    }
  }
  return r;
}

std::string Report::String() const {
  constexpr size_t shown = 12;
  std::string out;
  for (size_t i = 0; i < Parts.size() && i < shown; ++i) {
    if (!out.empty()) out += "; ";
    out += Parts[i].Name + " " + boxText(Parts[i].Box);
  }
  if (Parts.size() > shown) out += fmt::format("; and {} more", Parts.size() - shown);
  return out;
}

}  // namespace vantle::svgx
