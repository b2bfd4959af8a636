// Rotation and mirroring of a node, as CSS and SVG transforms and as the size of the turned box.
#pragma once

#include <string>
#include <utility>

#include "json/value.h"

namespace vantle::execute {

// The horizontal and vertical scale factors: -1 where "flipX" / "flipY" is true, else 1.
std::pair<double, double> flips(const json::Value& node);

// "rotate(<deg>deg)" for a rotation, then "scale(<x>, <y>)" for a flip, joined by a blank;
// "" for neither.
std::string cssTransform(const json::Value& node);

// The SVG transform that turns and mirrors the node about (cx, cy); "" for neither.
std::string svgTransform(const json::Value& node, double cx, double cy);

// The size of the box of a w × h node turned by its "rotation" in degrees, each side rounded
// half away from zero to 6 decimals (so a right angle swaps the sides exactly); (w, h)
// unchanged when there is no rotation.
std::pair<double, double> rotatedSize(const json::Value& node, double w, double h);

}  // namespace vantle::execute
