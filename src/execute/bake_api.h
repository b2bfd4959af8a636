// BakeTransforms: folding a path node's "svgTransform" into its "geometry", so that the path is
// drawn without a transform. A path whose transform cannot be folded without changing its look
// (a stroke under a non-uniform scale, a gradient under a rotation) keeps it, with a warning.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"

namespace vantle::execute {

// BakeTransforms(node) -> the number of paths baked in the node and everything inside it.
// node is an id, "document" for the whole document, a node object or a layer-name path.
base::Result<json::Value> bakeTransforms(runtimeState& st, apiCall& call);

// Bakes transform into the path node, or leaves the node exactly as it was and gives the
// reason ("" when baked).
std::string bakePath(json::Value node, std::string_view transform);

// True for paint that does not follow the shape's box: none, a colour, a colour object, or a
// list of only such.
bool solidPaint(const json::Value& paint);

std::vector<apiFunction> bakeAPI();

}  // namespace vantle::execute
