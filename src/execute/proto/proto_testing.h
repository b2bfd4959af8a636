// The hotspots of a screen's prototype data as plain layer ids and boxes, for comparing with
// what a test expects.
#pragma once

#include <string>
#include <vector>

#include "layout/box.h"

namespace vantle::execute::prototest {

// One expected hotspot: the layer and its cut box.
struct spot {
  std::string id;
  layout::Box box;
  friend bool operator==(const spot&, const spot&) = default;
};

// The hotspots of r (anything with hotspots: a screen's prototype data, a rendered screen).
template <class Screen>
std::vector<spot> spots(const Screen& r) {
  std::vector<spot> out;
  for (const auto& h : r.hotspots) {
    out.push_back({h.id, {h.box.x, h.box.y, h.box.width, h.box.height}});
  }
  return out;
}

}  // namespace vantle::execute::prototest
