#include "execute/overlap.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/gofmt.h"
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

namespace {

using touchedIDs = std::set<std::string_view, std::less<>>;

// Whether node or a node under it has one of ids. Each node's members are read in one pass, and
// the next nodes are loaded ahead.
bool holdsTouched(const json::Value& node, const touchedIDs& ids) {
  const json::Value* kids = nullptr;
  for (const json::Member& m : node.Members()) {
    if (m.first == "id") {
      if (m.second.IsString() && ids.contains(std::string_view(m.second.AsString()))) return true;
    } else if (m.first == "children") {
      kids = &m.second;
    }
  }
  if (kids == nullptr || !kids->IsArray()) return false;
  const std::vector<json::Value>& items = kids->Items();
  kids->PrefetchChildren();
  for (size_t i = 0; i < items.size(); ++i) {
    if (i + 1 < items.size()) items[i + 1].PrefetchEntries();
    if (items[i].IsObject() && holdsTouched(items[i], ids)) return true;
  }
  return false;
}

}  // namespace

bool touchedWithin(const std::vector<std::string>& touched, const json::Value& node) {
  touchedIDs ids;
  for (std::string_view id : touched) ids.insert(id.substr(0, id.find('/')));
  return !ids.empty() && holdsTouched(node, ids);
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

// The node's id as the tree holds it ("" when it has no text id), valid while the node is
// unchanged.
std::string_view storedID(const json::Value& node) {
  const json::Value* id = node.Find("id");
  return id != nullptr && id->IsString() ? std::string_view(id->AsString()) : std::string_view();
}

// The touched ids and the ids of the groups' layers, in one table so that a node costs one
// lookup.
struct idUse {
  bool touched = false;
  int layers = 0;  // times it is the id of a group's layer
};
using idTable = std::unordered_map<std::string_view, idUse, layout::IDHash, std::equal_to<>>;

// A walk over nodes (pages, overlays, hidden nodes and the stored content of instances
// included) for touched ids and for nodes that might be laid out under a layer's id.
class canvasWalk {
 public:
  explicit canvasWalk(const idTable& ids) : ids_(ids) {}

  // Walks node and everything below it; true when a touched id is among them. layer: node is
  // a group's layer, whose own id is no clash.
  bool walk(const json::Value& node, bool layer) {
    const json::Value* kids = nullptr;
    bool hit = visit(node, layer, kids);
    if (kids == nullptr || !kids->IsArray()) return hit;
    const std::vector<json::Value>& items = kids->Items();
    kids->PrefetchChildren();
    for (size_t i = 0; i < items.size(); ++i) {
      if (i + 1 < items.size()) items[i + 1].PrefetchEntries();
      if (items[i].IsObject() && walk(items[i], false)) hit = true;
    }
    return hit;
  }

  // The same for the node alone; its children list, when it has one, goes to kids.
  bool visit(const json::Value& node, bool layer, const json::Value*& kids) {
    // Generic objects keep their members sorted: "children" comes before "id", and nothing
    // after "id" is needed.
    const bool sorted = !node.IsRecord();
    kids = nullptr;
    const json::Value* id = nullptr;
    for (const json::Member& m : node.Members()) {
      const std::string& k = m.first;
      if (k.size() == 2 && k[0] == 'i' && k[1] == 'd') {
        id = &m.second;
        if (sorted) break;
      } else if (k.size() == 8 && k == "children") {
        kids = &m.second;
      } else if (sorted && (k[0] > 'i' || (k[0] == 'i' && k > "id"))) {
        break;
      }
    }
    bool hit = false;
    const std::string_view text = id != nullptr && id->IsString() ? id->AsString() : "";
    if (id != nullptr && id->IsString()) {
      if (auto it = ids_.find(text); it != ids_.end()) {
        hit = it->second.touched;
        if (!layer && it->second.layers > 0) clashes.push_back(text);
      }
    }
    // A "$" id is resolved through the variables before it keys a box, so it may stand for
    // any; an instance without an id keys what it shows by those nodes' own ids.
    if (text.starts_with('$') || (text.empty() && schema::NodeType(node) == "ref")) unsure = true;
    return hit;
  }

  std::vector<std::string_view> clashes;  // layers' ids met on nodes that are no layer
  bool unsure = false;                    // some node may be laid out under any id

 private:
  const idTable& ids_;
};

}  // namespace

