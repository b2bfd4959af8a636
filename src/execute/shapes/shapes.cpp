/*
 * Turns polygon and ellipse nodes into SVG path data, paint, markup and CSS filters. shapePath
 * chooses: for an ellipse it reads the cut with ellipseCut and hands it to arcPath, for a polygon
 * it feeds polygonSides and polygonRadius to polygonPath. The resulting text is what shapeMarkup
 * takes as d, adding the fill from svgPaint and a clipped stroke, while shapeEffectDecls
 * separately rewrites the node's CSS declarations. Nothing is kept between calls; the running ids
 * come from the caller's newID, so the order in which it is called decides the numbers in the
 * output.
 */
#include "execute/shapes/shapes.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/paint/box_values.h"
#include "execute/paint/effects.h"
#include "execute/paint/gradient.h"
#include "execute/paint/paint.h"
#include "execute/paint/stroke.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

constexpr double degree = std::numbers::pi / 180;

// A missing or non-string "type" matches nothing, so such a node falls through all the type tests
// below.
bool hasType(const json::Value& node, std::string_view type) {
  const json::Value* t = node.Find("type");
  return t != nullptr && t->IsString() && t->AsString() == type;
}

// Appends "x y" of the point at scale s and angle a (degrees) of the ellipse about (cx, cy).
void appendPoint(std::string& out, double cx, double cy, double rx, double ry, double s, double a) {
  // With a 100 × 100 box, s 0.5 and a 90 this appends "50 75": half the radius straight down from
  // the centre, as y grows downwards.
  out += fnum(cx + rx * s * std::cos(a * degree));
  out += ' ';
  out += fnum(cy + ry * s * std::sin(a * degree));
}

}  // namespace

shapeOutline shapePath(const json::Value& node, double w, double h) {
  if (hasType(node, "ellipse")) {
    const ellipseCutValues c = ellipseCut(node);
    // Tested before the size, so an uncut ellipse stays a CSS box even when it has no area.
    if (!c.cut) return {};
    // These cases still count as paths, but are kept away from arcPath, which has no branch for a
    // sweep of 0 or for a hole as wide as the ellipse.
    if (w <= 0 || h <= 0 || c.sweep == 0 || c.inner >= 1) return {"", true};
    return {arcPath(w, h, c.inner, c.start, c.sweep), true};
  }
  if (hasType(node, "polygon")) {
    if (w <= 0 || h <= 0) return {"", true};
    return {polygonPath(polygonSides(node), w, h, polygonRadius(node)), true};
  }
  return {};
}

bool drawnAsPath(const json::Value& node, double w, double h) {
  if (hasType(node, "path") || hasType(node, "boolean")) return true;
  // Asks for ok, not for path data: an ellipse with sweep 0 is drawn as a path although its
  // outline is empty.
  return shapePath(node, w, h).ok;
}

// The first kind of paint found wins, in the order colour, gradient, image. An id is requested
// only when a definition is really written, so plain colours and "none" use up no number.
svgPaintValue svgPaint(const json::Value& fill, const idMaker& newID) {
  const paint p = paintOf(fill);
  if (!p.color.empty()) return {esc(p.color), {}};
  if (!p.gradient.IsNull()) {
    const std::string id = newID("grad");
    return {"url(#" + id + ")", {gradientDef(id, p.gradient)}};
  }
  if (p.image.IsNull()) return {"none", {}};
  const json::Value url = p.image.Get("url");
  // An image without a usable URL still yields a pattern, with an empty href, rather than "none".
  const std::string href = url.IsString() ? url.AsString() : std::string();
  const std::string id = newID("img");
  const json::Value mode = p.image.Get("mode");
  std::string_view aspect = "xMidYMid slice";
  if (mode.IsString() && mode.AsString() == "contain") aspect = "xMidYMid meet";
  if (mode.IsString() && mode.AsString() == "stretch") aspect = "none";
  return {"url(#" + id + ")",
          {fmt::format("<pattern id=\"{}\" patternContentUnits=\"objectBoundingBox\" width=\"1\" "
                       "height=\"1\"><image href=\"{}\" width=\"1\" height=\"1\" "
                       "preserveAspectRatio=\"{}\"/></pattern>",
                       id, esc(loadableURL(href, false)), aspect)}};
}

