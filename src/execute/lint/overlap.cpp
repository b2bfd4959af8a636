#include "execute/lint/overlap.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "layout/layout.h"
#include "schema/node.h"
#include "schema/tree_walk.h"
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

bool overlaps(const layout::Box& a, const layout::Box& b) {
  return a.W > 0 && a.H > 0 && b.W > 0 && b.H > 0 && a.X < b.X + b.W && b.X < a.X + a.W &&
         a.Y < b.Y + b.H && b.Y < a.Y + a.H;
}

namespace {

// A box that can overlap anything: both sides positive (NaN is not).
bool hasArea(const layout::Box& b) { return b.W > 0 && b.H > 0; }

// Most cells a box is filed under; a larger one goes to the boxes every query tests.
constexpr int64_t kMaxCells = 64;
// Cell numbers stay well inside what a 64-bit key can hold.
constexpr double kMaxCell = double(1 << 30);

uint64_t cellKey(int64_t x, int64_t y) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) |
         static_cast<uint64_t>(static_cast<uint32_t>(y));
}

}  // namespace

boxIndex::boxIndex(std::vector<layout::Box> boxes) : boxes_(std::move(boxes)) {
  // Cells as large as the median box's longer side: a typical box then covers a few cells,
  // and a typical cell holds a few boxes.
  std::vector<double> sides;
  bool first = true;
  for (const layout::Box& b : boxes_) {
    if (!hasArea(b) || !std::isfinite(b.X) || !std::isfinite(b.Y) || !std::isfinite(b.W) ||
        !std::isfinite(b.H)) {
      continue;
    }
    sides.push_back(std::max(b.W, b.H));
    originX_ = first ? b.X : std::min(originX_, b.X);
    originY_ = first ? b.Y : std::min(originY_, b.Y);
    first = false;
  }
  if (!sides.empty()) {
    std::nth_element(sides.begin(), sides.begin() + sides.size() / 2, sides.end());
    cell_ = sides[sides.size() / 2];
  }
  if (!(cell_ > 0) || !std::isfinite(cell_)) cell_ = 1;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    const layout::Box& b = boxes_[i];
    if (!hasArea(b)) continue;  // never overlaps
    const std::optional<span> s = cells(b);
    if (!s) {
      everywhere_.push_back(i);
      continue;
    }
    for (int64_t x = s->x0; x <= s->x1; ++x) {
      for (int64_t y = s->y0; y <= s->y1; ++y) grid_[cellKey(x, y)].push_back(i);
    }
  }
}

std::optional<boxIndex::span> boxIndex::cells(const layout::Box& b) const {
  const double x0 = std::floor((b.X - originX_) / cell_);
  const double y0 = std::floor((b.Y - originY_) / cell_);
  const double x1 = std::floor((b.X + b.W - originX_) / cell_);
  const double y1 = std::floor((b.Y + b.H - originY_) / cell_);
  for (double v : {x0, y0, x1, y1}) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxCell) return std::nullopt;
  }
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > double(kMaxCells)) return std::nullopt;
  return span{static_cast<int64_t>(x0), static_cast<int64_t>(y0), static_cast<int64_t>(x1),
              static_cast<int64_t>(y1)};
}

