// What an export, a capture or a preview draws: the resolved copy of a layer or the synthetic
// canvas frame of a page, the colour behind a node, and the web fonts a node's texts need.
// These read the expanded canvas (layout::Expand) of the run's working tree and never change
// the tree. Refusals are raised through runtimeState::fail, so a run shows them to its script
// and a bare render returns them as its error.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "execute/paint/canvas_color.h"
#include "execute/runtime.h"
#include "json/value.h"
#include "layout/box.h"
#include "schema/variables.h"

namespace vantle::execute {

// The id of the frame that stands for a whole page when a page is drawn. It exists only for
// the drawing and is never put into a document.
inline constexpr std::string_view canvasFrameID = "__vantle_canvas";

// The first object, depth first in pre-order through "children" lists, whose "id" is id; null
// when there is none. Entries that are not objects are skipped.
json::Value findByID(const json::Value& nodes, std::string_view id);

// A deep copy of the node id (an id or an instance path) from the expanded canvas, its
// text styles and variable references resolved for theme. Fails with "cannot export the
// document root; export its top-level frames" for "document", the lookup's own error for an
// id the working tree does not know, "cannot export a page; export its top-level frames" for a
// page, and "node %q not found" for an id the expanded canvas lacks (a hidden node).
//
// The expanded canvas comes resolved without a theme, so with a theme selection the copy is
// taken from an expansion of the working tree resolved for that theme instead; otherwise the
// theme could not reach any value.
base::Result<json::Value> exportSource(const runtimeState& st, const json::Value& expanded,
                                       std::string_view id,
                                       const schema::ThemeSelection& theme = {});

// The expanded canvas of the working tree with every variable resolved for theme: what
// exportSource reads for a theme. Callers that export several nodes for one theme make it once
// and pass it to exportSource without a theme: nothing is left in it to resolve.
json::Value themedCanvas(const runtimeState& st, const schema::ThemeSelection& theme);

// The node to draw and the boxes to draw it with. "document" (the active page) and page ids
// give the frame canvasFrameID ("type" "frame", "layout" "none") holding copies of the page's
// drawn top-level layers that have a box, moved so that the union of their boxes starts at
// 0, 0, and a new boxes map holding that frame at (0, 0) with the union's size ("the page is
// empty" when no layer qualifies); any other id gives exportSource without a theme and the
// boxes unchanged.
struct drawSource {
  json::Value node = {};
  layout::Boxes boxes = {};
};
base::Result<drawSource> captureSource(const runtimeState& st, const json::Value& expanded,
                                       const layout::Boxes& boxes, std::string_view id);

// The background of the page that holds id (the active page for "document", and for an id no
// page holds): its "background" text when not empty, else defaultCanvasColor.
std::string canvasColor(const runtimeState& st, std::string_view id);

// The solid fill colour of the nearest ancestor of id in the expanded canvas; fills that are
// gradients, images or unresolved "$" references are passed over. base when no ancestor has
// one or id is not there.
std::string ancestorBackground(const json::Value& expanded, std::string_view id,
                               std::string_view base);

// The colour a node sits on in the canvas: ancestorBackground over canvasColor.
std::string backdrop(const runtimeState& st, const json::Value& expanded, std::string_view id);

// The link tags of the web fonts the drawn texts under node use; "" when the engine's web fonts
// are off or no text needs one.
std::string fontLinks(const runtimeState& st, const json::Value& node);

}  // namespace vantle::execute
