// Turning SVG markup written by a snippet into editable vector layers: InsertSVG adds a frame of
// path nodes, ReplaceSVG redraws an existing node in place (same id, position and size).
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "svgx/reader.h"

namespace vantle::execute {

// Reads markup for the global fn: the reader's errors prefixed "fn: ", a drawing without shapes
// refused, and one warning per kind of element left out.
base::Result<svgx::Result> parseSVG(runtimeState& st, std::string_view fn, std::string_view markup);

// Logs the drawing's named parts with their boxes and adds a warning per issue found.
void reportSVG(runtimeState& st, std::string_view fn, std::string_view name, const svgx::Result& res);

// InsertSVG(parent, svgMarkup, frameProps?) -> the new frame's id.
base::Result<json::Value> insertSVG(runtimeState& st, std::string_view parent, const json::Value& markup,
                                    const json::Value& frameProps);
// ReplaceSVG(nodeId, svgMarkup) -> the node's id.
base::Result<json::Value> replaceSVG(runtimeState& st, std::string_view nodeID, const json::Value& markup);

std::vector<apiFunction> svgAPI();

}  // namespace vantle::execute
