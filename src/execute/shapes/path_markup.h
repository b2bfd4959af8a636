// The SVG path element of a path node, shared by the HTML and SVG writers so that a path looks
// the same in previews, captures and exports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "execute/paint/markup.h"
#include "json/value.h"

namespace vantle::execute {

// Definitions for the writer's defs (gradients, in the order made) and the element itself.
struct svgMarkup {
  std::vector<std::string> defs = {};
  std::string markup = {};
};

// The path element of geometry painted as the node says: fill (a colour, a gradient defined
// under newID("grad"), else "none"), fill-rule, the stroke of strokeOf (a gradient stroke gets
// a definition of its own after the fill's), line caps and joins, and the node's
// "svgTransform".
svgMarkup pathMarkup(const json::Value& node, std::string_view geometry, const idMaker& newID);

}  // namespace vantle::execute
