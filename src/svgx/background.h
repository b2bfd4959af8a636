// Removing the background of a drawing: the shapes at the start of the paint order that fill
// the whole canvas, as image services like to draw first.
#pragma once

#include <array>
#include <vector>

#include "svgx/geometry.h"
#include "svgx/reader.h"

namespace vantle::svgx {

// Removes the leading run of shapes whose filled outline, clipped to the view box, covers at
// least 98% of its area, and returns how many it removed. The run ends at the first shape that
// does not cover the canvas; later shapes stay whatever they cover. A fill's colour, opacity
// and kind play no part; a shape without a fill ("none"), of more than one subpath, or whose
// path data or transform cannot be read does not cover. A view box without area removes
// nothing. Changes res.Nodes in place: the caller must not share res with another thread
// during the call.
int DropBackground(Result& res);

// The steps, for the component's own use.

// Whether one shape covers at least 98% of the view box (x, y, w, h), as above.
bool coversCanvas(const PathNode& node, const std::array<double, 4>& viewBox);

// The part of a closed polygon inside the rectangle x, y, w, h (edges included); empty when
// nothing of it is inside.
std::vector<point> cropToBox(const std::vector<point>& outline, double x, double y, double w, double h);

}  // namespace vantle::svgx
