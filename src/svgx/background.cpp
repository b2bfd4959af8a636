// Background removal: a shape counts as background when its outline, curves sampled in eight
// steps and clipped to the view box, covers at least 98% of the canvas.
#include "svgx/background.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vantle::svgx {

namespace {

// Curves become chords between points on the curve, so a bulging outline measures slightly smaller
// than it is. Fewer steps could push a rounded background under the share below.
constexpr int kCurveSteps = 8;
// The slack lets small gaps pass, such as rounded corners or a thin margin.
constexpr double kCoverShare = 0.98;

// One Sutherland–Hodgman pass: the points on the inside of one edge. inside tells a point's
// side; cross gives where the segment from a to b meets the edge line.
template <typename Inside, typename Cross>
std::vector<point> clipEdge(const std::vector<point>& in, Inside inside, Cross cross) {
  std::vector<point> out;
  out.reserve(in.size() + 4);
  for (size_t i = 0; i < in.size(); ++i) {
    const point& cur = in[i];
    // The first point's predecessor is the last one, which closes the polygon without repeating a
    // point.
    const point& prev = in[i == 0 ? in.size() - 1 : i - 1];
    const bool curIn = inside(cur), prevIn = inside(prev);
    if (curIn) {
      // On the way in, the crossing goes before the point itself; the next pass relies on points
      // in outline order.
      if (!prevIn) out.push_back(cross(prev, cur));
      out.push_back(cur);
    } else if (prevIn) {
      out.push_back(cross(prev, cur));
    }
  }
  return out;
}

// The division is sound only when a and b lie on different sides of the line, the one case in
// which clipEdge calls cross. X is stored as given, not computed, so the new point lies exactly on
// the edge and rounding cannot put it outside.
point atX(const point& a, const point& b, double X) { return {X, a.y + (b.y - a.y) * (X - a.x) / (b.x - a.x)}; }
point atY(const point& a, const point& b, double Y) { return {a.x + (b.x - a.x) * (Y - a.y) / (b.y - a.y), Y}; }

}  // namespace

// De Casteljau's method: neighbouring control points are interpolated at t until one is left. The
// controls are flat x, y pairs, start point first, and their number sets the degree.
point bezierAt(std::span<const double> controls, double t) {
  const size_t n = controls.size() / 2;
  if (n == 0) return {};
  auto lerp = [t](double a, double b) { return a + t * (b - a); };
  if (n == 4) {  // cubic: the same steps as below, unrolled
    const double* c = controls.data();
    const double x01 = lerp(c[0], c[2]), y01 = lerp(c[1], c[3]);
    const double x12 = lerp(c[2], c[4]), y12 = lerp(c[3], c[5]);
    const double x23 = lerp(c[4], c[6]), y23 = lerp(c[5], c[7]);
    const double xa = lerp(x01, x12), ya = lerp(y01, y12), xb = lerp(x12, x23), yb = lerp(y12, y23);
    return {lerp(xa, xb), lerp(ya, yb)};
  }
  std::array<double, 16> small;
  std::vector<double> big;
  double* p = small.data();
  if (2 * n > small.size()) {
    big.resize(2 * n);
    p = big.data();
  }
  std::copy_n(controls.begin(), 2 * n, p);
  // Each round leaves one point fewer and can work in place, as step k reads only point k and the
  // still unchanged k + 1. For (0,0), (5,10), (10,0) at t = 0.5 the rounds give (2.5,5), (7.5,5),
  // then (5,5).
  for (size_t len = n; len > 1; --len) {
    for (size_t k = 0; k + 1 < len; ++k) {
      p[2 * k] = lerp(p[2 * k], p[2 * k + 2]);
      p[2 * k + 1] = lerp(p[2 * k + 1], p[2 * k + 3]);
    }
  }
  return {p[0], p[1]};
}

