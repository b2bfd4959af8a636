#include "execute/proto/prototype_data.h"

#include <array>
#include <cstring>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "execute/proto/scroll.h"

namespace vantle::execute {
namespace {

// The division slash that stands for "/" inside a label, so "/" only ever separates levels.
constexpr std::string_view divisionSlash = "\u2215";

// An axis opened by a scrolling frame: content anywhere along it may be scrolled into view.
constexpr double openStart = -1e9;
constexpr double openLength = 2e9;

const std::string& textOf(const json::Value* v) {
  static const std::string none;
  return v != nullptr && v->IsString() ? v->AsString() : none;
}

// The clip opened on the axes a scrolling frame scrolls along.
layout::Box unbounded(layout::Box clip, const scrollInfo& axes) {
  if (axes.x) {
    clip.X = openStart;
    clip.W = openLength;
  }
  if (axes.y) {
    clip.Y = openStart;
    clip.H = openLength;
  }
  return clip;
}

// Whether a member key is lit; the size is known here, so the compare stays inline.
template <size_t N>
bool is(const std::string& key, const char (&lit)[N]) {
  return key.size() == N - 1 && std::memcmp(key.data(), lit, N - 1) == 0;
}

// The members of a layer that the walk reads, found in one pass over its members: a layer is
// looked at for its hotspot, its clip and its name at once.
struct layerView {
  const json::Value* node = nullptr;
  const json::Value* id = nullptr;
  const json::Value* name = nullptr;
  const json::Value* type = nullptr;
  const json::Value* children = nullptr;
  const json::Value* reactions = nullptr;
  const json::Value* clip = nullptr;
  const json::Value* overflow = nullptr;

  explicit layerView(const json::Value& n) : node(&n) {
    if (!n.IsObject()) return;
    for (const json::Member& m : n.Members()) {
      const std::string& k = m.first;
      switch (k.size()) {
        case 2:
          if (is(k, "id")) id = &m.second;
          break;
        case 4:
          if (is(k, "name")) {
            name = &m.second;
          } else if (is(k, "type")) {
            type = &m.second;
          } else if (is(k, "clip")) {
            clip = &m.second;
          }
          break;
        case 8:
          if (is(k, "children")) {
            children = &m.second;
          } else if (is(k, "overflow")) {
            overflow = &m.second;
          }
          break;
        case 9:
          if (is(k, "reactions")) reactions = &m.second;
          break;
        default:
          break;
      }
    }
  }
};

std::string label(const layerView& v) {
  const std::string& name = textOf(v.name);
  if (name.empty()) return textOf(v.type);
  std::string out = name;
  for (size_t at = out.find('/'); at != std::string::npos; at = out.find('/', at)) {
    out.replace(at, 1, divisionSlash);
    at += divisionSlash.size();
  }
  return out;
}

// Numbers the labels that occur more than once among siblings: "label[rank]", ranks from 1.
void numberNamesakes(std::vector<std::string>& labels) {
  constexpr size_t pairwise = 24;  // short sibling lists, the usual case, are counted pairwise
  const size_t n = labels.size();
  auto number = [&](size_t i, int rank) { labels[i] = fmt::format("{}[{}]", labels[i], rank); };
  if (n <= pairwise) {
    std::array<int, pairwise> count{}, rank{};
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) {
        if (labels[j] != labels[i]) continue;
        ++count[i];
        if (j <= i) ++rank[i];
      }
    }
    for (size_t i = 0; i < n; ++i) {
      if (count[i] > 1) number(i, rank[i]);
    }
    return;
  }
  std::unordered_map<std::string_view, int> total, seen;
  std::vector<int> rank(n);
  for (const std::string& l : labels) ++total[l];
  for (size_t i = 0; i < n; ++i) rank[i] = total[labels[i]] > 1 ? ++seen[labels[i]] : 0;
  for (size_t i = 0; i < n; ++i) {
    if (rank[i] > 0) number(i, rank[i]);
  }
}

// One walk below the rendered node for both the hotspots and the name paths. Hotspots are
// gathered only when out is set.
struct layerWalk {
  const layout::Boxes& boxes;
  const screenTable* table = nullptr;
  std::string_view page = {};
  std::string_view ownID = {};
  std::vector<Hotspot>* out = nullptr;
  namePathMap names = {};
  std::string path = {};  // the name path of the layer being walked; "" for the rendered node