canvasLayers touchedLayers(const schema::Document& tree,
                           const std::vector<std::string>& touched) {
  canvasLayers out;
  out.groups = canvasGroups(tree);
  out.changed.resize(out.groups.size());
  out.alone.resize(out.groups.size());
  if (touched.empty()) return out;
  idTable ids;
  for (std::string_view id : touched) ids[id.substr(0, id.find('/'))].touched = true;
  for (const std::vector<json::Value>& group : out.groups) {
    for (const json::Value& layer : group) ids[storedID(layer)].layers++;
  }

  // The pages are looked at, then every top-level entry below them or the root is walked, in
  // canvasGroups' order (a page's layers fill its group, the loose ones the last group).
  canvasWalk walk(ids);
  auto entries = [&](const std::vector<json::Value>& items, size_t g) {
    size_t next = 0;  // the group's layers come in the entries' order
    for (const json::Value& entry : items) {
      if (!entry.IsObject()) continue;
      const bool layer = next < out.groups[g].size() && entry.SameAs(out.groups[g][next]);
      if (layer) ++next;
      if (walk.walk(entry, layer) && layer) out.changed[g].push_back(entry);
    }
  };
  const json::Value topList = tree.Children();
  std::vector<json::Value> loose;
  size_t page = 0;
  for (const json::Value& entry : topList.Items()) {
    if (!entry.IsObject()) continue;
    if (!schema::IsPage(entry)) {
      loose.push_back(entry);
      continue;
    }
    const json::Value* kids = nullptr;
    walk.visit(entry, false, kids);
    if (kids != nullptr && kids->IsArray()) entries(kids->Items(), page);
    ++page;
  }
  entries(loose, out.groups.size() - 1);
  const std::unordered_set<std::string_view, layout::IDHash, std::equal_to<>> clashes(
      walk.clashes.begin(), walk.clashes.end());

  // A group's layers are laid out alone when each has an id that only it can key: non-empty,
  // no instance path, and met once.
  for (size_t g = 0; g < out.groups.size() && !walk.unsure; ++g) {
    out.alone[g] = std::ranges::all_of(out.groups[g], [&](const json::Value& layer) {
      const std::string_view id = storedID(layer);
      return !id.empty() && id.find('/') == std::string_view::npos && ids.at(id).layers == 1 &&
             !clashes.contains(id);
    });
  }
  return out;
}

void warnOverlaps(const schema::Document& tree, const std::vector<std::string>& touched,
                  const std::function<layout::Boxes()>& boxes,
                  const std::function<void(std::string)>& warn) {
  if (touched.empty()) return;
  const canvasLayers layers = touchedLayers(tree, touched);
  if (!anyChanged(layers.changed)) return;
  warnChanged(layers.groups, layers.changed, boxes(), warn);
}

void warnOverlaps(runtimeState& st) {
  if (st.touched.empty()) return;
  warnOverlaps(st, touchedLayers(st.tree, st.touched));
}

void warnOverlaps(runtimeState& st, const canvasLayers& layers) {
  if (!anyChanged(layers.changed)) return;
  // Laying out the whole tree reads its variables, which gives a root without them an empty
  // set; the working tree gets that however little of it is laid out.
  schema::Document view = st.tree;
  (void)schema::Variables(view);
  // Only top-level boxes are compared: the layers of the groups holding a changed one. Each
  // is laid out on its own unless another node might take its box in the whole layout.
  std::vector<json::Value> compared;
  bool alone = true;
  for (size_t g = 0; g < layers.groups.size(); ++g) {
    if (layers.changed[g].empty()) continue;
    alone = alone && layers.alone[g];
    compared.insert(compared.end(), layers.groups[g].begin(), layers.groups[g].end());
  }
  const layout::Boxes laid = alone ? st.layoutTops(compared) : st.layout();
  warnChanged(layers.groups, layers.changed, laid, [&](std::string w) { st.warn(std::move(w)); });
}

}  // namespace vantle::execute
