// Document nodes from a parsed drawing: one "path" node per shape in paint order, nested in
// "frame" nodes that stand for the drawing's named groups.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "json/value.h"
#include "svgx/reader.h"

namespace vantle::svgx {

// The top-level nodes of res, every one w × h at its parent's origin, so the view box maps
// onto each node's box and the shapes keep their places. Consecutive shapes of the same
// groups (told apart by Key, never by name) share their frames; a group without shapes gets
// none. newID is asked once per node in the order nodes are made: for each shape, the frames
// it opens, outer to inner, then the shape. Gradient records in fills and strokes are res's
// own, handed over without copying; nothing else of res is shared or changed. Never fails.
std::vector<json::Value> BuildNodes(const Result& res, double w, double h,
                                    const std::function<std::string()>& newID);

}  // namespace vantle::svgx
