// Checking a parsed drawing. Curves are flattened coarsely (eight points a segment): the boxes
// tell an author where a part sits, not where its last pixel is.
//
// The hidden-shape check tests shapes against every later opaque shape. It runs on the caller's
// thread, inside a script run that holds the document, so its cost is bounded: it stops at the
// first point outside a cover, looks only at the cover's edges that span a point's height, and
// gives up (reporting nothing hidden) after a fixed number of edge tests.
#include "svgx/inspect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/gofmt.h"
#include "svgx/colour.h"

namespace vantle::svgx {

namespace {

constexpr int kInspectCurveSteps = 8;
constexpr size_t kShownParts = 12;

using bounds = std::array<double, 4>;  // min x, min y, max x, max y

void extend(bounds& b, double x, double y) {
  b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
  b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
}

// The edges of one polygon sorted into horizontal bands by the heights they span, so that a
// crossing test looks only at the edges that can cross a point's horizontal.
class edgeIndex {
 public:
  explicit edgeIndex(const std::vector<point>& poly) {
    const size_t n = poly.size();
    if (n == 0) return;
    y0_ = y1_ = poly[0].y;
    size_t spanning = 0;
    for (size_t i = 0; i < n; ++i) {
      y0_ = std::min(y0_, poly[i].y), y1_ = std::max(y1_, poly[i].y);
      if (poly[i].y != poly[i == 0 ? n - 1 : i - 1].y) ++spanning;
    }
    if (spanning == 0 || !(y1_ > y0_)) return;
    // One band per edge keeps a band to a few edges for an outline that turns once; an outline
    // that zigzags across its whole height would fill every band, so fewer bands then.
    size_t bands = spanning;
    while (true) {
      bands_ = bands;
      scale_ = double(bands) / (y1_ - y0_);
      size_t total = 0;
      forEachEdge(poly, [&](const edge&, size_t b0, size_t b1) { total += b1 - b0 + 1; });
      if (total <= 8 * spanning + 64 || bands == 1) break;
      bands = std::max<size_t>(1, bands / 4);
    }
    start_.assign(bands_ + 1, 0);
    forEachEdge(poly, [&](const edge&, size_t b0, size_t b1) {
      for (size_t b = b0; b <= b1; ++b) ++start_[b + 1];
    });
    for (size_t b = 0; b < bands_; ++b) start_[b + 1] += start_[b];
    edges_.resize(start_[bands_]);
    std::vector<size_t> fill(start_.begin(), start_.end() - 1);
    forEachEdge(poly, [&](const edge& e, size_t b0, size_t b1) {
      for (size_t b = b0; b <= b1; ++b) edges_[fill[b]++] = e;
    });
  }

  // The even-odd test of inside(), over the edges of p's band only: an edge outside the band
  // cannot satisfy the crossing condition, so the answer is the same. tests counts the edges
  // looked at.
  bool contains(point p, int64_t& tests) const {
    if (bands_ == 0 || p.y < y0_ || p.y >= y1_) return false;  // no edge spans this height
    const size_t b = band(p.y);
    tests += static_cast<int64_t>(start_[b + 1] - start_[b]);
    // Without branches: which edges cross is as good as random to the branch predictor.
    unsigned in = 0;
    for (size_t k = start_[b]; k < start_[b + 1]; ++k) {
      const edge& e = edges_[k];
      in ^= static_cast<unsigned>((p.y < e.yj) != (p.y < e.yi)) & static_cast<unsigned>(p.x < e.slope * (p.y - e.yi) + e.xi);
    }
    return in != 0;
  }

 private:
  // An edge from the previous vertex j to vertex i, with the x step per unit of y worked out
  // once (a point within rounding of the edge may then fall the other way, as it may anyway).
  struct edge {
    double yj, yi, xi, slope;
  };

  size_t band(double y) const {
    const double f = (y - y0_) * scale_;
    if (!(f > 0)) return 0;
    if (!(f < double(bands_ - 1))) return bands_ - 1;  // also an infinite scale over a tiny height
    return static_cast<size_t>(f);
  }

  template <typename F>
  void forEachEdge(const std::vector<point>& poly, F f) const {
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
      const point& pj = poly[i == 0 ? n - 1 : i - 1];
      const point& pi = poly[i];
      if (pj.y == pi.y) continue;  // a level edge is never crossed
      f(edge{pj.y, pi.y, pi.x, (pj.x - pi.x) / (pj.y - pi.y)}, band(std::min(pj.y, pi.y)), band(std::max(pj.y, pi.y)));
    }
  }

