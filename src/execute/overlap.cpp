#include "execute/overlap.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/runtime.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

bool belongs(const json::Value& node) {
  if (!node.IsObject()) return false;
  if (std::ranges::find(overlayTypes, schema::NodeType(node)) != overlayTypes.end()) return false;
  const json::Value* enabled = node.Find("enabled");
  return !(enabled != nullptr && enabled->IsBool() && !enabled->AsBool());
}

}  // namespace

std::vector<std::vector<json::Value>> canvasGroups(const schema::Document& tree) {
  std::vector<std::vector<json::Value>> groups;
  std::vector<json::Value> loose;
  const json::Value topList = tree.Children();
  const std::vector<json::Value>& top = topList.Items();
  for (const json::Value& child : top) {
    if (child.IsObject() && schema::IsPage(child)) {
      std::vector<json::Value> group;
      const json::Value layersList = schema::NodeChildren(child);
      const std::vector<json::Value>& layers = layersList.Items();
      for (const json::Value& layer : layers) {
        if (belongs(layer)) group.push_back(layer);
      }
      groups.push_back(std::move(group));
    } else if (belongs(child)) {
      loose.push_back(child);
    }
  }
  groups.push_back(std::move(loose));
  return groups;
}

touchedIDs touchedSet(const std::vector<std::string>& touched) {
  touchedIDs ids;
  for (std::string_view id : touched) ids.insert(id.substr(0, id.find('/')));
  return ids;
}

bool touchedWithin(const touchedIDs& ids, const json::Value& node) {
  if (ids.empty()) return false;
  if (ids.contains(schema::StringMember(node, "id"))) return true;
  const json::Value* kids = node.Find("children");
  if (kids == nullptr || !kids->IsArray()) return false;
  for (const json::Value& kid : kids->Items()) {
    if (kid.IsObject() && touchedWithin(ids, kid)) return true;
  }
  return false;
}

bool touchedWithin(const std::vector<std::string>& touched, const json::Value& node) {
  return touchedWithin(touchedSet(touched), node);
}

bool touchedWithin(const runtimeState& st, const json::Value& node) {
  return touchedWithin(st.touched, node);
}

bool overlaps(const layout::Box& a, const layout::Box& b) {
  return a.W > 0 && a.H > 0 && b.W > 0 && b.H > 0 && a.X < b.X + b.W && b.X < a.X + a.W &&
         a.Y < b.Y + b.H && b.Y < a.Y + a.H;
}

std::string layerLabel(const json::Value& node) {
  std::string name = schema::NodeName(node);
  if (!name.empty()) return name;
  return schema::NodeType(node) + " " + schema::NodeID(node);
}

void warnOverlaps(const schema::Document& tree, const std::vector<std::string>& touched,
                  const std::function<layout::Boxes()>& boxes,
                  const std::function<void(std::string)>& warn) {
  if (touched.empty()) return;
  const touchedIDs ids = touchedSet(touched);
  std::optional<layout::Boxes> laid;
  auto boxOf = [&](const json::Value& node) {
    auto it = laid->find(schema::NodeID(node));
    return it == laid->end() ? layout::Box{} : it->second;
  };
  for (const std::vector<json::Value>& group : canvasGroups(tree)) {
    std::vector<json::Value> changed;
    for (const json::Value& layer : group) {
      if (touchedWithin(ids, layer)) changed.push_back(layer);
    }
    if (changed.empty()) continue;
    if (!laid) laid = boxes();
    for (const json::Value& a : changed) {
      const std::string aid = schema::NodeID(a);
      const layout::Box abox = boxOf(a);
      std::vector<std::string> hits;
      for (const json::Value& b : group) {
        if (schema::NodeID(b) == aid) continue;
        if (overlaps(abox, boxOf(b))) hits.push_back(base::Quote(layerLabel(b)));
      }
      if (hits.empty()) continue;
      warn(fmt::format(
          "{} overlaps {} on the canvas; move it clear with FindEmptySpace({{width, height, "
          "nodeId}}) or Update its x/y",
          base::Quote(layerLabel(a)), fmt::join(hits, ", ")));
    }
  }
}

void warnOverlaps(runtimeState& st) {
  warnOverlaps(
      st.tree, st.touched, [&] { return st.layout(); },
      [&](std::string w) { st.warn(std::move(w)); });
}

}  // namespace vantle::execute