// The fill is resolved before the clip id is requested, so a gradient gets the lower number and
// its definition comes first, for example grad1 and then clip2.
svgMarkup shapeMarkup(const json::Value& node, std::string_view d, double x, double y,
                      const idMaker& newID) {
  svgMarkup out;
  if (d.empty()) return out;
  std::string place;
  if (x != 0 || y != 0) place = fmt::format(" transform=\"translate({} {})\"", fnum(x), fnum(y));
  const std::string data = esc(d);
  svgPaintValue fill = svgPaint(node.Get("fill"), newID);
  out.defs = std::move(fill.defs);
  out.markup = fmt::format("<path{} d=\"{}\" fill=\"{}\"/>", place, data, fill.paint);
  const nodeStroke s = strokeOf(node);
  if (!s.ok) return out;
  // A stroke centred on the outline, twice as wide and clipped to the shape, shows exactly its
  // width, all of it inside.
  const std::string clip = newID("clip");
  // The clip path carries no translate of its own: by default it is read in the user space of the
  // path that refers to it, which the transform has already moved.
  out.defs.push_back(fmt::format("<clipPath id=\"{}\"><path d=\"{}\"/></clipPath>", clip, data));
  // Drawn after the fill so that it lies on top. The outline has a single stroke width, taken from
  // the top side; a width of 3 is written as 6, of which the clip leaves the inner 3.
  fmt::format_to(std::back_inserter(out.markup),
                 "<path{} d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"{}\" "
                 "clip-path=\"url(#{})\"/>",
                 place, data, esc(s.color), fnum(2 * s.width.top), clip);
  return out;
}

// Builds the filter text first, then copies the declarations across. ds is taken by value so that
// its entries can be moved out.
effectDecls shapeEffectDecls(const json::Value& node, std::vector<decl> ds) {
  effectDecls out;
  const std::string type = schema::NodeType(node);
  const std::string name = base::Quote(schema::NodeName(node));
  const json::Value effect = node.Get("effect");
  std::string shadows;
  for (const json::Value& s : shadowEffects(effect, false)) {
    // The blur is halved because drop-shadow() takes a standard deviation, which is half a
    // box-shadow blur radius: a blur of 8 becomes 4px.
    const json::Value offset = s.Get("offset");
    if (!shadows.empty()) shadows += ' ';
    fmt::format_to(std::back_inserter(shadows), "drop-shadow({} {} {} {})",
                   px(offset.Get("x").AsNumber()), px(offset.Get("y").AsNumber()),
                   px(s.Get("blur").AsNumber() / 2), shadowColor(s));
    if (s.Get("spread").AsNumber() != 0) {
      out.warnings.push_back(
          fmt::format("{} {}: shadow spread is not drawn on this shape", type, name));
    }
  }
  if (!shadowEffects(effect, true).empty()) {
    out.warnings.push_back(fmt::format("{} {}: inner shadows are not drawn on this shape", type, name));
  }
  out.decls.reserve(ds.size() + 1);
  // An index into out.decls, not ds, since dropped box-shadows shift the positions. Later filters
  // overwrite it, so the last one is extended, the one that wins in CSS.
  size_t filter = std::string::npos;
  for (decl& d : ds) {
    if (d.prop == "box-shadow") continue;
    if (d.prop == "filter") filter = out.decls.size();
    out.decls.push_back(std::move(d));
  }
  // Returns only after the copy, so box-shadow is gone even when the node has no drop shadow.
  if (shadows.empty()) return out;
  if (filter == std::string::npos) {
    out.decls.push_back({"filter", std::move(shadows)});
  } else {
    out.decls[filter].val += ' ';
    out.decls[filter].val += shadows;
  }
  return out;
}

ellipseCutValues ellipseCut(const json::Value& node) {
  ellipseCutValues c;
  c.inner = std::max(0.0, node.Get("innerRadius").AsNumber());
  c.start = node.Get("startAngle").AsNumber();
  // Only an absent or null sweep keeps the default of 360; text or a boolean reads as 0, which
  // makes a cut ellipse with nothing to draw.
  if (const json::Value* s = node.Find("sweepAngle"); s != nullptr && !s->IsNull()) {
    // The clamp also matters to arcPath, which halves the sweep of a full ring: 720 unclamped
    // would put its midpoint back on the start.
    c.sweep = std::clamp(s->AsNumber(), -360.0, 360.0);
  }
  c.cut = c.inner > 0 || std::abs(c.sweep) < 360;
  return c;
}

