// The prototype data of a rendered screen: its clickable hotspots, its timed transition, its
// flow start and the name paths of its layers. This is the least reader that fills a preview's
// answer; clipping considers scrolling frames and the drawn node itself.
#pragma once

#include "execute/export_types.h"
#include "execute/runtime.h"
#include "json/value.h"
#include "layout/box.h"

namespace vantle::execute {

// Fills ans's Hotspots, AfterDelay, FlowStart and Names from the drawn node and its boxes.
// The flow start is read only when the node is a screen (a top-level frame of the stored tree).
void prototype(const runtimeState& st, Rendered& ans, const json::Value& node,
               const layout::Boxes& boxes);

}  // namespace vantle::execute