  double y0_ = 0, y1_ = 0, scale_ = 0;
  size_t bands_ = 0;
  std::vector<size_t> start_;
  std::vector<edge> edges_;
};

// covers() with the cover's indexed outline, counting edge tests; stops at the first point
// outside, and with false as soon as the tests pass limit.
bool coversIndexed(const shapeInfo& cover, const edgeIndex& index, const shapeInfo& shape, int64_t& tests,
                   int64_t limit) {
  const auto& [cx, cy, cw, ch] = cover.box;
  const auto& [x, y, w, h] = shape.box;
  if (!(cx <= x && cy <= y && x + w <= cx + cw && y + h <= cy + ch)) return false;
  int64_t n = tests;  // a local count stays in a register
  auto all = [&] {
    const point corners[] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
    for (const point& c : corners) {
      if (!index.contains(c, n)) return false;
    }
    for (const auto& outline : shape.outlines) {
      for (const point& p : outline) {
        if (!index.contains(p, n) || n > limit) return false;
      }
    }
    return n <= limit;
  };
  const bool in = all();
  tests = n;
  return in;
}

bool hasStroke(const PathNode& node) { return node.Stroke.has_value() && !node.Stroke->IsNull(); }

// The hidden-shape issues, or none when the edge tests run past the budget. Each shape is
// hidden under the first later opaque shape that covers it. The loop runs cover by cover, so
// that one cover's edge index stays in the cache while every earlier shape is tested against
// it; a shape already found hidden is not tested again, so the pairs tested, and the tests
// counted against the budget, are those of going shape by shape.
std::vector<std::string> hiddenShapes(const std::vector<shapeInfo>& shapes) {
  constexpr size_t none = SIZE_MAX;
  std::vector<size_t> coverOf(shapes.size(), none);
  int64_t tests = 0;
  for (size_t k = 1; k < shapes.size(); ++k) {
    const shapeInfo& cover = shapes[k];
    if (!cover.ok || !cover.occluder) continue;
    std::optional<edgeIndex> index;  // built once a shape lies within the cover's box
    const auto& [cx, cy, cw, ch] = cover.box;
    for (size_t j = 0; j < k; ++j) {
      if (!shapes[j].ok || coverOf[j] != none) continue;
      const auto& [x, y, w, h] = shapes[j].box;
      if (!(cx <= x && cy <= y && x + w <= cx + cw && y + h <= cy + ch)) continue;
      if (!index) index.emplace(cover.outlines[0]);
      const bool hidden = coversIndexed(cover, *index, shapes[j], tests, hiddenCheckBudget);
      if (tests > hiddenCheckBudget) return {};
      if (hidden) coverOf[j] = k;
    }
  }
  // Covers in the order of the first shape each hides, with their shapes in paint order.
  std::map<size_t, std::vector<std::string>> under;
  std::vector<size_t> order;
  for (size_t j = 0; j < shapes.size(); ++j) {
    if (coverOf[j] == none) continue;
    auto& labels = under[coverOf[j]];
    if (labels.empty()) order.push_back(coverOf[j]);
    labels.push_back(shapes[j].label);
  }
  std::vector<std::string> issues;
  for (size_t k : order) {
    std::vector<std::string> labels = under[k];
    const size_t n = labels.size();
    if (n >= 4) {
      labels.resize(3);
      labels.push_back(fmt::format("{} more", n - 3));
    }
    issues.push_back(fmt::format("{} {} hidden under {}, which is drawn after it", fmt::join(labels, ", "),
                                 n == 1 ? "is" : "are", shapes[k].label));
  }
  return issues;
}

}  // namespace

