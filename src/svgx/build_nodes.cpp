/*
 * Turns the flat, paint-ordered shapes of a read drawing into a tree of JSON nodes, with a frame
 * for each group and a path node for each shape. BuildNodes walks the shapes once and keeps a
 * stack of open frames, which it compares with each shape's own list of groups. Frames and paths
 * all get the full width and height passed in, and each path carries the drawing's view box. Ids
 * come from the caller's newID, called once per node, a frame before what is in it.
 */
#include <algorithm>
#include <utility>

#include "svgx/nodes.h"

namespace vantle::svgx {

namespace {

json::Value pathNode(const PathNode& p, double w, double h, const std::array<double, 4>& vb,
                     const std::function<std::string()>& newID) {
  json::Value node = json::Value::Object();
  node.Set("type", "path");
  node.Set("id", newID());
  node.Set("name", p.Name);
  node.Set("width", w);
  node.Set("height", h);
  node.Set("geometry", p.Geometry);
  node.Set("viewBox", json::Value::Array({vb[0], vb[1], vb[2], vb[3]}));
  node.Set("fill", p.Fill);
  // Only "evenodd" is written; for any other rule the member is left out.
  if (p.FillRule == "evenodd") node.Set("fillRule", "evenodd");
  if (p.Stroke) {
    node.Set("stroke", *p.Stroke);
    node.Set("strokeWidth", p.StrokeWidth);
    if (!p.LineCap.empty()) node.Set("strokeLinecap", p.LineCap);
    if (!p.LineJoin.empty()) node.Set("strokeLinejoin", p.LineJoin);
  }
  // A fully transparent shape stays a node, with opacity 0, so the drawing keeps every part.
  if (p.Opacity < 1) node.Set("opacity", std::max(0.0, p.Opacity));
  if (!p.Transform.empty()) node.Set("svgTransform", p.Transform);
  return node;
}

}  // namespace

std::vector<json::Value> BuildNodes(const Result& res, double w, double h,
                                    const std::function<std::string()>& newID) {
  std::vector<json::Value> out;
  // The open frames, outermost first, with the Key of the group each stands for.
  std::vector<std::pair<int64_t, json::Value>> open;
  // Adds a node to the innermost open frame, or to the top level when none is open.
  auto place = [&](json::Value node) {
    if (open.empty()) {
      out.push_back(std::move(node));
    } else {
      open.back().second.Find("children")->Push(std::move(node));
    }
  };
  for (const PathNode& p : res.Nodes) {
    // Counts the outer groups shared with the open frames, by Key and not by name, so two groups
    // of the same name stay apart.
    size_t same = 0;
    while (same < open.size() && same < p.Groups.size() && open[same].first == p.Groups[same].Key) ++same;
    // Closes the frames this shape is not in. With groups 1, 2 open and a shape in 1, 3, same is
    // 1: frame 2 closes and frame 3 opens inside 1. A group that comes back after closing gets a
    // new frame, which keeps the paint order.
    open.resize(same);
    for (size_t i = same; i < p.Groups.size(); ++i) {
      json::Value frame = json::Value::Object();
      frame.Set("type", "frame");
      frame.Set("id", newID());
      frame.Set("name", p.Groups[i].Name);
      frame.Set("layout", "none");
      frame.Set("width", w);
      frame.Set("height", h);
      frame.Set("children", json::Value::Array());
      place(frame);
      open.emplace_back(p.Groups[i].Key, std::move(frame));
    }
    place(pathNode(p, w, h, res.ViewBox, newID));
  }
  return out;
}

}  // namespace vantle::svgx