std::string arcPath(double w, double h, double inner, double start, double sweep) {
  const double cx = w / 2, cy = h / 2, rx = w / 2, ry = h / 2;
  const bool cw = sweep > 0;
  std::string out;
  auto point = [&](double s, double a) { appendPoint(out, cx, cy, rx, ry, s, a); };
  auto arc = [&](double s, double a, bool large, bool sweepFlag) {
    fmt::format_to(std::back_inserter(out), "A{} {} 0 {:d} {:d} ", fnum(rx * s), fnum(ry * s),
                   large ? 1 : 0, sweepFlag ? 1 : 0);
    point(s, a);
  };
  // A full turn needs two half arcs per circle, because SVG omits an arc whose end point equals
  // its start.
  if (std::abs(sweep) >= 360) {
    // Two closed circles running opposite ways: the hole stays empty under nonzero filling.
    out += 'M';
    point(1, start);
    arc(1, start + sweep / 2, false, cw);
    arc(1, start, false, cw);
    out += "ZM";
    point(inner, start);
    arc(inner, start + sweep / 2, false, !cw);
    arc(inner, start, false, !cw);
    out += 'Z';
    return out;
  }
  // SVG picks between the two arcs joining the points by this flag; at exactly 180 both are half
  // turns, so 0 will do.
  const bool large = std::abs(sweep) > 180;
  if (inner != 0) {
    out += 'M';
    point(1, start);
    arc(1, start + sweep, large, cw);
    out += 'L';
    point(inner, start + sweep);
    arc(inner, start, large, !cw);
    out += 'Z';
    return out;
  }
  // A pie slice starts at the centre, goes out to the rim and follows it. A 90 degree slice of a
  // 100 × 100 box gives "M50 50L100 50A50 50 0 0 1 50 100Z".
  fmt::format_to(std::back_inserter(out), "M{} {}L", fnum(cx), fnum(cy));
  point(1, start);
  arc(1, start + sweep, large, cw);
  out += 'Z';
  return out;
}

int polygonSides(const json::Value& node) {
  const json::Value* count = node.Find("polygonCount");
  if (count == nullptr) return 3;
  const double n = std::round(count->AsNumber());  // half away from zero
  // Clamped while still a double: converting something like 1e300 straight to int would be
  // undefined.
  return static_cast<int>(std::clamp(n, 3.0, 360.0));
}

double polygonRadius(const json::Value& node) {
  const std::vector<double> radii = cornerRadii(node);
  return radii.empty() ? 0 : std::max(0.0, radii.front());
}

// Needs n of at least 3, as polygonSides ensures, so that the corners spread in both directions
// and the stretch below does not divide by 0.
std::string polygonPath(int n, double w, double h, double radius) {
  struct point {
    double x, y;
  };
  std::vector<point> corners(static_cast<size_t>(std::max(n, 0)));
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int k = 0; k < n; ++k) {
    const double a = k * 2 * std::numbers::pi / n - std::numbers::pi / 2;
    point& c = corners[k];
    c = {std::cos(a), std::sin(a)};
    if (k == 0 || c.x < minX) minX = c.x;
    if (k == 0 || c.x > maxX) maxX = c.x;
    if (k == 0 || c.y < minY) minY = c.y;
    if (k == 0 || c.y > maxY) maxY = c.y;
  }
  // Stretched to the box: the polygon's bounding box is exactly w × h.
  for (point& c : corners) {
    // For a triangle the raw y values are -1, 0.5 and 0.5, so over a height of 100 they become 0,
    // 100 and 100.
    c.x = (c.x - minX) / (maxX - minX) * w;
    c.y = (c.y - minY) / (maxY - minY) * h;
  }
  std::string out;
  for (int i = 0; i < n; ++i) {
    const point c = corners[i];
    // Adding n keeps the index from going negative at the first corner.
    const point p = corners[(i - 1 + n) % n];
    const point q = corners[(i + 1) % n];
    const unitVector in = unit(p.x - c.x, p.y - c.y);
    const unitVector outward = unit(q.x - c.x, q.y - c.y);
    // Rounding can push the dot product just past 1 or -1, where acos gives NaN.
    const double theta = std::acos(std::clamp(in.x * outward.x + in.y * outward.y, -1.0, 1.0));
    double t = 0;
    if (radius > 0 && theta > 0) {
      // Never round off more than half of the shorter edge at the corner.
      t = std::min(radius / std::tan(theta / 2), std::min(in.length, outward.length) / 2);
    }
    const char letter = i == 0 ? 'M' : 'L';
    if (t == 0) {
      fmt::format_to(std::back_inserter(out), "{}{} {}", letter, fnum(c.x), fnum(c.y));
      continue;
    }
    // Recomputed from t because the cap may have shrunk it: on a four-cornered shape in a 100 ×
    // 100 box, radius 1000 gives t 35.36 and, at a right angle, radius 35.36.
    const std::string r = fnum(t * std::tan(theta / 2));
    fmt::format_to(std::back_inserter(out), "{}{} {}A{} {} 0 0 1 {} {}", letter,
                   fnum(c.x + t * in.x), fnum(c.y + t * in.y), r, r, fnum(c.x + t * outward.x),
                   fnum(c.y + t * outward.y));
  }
  out += 'Z';
  return out;
}

unitVector unit(double x, double y) {
  const double length = std::hypot(x, y);
  // Avoids 0 / 0, which would put NaN into the path for coinciding corners.
  if (length == 0) return {};
  return {x / length, y / length, length};
}

}  // namespace vantle::execute
