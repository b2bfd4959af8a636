/*
 * Turns a node's "rotation", "flipX" and "flipY" into transform text for CSS and SVG and into the
 * size of the turned box. All three read the node through the same small helpers, so they agree on
 * what counts as turned or mirrored.
 */
#include "execute/paint/transform.h"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "execute/paint/markup.h"

namespace vantle::execute {
namespace {

double rotation(const json::Value& node) { return node.Get("rotation").AsNumber(); }

bool flipped(const json::Value& node, std::string_view key) {
  const json::Value* v = node.Find(key);
  return v != nullptr && v->IsBool() && v->AsBool();
}

}  // namespace

std::pair<double, double> flips(const json::Value& node) {
  return {flipped(node, "flipX") ? -1 : 1, flipped(node, "flipY") ? -1 : 1};
}

std::string cssTransform(const json::Value& node) {
  std::string out;
  if (double r = rotation(node); r != 0) out = fmt::format("rotate({}deg)", fnum(r));
  if (auto [fx, fy] = flips(node); fx < 0 || fy < 0) {
    if (!out.empty()) out += ' ';
    out += fmt::format("scale({}, {})", fnum(fx), fnum(fy));
  }
  return out;
}

std::string svgTransform(const json::Value& node, double cx, double cy) {
  std::string out;
  if (double r = rotation(node); r != 0) {
    out = fmt::format("rotate({} {} {})", fnum(r), fnum(cx), fnum(cy));
  }
  if (auto [fx, fy] = flips(node); fx < 0 || fy < 0) {
    if (!out.empty()) out += ' ';
    // The rightmost step applies first: move the centre to the origin, mirror, move back. With cx
    // 50 and flipX, x = 10 becomes -40, then 40, then 90.
    out += fmt::format("translate({} {}) scale({} {}) translate({} {})", fnum(cx), fnum(cy),
                       fnum(fx), fnum(fy), fnum(-cx), fnum(-cy));
  }
  return out;
}

std::pair<double, double> rotatedSize(const json::Value& node, double w, double h) {
  const double r = rotation(node) * std::numbers::pi / 180;
  if (r == 0) return {w, h};
  const double c = std::abs(std::cos(r));
  const double s = std::abs(std::sin(r));
  // The cosine of 90 degrees comes out as a tiny number instead of 0; rounding removes that trace,
  // so 100 × 50 becomes exactly 50 × 100.
  auto round6 = [](double v) { return std::round(v * 1e6) / 1e6; };
  return {round6(c * w + s * h), round6(s * w + c * h)};
}

}  // namespace vantle::execute
