// Gradient stops and the SVG gradient element of a document gradient.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace vantle::execute {

// One stop: a colour (never empty) at a fraction of the gradient's length (not clamped).
struct gradientStop {
  std::string color = {};
  double position = 0;

  friend bool operator==(const gradientStop&, const gradientStop&) = default;
};

// The stops of a gradient object's "colors", in order. Entries without a colour (a text that
// cssColor reads) are skipped
// but still count when positions are spread: a missing position is i/(n-1), 0 when n is 1.
std::vector<gradientStop> gradientStops(const json::Value& gradient);

// The SVG definition of the gradient under the element id: a radialGradient for
// "gradientType" "radial", else a top-to-bottom linearGradient turned by "rotation" degrees
// about the centre of the shape's bounding box.
std::string gradientDef(std::string_view id, const json::Value& gradient);

}  // namespace vantle::execute