  // layer with its box (none when the boxes hold none) and the clip handed down to it.
  void walk(const layerView& layer, const layout::Box* box, const layout::Box& clip, bool top) {
    const layout::Box* inner = &clip;
    layout::Box kept;
    if (box != nullptr && out != nullptr) {
      const layout::Box cut = intersect(*box, clip);
      if (layer.reactions != nullptr && cut.W > 0 && cut.H > 0) {
        std::vector<schema::Reaction> rs = playable(*layer.node, "click", *table, page, ownID);
        if (!rs.empty()) {
          out->push_back(
              Hotspot{textOf(layer.id), HotspotBox{cut.X, cut.Y, cut.W, cut.H}, std::move(rs)});
        }
      }
      // A scrolling frame lets its content move along its scrolling axes, so only the other
      // axis cuts; it scrolls whatever its "clip" says.
      scrollInfo axes;
      if (layer.overflow != nullptr) axes = scrollAxes(*layer.node, top);
      if (axes.ok) {
        kept = unbounded(cut, axes);
        inner = &kept;
      } else if (layer.clip != nullptr && layer.clip->IsBool() && layer.clip->AsBool()) {
        kept = cut;
        inner = &kept;
      }
    }
    if (layer.children == nullptr || !layer.children->IsArray()) return;
    std::vector<layerView> kids;
    std::vector<std::string> labels;
    kids.reserve(layer.children->Size());
    labels.reserve(layer.children->Size());
    for (const json::Value& k : layer.children->Items()) {
      if (!k.IsObject()) continue;
      kids.emplace_back(k);
      labels.push_back(label(kids.back()));
    }
    numberNamesakes(labels);
    // Children of a layer cut to nothing are still walked: a child may lie back inside the
    // clip that this layer passes on.
    const size_t parent = path.size();
    for (size_t i = 0; i < kids.size(); ++i) {
      if (parent > 0) path += '/';
      path += labels[i];
      const std::string& id = textOf(kids[i].id);
      const layout::Box* kidBox = nullptr;
      if (auto it = boxes.find(id); it != boxes.end()) {
        kidBox = &it->second;
        names.insert_or_assign(id, path);
      }
      walk(kids[i], kidBox, *inner, false);
      path.resize(parent);
    }
  }
};

}  // namespace

layout::Box intersect(const layout::Box& box, const layout::Box& clip) {
  layout::Box b = box;
  if (clip.X > b.X) {
    b.W -= clip.X - b.X;
    b.X = clip.X;
  }
  if (clip.Y > b.Y) {
    b.H -= clip.Y - b.Y;
    b.Y = clip.Y;
  }
  if (b.X + b.W > clip.X + clip.W) b.W = clip.X + clip.W - b.X;
  if (b.Y + b.H > clip.Y + clip.H) b.H = clip.Y + clip.H - b.Y;
  if (b.W < 0) b.W = 0;
  if (b.H < 0) b.H = 0;
  return b;
}

std::vector<schema::Reaction> playable(const json::Value& node, std::string_view trigger,
                                       const screenTable& table, std::string_view page,
                                       std::string_view ownID) {
  std::vector<schema::Reaction> out;
  const json::Value* v = node.Find("reactions");
  if (v == nullptr) return out;
  auto parsed = schema::ParseReactions(*v);
  if (!parsed) return out;
  for (schema::Reaction& r : *parsed) {
    if (r.Trigger != trigger) continue;
    if (r.Opens()) {
      auto it = table.find(r.Destination);
      if (it == table.end() || it->second.page != page || r.Destination == ownID) continue;
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string nameOrType(const json::Value& node) { return label(layerView(node)); }

std::optional<namePathMap> namePaths(const json::Value& node, const layout::Boxes& boxes) {
  layerWalk w{.boxes = boxes};
  w.walk(layerView(node), nullptr, layout::Box{}, true);
  if (w.names.empty()) return std::nullopt;
  return std::move(w.names);
}

screenPrototype prototype(const schema::Document& tree, const json::Value& node,
                          const layout::Boxes& boxes) {
  screenPrototype ans;
  const layerView top(node);
  const std::string& id = textOf(top.id);
  const screenTable table = screens(tree);
  if (table.contains(id) && top.node->Has("flowStart")) {
    if (auto name = schema::ParseFlowStart(top.node->Get("flowStart"))) {
      ans.flowStart = std::move(*name);
    }
  }
  const std::string page = tree.PageOf(id);
  layout::Box clip;  // an empty box at the origin when the node has none
  const layout::Box* box = nullptr;
  if (auto it = boxes.find(id); it != boxes.end()) {
    box = &it->second;
    clip = *box;
  }
  layerWalk w{.boxes = boxes, .table = &table, .page = page, .ownID = id, .out = &ans.hotspots};
  w.walk(top, box, clip, true);
  if (std::vector<schema::Reaction> timed = playable(node, "after-delay", table, page, id);
      !timed.empty()) {
    ans.afterDelay = AfterDelay{id, std::move(timed.front())};
  }
  ans.names = std::move(w.names);
  return ans;
}

}  // namespace vantle::execute
