// Shadows as SVG filters: a drop shadow on the node's group, inner shadows as filtered copies
// of the node's shape.
#include <fmt/format.h>

#include "execute/paint/effects.h"
#include "execute/paint/markup.h"
#include "execute/paint/node_facts.h"
#include "execute/svgout/svg_writer.h"

namespace vantle::execute {
namespace {

// The offset and blur of a shadow effect; missing or non-numeric members are 0.
struct shadowGeometry {
  double dx = 0;
  double dy = 0;
  double blur = 0;
};

shadowGeometry geometryOf(const json::Value& effect) {
  const json::Value offset = effect.Get("offset");
  return {numOf(offset.Get("x")), numOf(offset.Get("y")), numOf(effect.Get("blur"))};
}

}  // namespace

std::string svgWriter::shadowFilter(const json::Value& effect) {
  const std::vector<json::Value> shadows = shadowEffects(effect, false);
  if (shadows.empty()) return {};
  // One filter primitive takes one shadow: the first is drawn, later ones and spread are not.
  const json::Value& s = shadows.front();
  const shadowGeometry g = geometryOf(s);
  std::string fid = id("shadow");
  defs.push_back(fmt::format(
      "<filter id=\"{}\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\">"
      "<feDropShadow dx=\"{}\" dy=\"{}\" stdDeviation=\"{}\" flood-color=\"{}\"/></filter>",
      fid, fnum(g.dx), fnum(g.dy), fnum(g.blur / 2), esc(shadowColor(s))));
  return fid;
}

void svgWriter::innerShadows(const json::Value& n, std::string_view shape, int indent) {
  const json::Value* effect = n.Find("effect");
  if (effect == nullptr) return;
  for (const json::Value& s : shadowEffects(*effect, true)) {
    const shadowGeometry g = geometryOf(s);
    const std::string fid = id("inner");
    // The hole is everything outside the shape; grown by the spread, moved and blurred, it
    // shades the shape's inner edge, and the last step keeps only what lies inside the shape.
    std::string def = fmt::format(
        "<filter id=\"{}\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\">"
        "<feComponentTransfer in=\"SourceAlpha\" result=\"hole\">"
        "<feFuncA type=\"table\" tableValues=\"1 0\"/></feComponentTransfer>",
        fid);
    if (const double spread = numOf(s.Get("spread")); spread > 0) {
      fmt::format_to(std::back_inserter(def),
                     "<feMorphology in=\"hole\" operator=\"dilate\" radius=\"{}\" result=\"hole\"/>",
                     fnum(spread));
    }
    fmt::format_to(std::back_inserter(def),
                   "<feOffset in=\"hole\" dx=\"{}\" dy=\"{}\"/>"
                   "<feGaussianBlur stdDeviation=\"{}\" result=\"shade\"/>"
                   "<feFlood flood-color=\"{}\"/>"
                   "<feComposite in2=\"shade\" operator=\"in\"/>"
                   "<feComposite in2=\"SourceAlpha\" operator=\"in\"/></filter>",
                   fnum(g.dx), fnum(g.dy), fnum(g.blur / 2), esc(shadowColor(s)));
    defs.push_back(std::move(def));
    line(indent, "{} fill=\"#000\" filter=\"url(#{})\"/>", shape, fid);
  }
}

}  // namespace vantle::execute
