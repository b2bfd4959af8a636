// Where the least page and SVG writers put a node: its size from the layout's boxes, its
// offset inside its parent, and the paint they understand. Shared by html_writer and svg_writer.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "json/value.h"
#include "layout/box.h"

namespace vantle::execute {

// The node's drawn size: its box, else its numeric "width" and "height", else 0.
std::pair<double, double> drawSize(const json::Value& node, const layout::Boxes& boxes);

// The node's top-left inside its parent: the box offset inside a flex parent (where the layout
// placed it), else its own "x" and "y".
std::pair<double, double> drawOffset(const json::Value& parent, const json::Value& child,
                                     const layout::Boxes& boxes);

// The colour of a solid fill ("#fff", {"type": "solid", "color"}, the first of a list), or "".
std::string solidColour(const json::Value& fill);
// The URL of the first image fill, or "".
std::string imageURL(const json::Value& fill);
// True when the fill holds a paint that is neither a solid colour nor an image.
bool otherPaint(const json::Value& fill);

}  // namespace vantle::execute
