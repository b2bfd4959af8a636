/*
 * Picks the layer for a thumbnail in one pass: a usable frame ends the walk at once, while any
 * other usable layer is only remembered as a fallback.
 */
#include "execute/capture/cover.h"

#include "execute/paint/node_facts.h"
#include "schema/node.h"

namespace vantle::execute {

std::string coverNode(const json::Value& expanded, const layout::Boxes& boxes) {
  std::string first;
  for (const json::Value& layer : expanded.Items()) {
    if (!layer.IsObject() || !exportable(layer)) continue;
    const std::string id = schema::NodeID(layer);
    auto box = boxes.find(id);
    if (box == boxes.end() || box->second.W <= 0 || box->second.H <= 0) continue;
    if (schema::NodeType(layer) == "frame") return id;
    // Set once, so a later layer can't replace the first.
    if (first.empty()) first = id;
  }
  return first;
}

}  // namespace vantle::execute