shapeInfo measure(const PathNode& node) {
  shapeInfo info;
  auto segs = parsePath(node.Geometry);
  if (!segs) return info;
  auto m = ParseTransform(node.Transform);
  if (!m) return info;

  std::vector<bool> closed;
  bool open = false;
  point cur, start;
  auto ensureOpen = [&] {
    if (open) return;
    info.outlines.push_back({start});
    closed.push_back(false);
    open = true;
  };
  for (const seg& s : *segs) {
    switch (s.cmd) {
      case 'M':
        cur = start = {s.pts[0], s.pts[1]};
        info.outlines.push_back({cur});
        closed.push_back(false);
        open = true;
        break;
      case 'L':
        ensureOpen();
        cur = {s.pts[0], s.pts[1]};
        info.outlines.back().push_back(cur);
        break;
      case 'C':
      case 'Q': {
        ensureOpen();
        std::array<double, 8> controls;
        controls[0] = cur.x, controls[1] = cur.y;
        std::copy(s.pts.begin(), s.pts.end(), controls.begin() + 2);
        const std::span<const double> curve(controls.data(), s.pts.size() + 2);
        for (int k = 1; k <= kInspectCurveSteps; ++k) {
          info.outlines.back().push_back(bezierAt(curve, double(k) / kInspectCurveSteps));
        }
        cur = {s.pts[s.pts.size() - 2], s.pts.back()};
        break;
      }
      case 'Z':
        if (open) closed.back() = true;
        open = false;
        cur = start;
        break;
      default:
        break;
    }
  }
  if (info.outlines.empty()) return info;

  bounds b = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (auto& outline : info.outlines) {
    for (point& p : outline) {
      auto [x, y] = m->apply(p.x, p.y);
      p = {x, y};
      extend(b, x, y);
    }
  }
  if (hasStroke(node)) {
    const double half = std::sqrt(std::abs(m->A * m->D - m->B * m->C)) * node.StrokeWidth / 2;
    b = strokeBox(b, info.outlines, closed, half, node.LineCap, node.LineJoin);
  }
  bool opaque = false;
  if (node.Fill.IsString()) {
    auto c = parseColor(node.Fill.AsString());
    opaque = c && c->a >= 1;
  }
  info.occluder = opaque && node.Opacity >= 1 && node.FillRule != "evenodd" && info.outlines.size() == 1;
  info.box = {b[0], b[1], b[2] - b[0], b[3] - b[1]};
  info.ok = true;
  return info;
}

std::array<double, 4> strokeBox(std::array<double, 4> box, const std::vector<std::vector<point>>& outlines,
                                const std::vector<bool>& closed, double half, std::string_view cap,
                                std::string_view join) {
  if (cap == "round" || join == "round") {
    return {box[0] - half, box[1] - half, box[2] + half, box[3] + half};
  }
  for (size_t o = 0; o < outlines.size(); ++o) {
    const auto& pts = outlines[o];
    if (pts.empty()) continue;
    const bool shut = o < closed.size() && closed[o];
    const size_t n = pts.size() + (shut ? 1 : 0);
    std::optional<point> first, last;  // the first and last directions, scaled to half
    for (size_t i = 1; i < n; ++i) {
      const point& p = pts[i - 1];
      const point& q = pts[i % pts.size()];
      const double len = std::hypot(q.x - p.x, q.y - p.y);
      if (!(len > 0)) continue;
      const point t = {(q.x - p.x) / len * half, (q.y - p.y) / len * half};
      for (const point& e : {p, q}) {
        extend(box, e.x - t.y, e.y + t.x);
        extend(box, e.x + t.y, e.y - t.x);
      }
      if (!first) first = t;
      last = t;
    }
    if (cap != "square" || shut) continue;
    if (!first) {  // a dot
      extend(box, pts[0].x - half, pts[0].y - half);
      extend(box, pts[0].x + half, pts[0].y + half);
      continue;
    }
    const point s = {pts.front().x - first->x, pts.front().y - first->y};
    extend(box, s.x - first->y, s.y + first->x);
    extend(box, s.x + first->y, s.y - first->x);
    const point e = {pts.back().x + last->x, pts.back().y + last->y};
    extend(box, e.x - last->y, e.y + last->x);
    extend(box, e.x + last->y, e.y - last->x);
  }
  return box;
}