// The shoelace formula, with the last point joined to the first. The absolute value makes the
// winding irrelevant, but lobes of opposite winding in one outline cancel each other.
double polygonArea(const std::vector<point>& pts) {
  if (pts.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const point& a = pts[i];
    const point& b = pts[(i + 1) % pts.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return std::abs(sum) / 2;
}

std::vector<point> cropToBox(const std::vector<point>& outline, double x, double y, double w, double h) {
  // Four passes cut off what lies left, right, above and below, each working on the result of the
  // one before. A concave outline may keep doubled edges along the box; they enclose no area, so
  // polygonArea is unaffected.
  std::vector<point> pts = outline;
  const double right = x + w, bottom = y + h;
  pts = clipEdge(pts, [&](const point& p) { return p.x >= x; }, [&](const point& a, const point& b) { return atX(a, b, x); });
  if (pts.empty()) return pts;
  pts = clipEdge(pts, [&](const point& p) { return p.x <= right; },
                 [&](const point& a, const point& b) { return atX(a, b, right); });
  if (pts.empty()) return pts;
  pts = clipEdge(pts, [&](const point& p) { return p.y >= y; }, [&](const point& a, const point& b) { return atY(a, b, y); });
  if (pts.empty()) return pts;
  return clipEdge(pts, [&](const point& p) { return p.y <= bottom; },
                  [&](const point& a, const point& b) { return atY(a, b, bottom); });
}

bool coversCanvas(const PathNode& node, const std::array<double, 4>& viewBox) {
  // A stroke alone never makes a background; the fill's colour, opacity and kind do not matter.
  if (node.Fill.IsString() && node.Fill.AsString() == "none") return false;
  const auto [vx, vy, vw, vh] = viewBox;
  // Without this check a view box of zero width would have a threshold of 0, and any shape would
  // reach it.
  if (vw <= 0 || vh <= 0) return false;
  auto segs = parsePath(node.Geometry);
  if (!segs) return false;
  auto m = ParseTransform(node.Transform);
  if (!m) return false;

  std::vector<point> outline;
  point cur;
  for (const seg& s : *segs) {
    switch (s.cmd) {
      case 'M':
        if (!outline.empty()) return false;  // a second subpath: a frame with a hole, say
        cur = {s.pts[0], s.pts[1]};
        outline.push_back(cur);
        break;
      case 'L':
        cur = {s.pts[0], s.pts[1]};
        outline.push_back(cur);
        break;
      case 'C':
      case 'Q': {
        std::array<double, 8> controls;
        // A segment holds only the points after its start, so the current point is put in front: 2
        // + 6 values for a cubic, 2 + 4 for a quadratic.
        controls[0] = cur.x, controls[1] = cur.y;
        std::copy(s.pts.begin(), s.pts.end(), controls.begin() + 2);
        const std::span<const double> curve(controls.data(), s.pts.size() + 2);
        // Starts at 1 because the start point is already in the outline; the last step, t = 1,
        // adds the end point.
        for (int k = 1; k <= kCurveSteps; ++k) outline.push_back(bezierAt(curve, double(k) / kCurveSteps));
        cur = {s.pts[s.pts.size() - 2], s.pts.back()};
        break;
      }
      default:
        // Closing a path needs no point, since clipEdge and polygonArea both join the last point
        // to the first.
        break;
    }
  }
  // The transform comes before clipping, because the view box is in the coordinates the shape has
  // after it.
  for (point& p : outline) {
    auto [x, y] = m->apply(p.x, p.y);
    p = {x, y};
  }
  // On a 100 x 100 canvas the threshold is 9800: a 97 x 100 rectangle stops at 9700, while one
  // that overhangs on all sides is first cut to 10000.
  return polygonArea(cropToBox(outline, vx, vy, vw, vh)) >= kCoverShare * vw * vh;
}

int DropBackground(Result& res) {
  // Counts the covering run first and erases it in one go, so the remaining shapes move only once
  // and keep their order.
  size_t n = 0;
  while (n < res.Nodes.size() && coversCanvas(res.Nodes[n], res.ViewBox)) ++n;
  res.Nodes.erase(res.Nodes.begin(), res.Nodes.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<int>(n);
}

}  // namespace vantle::svgx
