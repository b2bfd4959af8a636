/*
 * Walks the drawn node's tree depth first, adding click hotspots and name paths to ans, then reads
 * the node's own after-delay reaction and flow start. The clip is passed down by value, so a cut
 * made in one branch never reaches its siblings.
 */
#include "execute/prototype_data.h"

#include <algorithm>
#include <optional>
#include <string>

#include "execute/capture_source.h"
#include "execute/scroll.h"
#include "schema/node.h"
#include "schema/reactions.h"

namespace vantle::execute {
namespace {

// Boxes that merely touch do not overlap: spans 0 to 10 and 10 to 20 give x0 = x1 = 10 and no
// result.
std::optional<layout::Box> intersect(const layout::Box& a, const layout::Box& b) {
  double x0 = std::max(a.X, b.X), y0 = std::max(a.Y, b.Y);
  double x1 = std::min(a.X + a.W, b.X + b.W), y1 = std::min(a.Y + a.H, b.Y + b.H);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return layout::Box{x0, y0, x1 - x0, y1 - y0};
}

struct walker {
  Rendered& ans;
  const layout::Boxes& boxes;

  // clip: the area that the ancestors let through; none before the first clipping one.
  void walk(const json::Value& node, const std::string& path, std::optional<layout::Box> clip,
            bool top) {
    // A node that is not shown takes its whole subtree with it.
    if (!node.IsObject() || !shown(node)) return;
    const std::string id = schema::NodeID(node);
    auto box = boxes.find(id);
    std::string here = path;
    // The canvas frame adds no level, so paths start with the layers below it; an unnamed layer
    // likewise passes its parent's path on.
    if (id != canvasFrameID) {
      std::string name = schema::NodeName(node);
      if (!name.empty()) here = path.empty() ? name : path + "/" + name;
      if (box != boxes.end() && !name.empty()) ans.Names[here] = id;
    }
    if (!top && box != boxes.end()) {
      if (auto rs = schema::ParseReactions(node.Get("reactions")); rs && !rs->empty()) {
        std::vector<schema::Reaction> clicks;
        for (const schema::Reaction& r : *rs) {
          if (r.Trigger == "click") clicks.push_back(r);
        }
        std::optional<layout::Box> area = box->second;
        if (clip) area = intersect(*area, *clip);
        if (!clicks.empty() && area) {
          ans.Hotspots.push_back(
              Hotspot{id, HotspotBox{area->X, area->Y, area->W, area->H}, std::move(clicks)});
        }
      }
    }
    // A layer without a box leaves the clip as it came.
    if (box != boxes.end() && (top || scrollAxes(node, false).ok)) {
      clip = clip ? intersect(*clip, box->second) : std::optional(box->second);
      if (!clip) return;  // nothing below can be seen
    }
    const json::Value list_k = schema::NodeChildren(node);  // held: the list may be a fresh one
    for (const json::Value& k : list_k.Items()) walk(k, here, clip, false);
  }
};

}  // namespace

void prototype(const runtimeState& st, Rendered& ans, const json::Value& node,
               const layout::Boxes& boxes) {
  walker{ans, boxes}.walk(node, "", std::nullopt, true);
  if (auto rs = schema::ParseReactions(node.Get("reactions")); rs) {
    for (const schema::Reaction& r : *rs) {
      if (r.Trigger == "after-delay") {
        ans.AfterDelay = AfterDelay{schema::NodeID(node), r};
        // The first after-delay in document order wins.
        break;
      }
    }
  }
  if (schema::NodeType(node) != "frame" || !node.Has("flowStart")) return;
  const std::string id = schema::NodeID(node);
  // The stored tree's layers serve to tell whether the node is top-level; the value itself comes
  // from the drawn node.
  const json::Value list_layer = st.tree.CanvasLayers();  // held: the list may be a fresh one
  for (const json::Value& layer : list_layer.Items()) {
    if (schema::NodeID(layer) != id) continue;
    if (auto fs = schema::ParseFlowStart(node.Get("flowStart")); fs) ans.FlowStart = *fs;
    break;
  }
}

}  // namespace vantle::execute
