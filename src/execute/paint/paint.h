// Paint: the one visible layer of a fill value, read the same way by every writer and check.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace vantle::execute {

// One resolved fill layer; at most one of color, gradient and image is set.
struct paint {
  std::string color = {};     // a plain colour; empty when the layer is not one
  json::Value gradient = {};  // the document's gradient object, or null
  json::Value image = {};     // the document's image-fill object, or null

  // No colour, gradient or image.
  bool empty() const;
  // The colour, else the first stop's colour of the gradient, else "" (images have none).
  std::string firstColor() const;
};

// The topmost visible layer of a fill value: a colour string; a paint object ("type" "color"
// (or absent), "gradient" or "image"; "enabled" false hides it); or a list of fill values,
// bottom layer first. Anything else, or nothing visible, gives an empty paint. A colour is
// taken only when cssColor reads it: paints are written into CSS and SVG, where any other
// text could add declarations of its own.
paint paintOf(const json::Value& fill);

// Whether text is a CSS colour by the colour grammar, white space around it allowed: "#" and
// 3, 4, 6 or 8 hexadecimal digits; a keyword of letters only (a named colour, "transparent",
// "currentColor", "none"); or rgb(), rgba(), hsl(), hsla(), hwb(), lab(), lch(), oklab(),
// oklch() or color() holding only numbers, units, keywords, "%", ",", "/" and blanks.
bool cssColor(std::string_view text);

}  // namespace vantle::execute