std::vector<size_t> boxIndex::overlapping(const layout::Box& b) const {
  std::vector<size_t> out;
  if (!hasArea(b)) return out;
  const std::optional<span> s = cells(b);
  if (!s) {
    for (size_t i = 0; i < boxes_.size(); ++i) {
      if (overlaps(b, boxes_[i])) out.push_back(i);
    }
    return out;
  }
  std::vector<size_t> seen = everywhere_;
  for (int64_t x = s->x0; x <= s->x1; ++x) {
    for (int64_t y = s->y0; y <= s->y1; ++y) {
      auto it = grid_.find(cellKey(x, y));
      if (it != grid_.end()) seen.insert(seen.end(), it->second.begin(), it->second.end());
    }
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  for (size_t i : seen) {
    if (overlaps(b, boxes_[i])) out.push_back(i);
  }
  return out;
}

std::string layerLabel(const json::Value& node) {
  std::string name = schema::NodeName(node);
  if (!name.empty()) return name;
  return schema::NodeType(node) + " " + schema::NodeID(node);
}

namespace {

void warnChanged(const std::vector<std::vector<json::Value>>& groups,
                 const std::vector<std::vector<json::Value>>& changed,
                 const layout::Boxes& laid, const std::function<void(std::string)>& warn,
                 const std::function<bool()>& stopped = {}) {
  auto boxOf = [&](const std::string& id) {
    auto it = laid.find(id);
    return it == laid.end() ? layout::Box{} : it->second;
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    if (changed[g].empty()) continue;
    // The group's layers are filed once: each changed layer then meets only the layers near
    // it, not the whole group.
    std::vector<std::string> ids;
    std::vector<layout::Box> boxes;
    ids.reserve(groups[g].size());
    boxes.reserve(groups[g].size());
    for (const json::Value& b : groups[g]) {
      ids.push_back(schema::NodeID(b));
      boxes.push_back(boxOf(ids.back()));
    }
    const boxIndex index(std::move(boxes));
    for (const json::Value& a : changed[g]) {
      if (stopped && stopped()) return;
      const std::string aid = schema::NodeID(a);
      std::vector<std::string> hits;
      for (size_t i : index.overlapping(boxOf(aid))) {
        if (ids[i] == aid) continue;
        hits.push_back(base::Quote(layerLabel(groups[g][i])));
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

}  // namespace

layerVisitor::layerVisitor(const schema::Document& tree, const std::vector<std::string>& touched) {
  out_.groups = canvasGroups(tree);
  out_.changed.resize(out_.groups.size());
  out_.alone.resize(out_.groups.size());
  next_.resize(out_.groups.size());
  active_ = !touched.empty();
  if (!active_) return;
  for (std::string_view id : touched) ids_[id.substr(0, id.find('/'))].touched = true;
  for (const std::vector<json::Value>& group : out_.groups) {
    for (const json::Value& layer : group) ids_[storedID(layer)].layers++;
  }
}

// The pages are looked at, and every entry below them or the root is walked: a page's layers
// fill its group, the loose ones the last group, in the entries' order.
void layerVisitor::Enter(const json::Value& node, const json::Value*, int depth) {
  if (!active_) return;
  if (depth == 0) {
    if (schema::IsPage(node)) {
      visit(node, false);
      group_ = page_++;
      entryDepth_ = 1;
      return;
    }
    group_ = out_.groups.size() - 1;
    entryDepth_ = 0;
  }
  if (depth == entryDepth_) {
    const std::vector<json::Value>& layers = out_.groups[group_];
    size_t& next = next_[group_];
    entryLayer_ = next < layers.size() && node.SameAs(layers[next]);
    if (entryLayer_) ++next;
    entryHit_ = false;
    if (visit(node, entryLayer_)) entryHit_ = true;
    return;
  }
  if (visit(node, false)) entryHit_ = true;
}

void layerVisitor::Leave(const json::Value& node, int depth) {
  if (active_ && depth == entryDepth_ && entryHit_ && entryLayer_) {
    out_.changed[group_].push_back(node);
  }
}

bool layerVisitor::visit(const json::Value& node, bool layer) {
  // Generic objects keep their members sorted: nothing after "id" is needed.
  const bool sorted = !node.IsRecord();
  const json::Value* id = nullptr;
  for (const json::Member& m : node.Members()) {
    const std::string& k = m.first;
    if (k.size() == 2 && k[0] == 'i' && k[1] == 'd') {
      id = &m.second;
      if (sorted) break;
    } else if (sorted && (k[0] > 'i' || (k[0] == 'i' && k > "id"))) {
      break;
    }
  }
  bool hit = false;
  const std::string_view text =
      id != nullptr && id->IsString() ? std::string_view(id->AsString()) : std::string_view();
  if (id != nullptr && id->IsString()) {
    if (auto it = ids_.find(text); it != ids_.end()) {
      hit = it->second.touched;
      if (!layer && it->second.layers > 0) clashes_.insert(text);
    }
  }
  // A "$" id is resolved through the variables before it keys a box, so it may stand for
  // any; an instance without an id keys what it shows by those nodes' own ids.
  if (text.starts_with('$') || (text.empty() && schema::NodeType(node) == "ref")) unsure_ = true;
  return hit;
}

canvasLayers layerVisitor::Take() {
  // A group's layers are laid out alone when each has an id that only it can key: non-empty,
  // no instance path, and met once.
  for (size_t g = 0; g < out_.groups.size() && active_ && !unsure_; ++g) {
    out_.alone[g] = std::ranges::all_of(out_.groups[g], [&](const json::Value& layer) {
      const std::string_view id = storedID(layer);
      return !id.empty() && id.find('/') == std::string_view::npos && ids_.at(id).layers == 1 &&
             !clashes_.contains(id);
    });
  }
  return std::move(out_);
}

canvasLayers touchedLayers(const schema::Document& tree,
                           const std::vector<std::string>& touched) {
  layerVisitor layers(tree, touched);
  if (!touched.empty()) schema::WalkTree(tree, {&layers});
  return layers.Take();
}

void warnOverlaps(const schema::Document& tree, const std::vector<std::string>& touched,
                  const std::function<layout::Boxes()>& boxes,
                  const std::function<void(std::string)>& warn) {
  if (touched.empty()) return;
  const canvasLayers layers = touchedLayers(tree, touched);
  if (!anyChanged(layers.changed)) return;
  warnChanged(layers.groups, layers.changed, boxes(), warn);
}

layout::Boxes lintView::layout() const { return layout::ComputeWith(tree, measurer); }

layout::Boxes lintView::layoutTops(const std::vector<json::Value>& layers) const {
  return layout::TopBoxesWith(tree, layers, measurer);
}

void warnOverlaps(const lintView& run) {
  if (run.touched.empty()) return;
  warnOverlaps(run, touchedLayers(run.tree, run.touched));
}

void warnOverlaps(const lintView& run, const canvasLayers& layers) {
  if (!anyChanged(layers.changed)) return;
  // Laying out the whole tree reads its variables, which gives a root without them an empty
  // set; the working tree gets that however little of it is laid out.
  schema::Document view = run.tree;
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
  if (run.expired()) return;
  const layout::Boxes laid = alone ? run.layoutTops(compared) : run.layout();
  warnChanged(layers.groups, layers.changed, laid, [&](std::string w) { run.warn(std::move(w)); },
              run.stopped);
}

}  // namespace vantle::execute
