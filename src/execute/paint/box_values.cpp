/*
 * Reads box lengths leniently: a value of an unusable shape gives zero sides or an empty radius
 * list, not an error.
 */
#include "execute/paint/box_values.h"

namespace vantle::execute {

sides paddingOf(const json::Value& node) {
  const json::Value p = node.Get("padding");
  if (p.IsNumber()) {
    const double a = p.AsNumber();
    return {a, a, a, a};
  }
  if (!p.IsArray()) return {};
  auto at = [&p](size_t i) { return p.At(i).AsNumber(); };
  switch (p.Size()) {
    case 1:
      if (!p.At(0).IsNumber()) return {};
      return {at(0), at(0), at(0), at(0)};
    case 2: return {at(0), at(1), at(0), at(1)};
    // The middle item serves both right and left, so [8, 16, 4] gives 8, 16, 4, 16.
    case 3: return {at(0), at(1), at(2), at(1)};
    case 4: return {at(0), at(1), at(2), at(3)};
    default: return {};
  }
}

std::vector<double> cornerRadii(const json::Value& node) {
  const json::Value r = node.Get("cornerRadius");
  if (r.IsNumber()) return r.AsNumber() > 0 ? std::vector<double>{r.AsNumber()} : std::vector<double>{};
  if (!r.IsArray()) return {};
  std::vector<double> out;
  bool any = false;
  for (const json::Value& item : r.Items()) {
    // Zeros keep their place so later radii don't shift to another corner: [0, 4] stays {0, 4}.
    out.push_back(item.AsNumber());
    any = any || out.back() > 0;
  }
  return any ? out : std::vector<double>{};
}

}  // namespace vantle::execute