bool inside(const std::vector<point>& polygon, point p) {
  bool in = false;
  const size_t n = polygon.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const point& a = polygon[i];
    const point& b = polygon[j];
    if ((p.y < b.y) != (p.y < a.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

bool covers(const shapeInfo& cover, const shapeInfo& shape) {
  if (cover.outlines.size() != 1) return false;
  int64_t tests = 0;
  return coversIndexed(cover, edgeIndex(cover.outlines[0]), shape, tests, INT64_MAX);
}

double totalArea(const std::vector<std::vector<point>>& outlines) {
  double sum = 0;
  for (const auto& o : outlines) sum += polygonArea(o);
  return sum;
}

std::array<double, 4> unionBox(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  const double x0 = std::min(a[0], b[0]), y0 = std::min(a[1], b[1]);
  const double x1 = std::max(a[0] + a[2], b[0] + b[2]), y1 = std::max(a[1] + a[3], b[1] + b[3]);
  return {x0, y0, x1 - x0, y1 - y0};
}

std::string pastViewBox(const std::array<double, 4>& box, const std::array<double, 4>& vb) {
  if (vb[2] <= 0 || vb[3] <= 0) return "";
  if (box[0] >= vb[0] + vb[2] || vb[0] >= box[0] + box[2] || box[1] >= vb[1] + vb[3] || vb[1] >= box[1] + box[3]) {
    return "entirely outside the viewBox";
  }
  const double tol = 0.005 * std::max(vb[2], vb[3]);
  const std::pair<double, const char*> sides[] = {
      {vb[1] - box[1], "top"},
      {box[1] + box[3] - vb[1] - vb[3], "bottom"},
      {vb[0] - box[0], "left"},
      {box[0] + box[2] - vb[0] - vb[2], "right"},
  };
  std::vector<std::string> pieces;
  for (const auto& [over, side] : sides) {
    if (over > tol) pieces.push_back(fmt::format("{} past the {}", num(over), side));
  }
  if (pieces.empty()) return "";
  return fmt::format("{} of the viewBox", fmt::join(pieces, ", "));
}

std::string num(double v) { return coord(std::round(v * 10) / 10); }

Report Inspect(const Result& res) {
  Report report;
  std::vector<shapeInfo> shapes;
  shapes.reserve(res.Nodes.size());
  std::map<int64_t, size_t> partAt;  // part key -> position in Parts
  std::map<int64_t, int> counts;     // part key -> shapes so far
  std::vector<std::string> nothing;
  const double minArea = 1e-6 * res.ViewBox[2] * res.ViewBox[3];
  for (size_t i = 0; i < res.Nodes.size(); ++i) {
    const PathNode& node = res.Nodes[i];
    // Group keys count from 1; a shape outside groups is a part of its own, keyed below 0.
    const bool grouped = !node.Groups.empty();
    const int64_t key = grouped ? node.Groups.front().Key : -1 - static_cast<int64_t>(i);
    const std::string& partName = grouped ? node.Groups.front().Name : node.Name;
    const int number = ++counts[key];

    shapeInfo info = measure(node);
    info.label = grouped ? fmt::format("{} (shape {} of {})", node.Name, number, base::Quote(partName))
                         : base::Quote(node.Name);
    if (info.ok && !hasStroke(node) && totalArea(info.outlines) <= minArea) {
      nothing.push_back(info.label + " draws nothing: it has no area and no stroke");
      info.ok = false;
    }
    if (info.ok) {
      auto [at, fresh] = partAt.try_emplace(key, report.Parts.size());
      if (fresh) {
        report.Parts.push_back({partName, info.box});
      } else {
        report.Parts[at->second].Box = unionBox(report.Parts[at->second].Box, info.box);
      }
    }
    shapes.push_back(std::move(info));
  }
  report.Issues = std::move(nothing);
  for (const Part& part : report.Parts) {
    std::string past = pastViewBox(part.Box, res.ViewBox);
    if (!past.empty()) report.Issues.push_back(fmt::format("{} is cut off by the frame: {}", base::Quote(part.Name), past));
  }
  if (shapes.size() <= inspectLimit) {
    for (std::string& issue : hiddenShapes(shapes)) report.Issues.push_back(std::move(issue));
  }
  return report;
}

std::string Report::String() const {
  std::vector<std::string> pieces;
  for (size_t i = 0; i < Parts.size() && i < kShownParts; ++i) {
    const auto& [x, y, w, h] = Parts[i].Box;
    pieces.push_back(fmt::format("{} {},{} {}x{}", Parts[i].Name, num(x), num(y), num(w), num(h)));
  }
  if (Parts.size() > kShownParts) pieces.push_back(fmt::format("and {} more", Parts.size() - kShownParts));
  return fmt::format("{}", fmt::join(pieces, "; "));
}

}  // namespace vantle::svgx
