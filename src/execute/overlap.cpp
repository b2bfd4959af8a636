#include "execute/overlap.h"

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/work_pool.h"
#include "execute/runtime.h"
#include "schema/node.h"
#include "schema/variables.h"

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

namespace {

// Whether node or a node under it has a string member key that passes test. Whole pages are
// walked for a handful of ids: each node's members are read in one pass, and the next nodes
// are loaded ahead.
template <class Test>
bool anyWithin(const json::Value& node, std::string_view key, const Test& test) {
  const json::Value* kids = nullptr;
  for (const json::Member& m : node.Members()) {
    if (m.first == key) {
      if (m.second.IsString() && test(std::string_view(m.second.AsString()))) return true;
    } else if (m.first == "children") {
      kids = &m.second;
    }
  }
  if (kids == nullptr || !kids->IsArray()) return false;
  const std::vector<json::Value>& items = kids->Items();
  kids->PrefetchChildren();
  for (size_t i = 0; i < items.size(); ++i) {
    if (i + 1 < items.size()) items[i + 1].PrefetchEntries();
    if (items[i].IsObject() && anyWithin(items[i], key, test)) return true;
  }
  return false;
}

}  // namespace

bool touchedWithin(const touchedIDs& ids, const json::Value& node) {
  if (ids.empty()) return false;
  return anyWithin(node, "id", [&](std::string_view id) { return ids.contains(id); });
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

groupLayers changedLayers(const groupLayers& groups, const touchedIDs& ids) {
  groupLayers changed(groups.size());
  if (ids.empty()) return changed;
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const json::Value& layer : groups[g]) {
      if (touchedWithin(ids, layer)) changed[g].push_back(layer);
    }
  }
  return changed;
}

namespace {

void warnChanged(const std::vector<std::vector<json::Value>>& groups,
                 const std::vector<std::vector<json::Value>>& changed,
                 const layout::Boxes& laid, const std::function<void(std::string)>& warn) {
  auto boxOf = [&](const json::Value& node) {
    auto it = laid.find(schema::NodeID(node));
    return it == laid.end() ? layout::Box{} : it->second;
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const json::Value& a : changed[g]) {
      const std::string aid = schema::NodeID(a);
      const layout::Box abox = boxOf(a);
      std::vector<std::string> hits;
      for (const json::Value& b : groups[g]) {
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

bool anyChanged(const std::vector<std::vector<json::Value>>& changed) {
  return std::ranges::any_of(changed, [](const auto& c) { return !c.empty(); });
}

bool holdsRef(const json::Value& node) {
  return anyWithin(node, "type", [](std::string_view type) { return type == "ref"; });
}

bool holdsID(const json::Value& node, const std::set<std::string, std::less<>>& ids) {
  return anyWithin(node, "id", [&](std::string_view id) { return ids.contains(id); });
}

// The pages that hold changed layers, when laying them out alone may give their boxes: every
// top-level entry is a page and the kept pages hold no instance (which may show a component
// from anywhere). It still takes that no node of a dropped page shares an id with a layer of a
// kept page (of two nodes with one id the later's box is kept): sameBoxes tells.
struct pagePart {
  schema::Document tree;                        // the root with only the kept pages
  std::set<std::string, std::less<>> keptIDs;   // the kept pages' layers
  std::vector<json::Value> dropped;             // the other pages
};

std::optional<pagePart> changedPages(const schema::Document& tree,
                                     const std::vector<std::vector<json::Value>>& groups,
                                     const std::vector<std::vector<json::Value>>& changed) {
  const json::Value* topList = tree.Root.Find("children");
  if (topList == nullptr || !topList->IsArray()) return std::nullopt;
  const std::vector<json::Value>& top = topList->Items();
  // canvasGroups gives one group per page in order, then the loose layers.
  if (groups.size() != top.size() + 1 || !changed.back().empty()) return std::nullopt;
  pagePart part;
  json::Value kept = json::Value::Array();
  for (size_t g = 0; g < top.size(); ++g) {
    if (!top[g].IsObject() || !schema::IsPage(top[g])) return std::nullopt;
    if (changed[g].empty()) {
      part.dropped.push_back(top[g]);
      continue;
    }
    if (holdsRef(top[g])) return std::nullopt;
    for (const json::Value& layer : groups[g]) part.keptIDs.insert(schema::NodeID(layer));
    kept.Push(top[g]);
  }
  if (part.dropped.empty()) return std::nullopt;  // nothing to leave out
  json::Value root = json::Value::Object();
  for (const auto& [key, value] : tree.Root.Members()) {
    if (key != "children") root.Set(key, value);
  }
  root.Set("children", kept);
  part.tree = schema::Document(root);
  return part;
}

bool sameBoxes(const pagePart& part) {
  for (const json::Value& page : part.dropped) {
    if (holdsID(page, part.keptIDs)) return false;
  }
  return true;
}

}  // namespace

void warnOverlaps(const schema::Document& tree, const std::vector<std::string>& touched,
                  const std::function<layout::Boxes()>& boxes,
                  const std::function<void(std::string)>& warn) {
  if (touched.empty()) return;
  const groupLayers groups = canvasGroups(tree);
  const groupLayers changed = changedLayers(groups, touchedSet(touched));
  if (!anyChanged(changed)) return;
  warnChanged(groups, changed, boxes(), warn);
}

void warnOverlaps(runtimeState& st) {
  if (st.touched.empty()) return;
  const groupLayers groups = canvasGroups(st.tree);
  warnOverlaps(st, groups, changedLayers(groups, touchedSet(st.touched)));
}

void warnOverlaps(runtimeState& st, const groupLayers& groups, const groupLayers& changed) {
  if (!anyChanged(changed)) return;
  // Laying out the whole tree reads its variables, which gives a root without them an empty
  // set; the working tree gets that whichever part is laid out.
  schema::Document view = st.tree;
  (void)schema::Variables(view);
  const std::optional<pagePart> part = changedPages(st.tree, groups, changed);
  if (!part) {
    warnChanged(groups, changed, st.layout(), [&](std::string w) { st.warn(std::move(w)); });
    return;
  }
  // The dropped pages are searched for shared ids while the kept ones are laid out; both only
  // read the tree.
  base::Task<bool> same([&part] { return sameBoxes(*part); });
  layout::Boxes laid = st.layoutOf(part->tree);
  if (!same.Get()) laid = st.layout();
  warnChanged(groups, changed, laid, [&](std::string w) { st.warn(std::move(w)); });
}

}  // namespace vantle::execute
