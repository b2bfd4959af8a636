// What an export or a preview draws: the resolved copy of a layer or the synthetic canvas frame
// of a page, the colour behind a node, the size of a turned box and the web fonts a node's
// texts need. These read the expanded canvas (layout::Expand) of the run's working tree.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"
#include "layout/box.h"

namespace vantle::execute {

// The id of the frame that stands for a whole page when a page is drawn.
inline constexpr std::string_view canvasFrameID = "__vantle_canvas";

// The first object, depth first in pre-order through "children" lists, whose "id" is id; null
// when there is none.
json::Value findByID(const json::Value& nodes, std::string_view id);

// A deep copy of the node id (an id or an instance path) from the expanded canvas, variables
// already resolved by the expansion. Refuses the document root, pages, and ids that are
// unknown on the working tree or absent from the expanded canvas (hidden).
base::Result<json::Value> exportSource(const runtimeState& st, const json::Value& expanded,
                                       std::string_view id);

// The node to draw and the boxes to draw it with. "document" (the active page) and page ids
// give a frame canvasFrameID holding copies of the page's drawn top-level layers, moved so
// that the union of their boxes starts at 0, 0, and boxes holding that frame at (0, 0) with
// the union's size; any other id gives exportSource and the boxes unchanged.
struct drawSource {
  json::Value node = {};
  layout::Boxes boxes = {};
};
base::Result<drawSource> captureSource(const runtimeState& st, const json::Value& expanded,
                                       const layout::Boxes& boxes, std::string_view id);

// The colour behind the node: the solid fill of its nearest ancestor in the expanded canvas
// whose fill is a colour (not a "$" variable), else the background of its page, else
// "#0A0A0C".
std::string backdrop(const runtimeState& st, const json::Value& expanded, std::string_view id);

// The stylesheet links of the web fonts the drawn texts under node use; "" when the engine's
// web fonts are off or no text needs one.
std::string fontLinks(const runtimeState& st, const json::Value& node);

// True when a node's "enabled" and "visible" are not the boolean false.
bool shown(const json::Value& node);

}  // namespace vantle::execute
