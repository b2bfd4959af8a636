/*
 * Refits groups so that their content starts at their own origin while the picture stays put. A
 * tree walk records the nodes in pre-order, the picked groups and booleans come out of that list
 * deepest first, the layers around them are laid out once, and then each target is refitted in
 * turn. The order matters: the boxes date from before the pass, so an inner group hands its new
 * size to the groups around it through a shared size map.
 */
#include "execute/shapes/group_refit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "execute/paint/node_facts.h"
#include "execute/paint/transform.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

// A missing member counts as 0, so a node without "x", "y" or "rotation" sits at the origin,
// unturned.
double number(const json::Value& node, std::string_view key) {
  const json::Value* v = node.Find(key);
  return v != nullptr ? numOf(*v) : 0;
}

}  // namespace

bool tiny(double v) { return std::abs(v) < 1e-6; }

// Keeps floating-point residue out of the stored positions: 0.30000000000000004 becomes 0.3.
double tidy(double v) { return std::round(v * 10000) / 10000; }

// The mirror comes first and the turn second; swapping them changes the result when both apply.
// With "flipX" and a rotation of 90, (3, 4) becomes (-3, 4) and then (-4, -3), whereas turning
// first would end at (4, 3).
std::pair<double, double> turn(const json::Value& node, double x, double y) {
  const auto [fx, fy] = flips(node);
  x *= fx;
  y *= fy;
  const double deg = number(node, "rotation");
  if (deg == 0) return {x, y};
  const double r = deg * std::numbers::pi / 180;
  return {x * std::cos(r) - y * std::sin(r), x * std::sin(r) + y * std::cos(r)};
}

// The index keys are views into the strings of touched, hence the lifetime rule on the visitor.
// Every touched id gets an entry here, so Take can look each one up without checking for a miss.
groupVisitor::groupVisitor(const std::vector<std::string>& touched) : touched_(touched) {
  for (const std::string& id : touched) byID_.emplace(id, std::string::npos);
}

void groupVisitor::Enter(const json::Value& node, const json::Value* kids, int depth) {
  (void)kids;
  if (touched_.empty()) return;
  const size_t at = entries_.size();
  // The end stays 0 until Leave fills it in, so Take gives right answers only after the walk has
  // left every node it entered.
  entries_.push_back(entry{&node, open_.empty() ? -1 : static_cast<int>(open_.back()), depth, 0});
  const json::Value* id = node.Find("id");
  if (id != nullptr && id->IsString()) {
    if (auto it = byID_.find(id->AsString()); it != byID_.end()) it->second = at;
  }
  open_.push_back(at);
}

void groupVisitor::Leave(const json::Value& node, int depth) {
  (void)node;
  (void)depth;
  if (touched_.empty()) return;
  // By now all descendants have been appended, so the list's size is one past the last of them.
  entries_[open_.back()].end = entries_.size();
  open_.pop_back();
}

// Marks entries first, then filters the marked ones by type, sorts them and finds the layer of
// each.
std::vector<touchedGroup> groupVisitor::Take() {
  if (touched_.empty()) return {};
  const std::vector<entry>& entries = entries_;
  // picked: the entry is touched, inside a touched node or above one; every picked entry's
  // ancestors are picked too. whole: its subtree is picked.
  std::vector<char> picked(entries.size(), 0), whole(entries.size(), 0);
  for (const std::string& id : touched_) {
    const size_t at = byID_.find(id)->second;
    if (at == std::string::npos) continue;
    // Stops at the first picked ancestor, since everything above it is already picked; many
    // touched siblings then don't climb to the root again and again.
    for (int up = entries[at].parent; up >= 0 && !picked[static_cast<size_t>(up)];
         up = entries[static_cast<size_t>(up)].parent) {
      picked[static_cast<size_t>(up)] = 1;
    }
    for (size_t i = at; i < entries[at].end;) {
      // This subtree was marked in full for an earlier id, so the scan jumps past its end.
      if (whole[i]) {
        i = entries[i].end;
        continue;
      }
      picked[i] = 1;
      ++i;
    }
    // Set only once the scan is done; set before it, the scan would skip its own subtree at the
    // first step.
    whole[at] = 1;
  }

  std::vector<size_t> groups;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!picked[i]) continue;
    const std::string& type = schema::StringMember(*entries[i].node, "type");
    if (type == "group" || type == "boolean") groups.push_back(i);
  }
  // Stable, so that groups of equal depth keep document order.
  std::stable_sort(groups.begin(), groups.end(),
                   [&](size_t a, size_t b) { return entries[a].depth > entries[b].depth; });
  std::vector<touchedGroup> out;
  out.reserve(groups.size());
  for (size_t i : groups) {
    const int parent = entries[i].parent;
    // Up to the entry whose parent is a page of the root, or which is itself the root's child.
    size_t layer = i;
    // For a group inside a frame on a page, the frame becomes the layer and the page stops the
    // climb. A group directly on the page is its own layer.
    for (int up = entries[layer].parent; up >= 0; up = entries[layer].parent) {
      const auto u = static_cast<size_t>(up);
      if (entries[u].parent < 0 && schema::IsPage(*entries[u].node)) break;
      layer = u;
    }
    out.push_back({*entries[i].node,
                   parent < 0 ? json::Value() : *entries[static_cast<size_t>(parent)].node,
                   *entries[layer].node});
  }
  return out;
}

std::vector<touchedGroup> groupsTouched(const schema::Document& tree,
                                        const std::vector<std::string>& touched) {
  groupVisitor v(touched);
  if (!touched.empty()) schema::WalkTree(tree, {&v});
  return v.Take();
}

// Measures the children's joint bounds, records their size, then shifts the children by the
// bounds' corner and the group by what makes up for it. Groups inside g must have been refitted
// already. A group without a box, or with no child that has one, is left alone and records no
// size.
void normalizeGroup(json::Value g, const json::Value& parent, const layout::Boxes& boxes,
                    refitSizes& sizes) {
  const std::string id = schema::NodeID(g);
  auto own = boxes.find(id);
  if (own == boxes.end()) return;
  const double W = own->second.W, H = own->second.H;

  const json::Value kids = g.Get("children");
  bool any = false;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const json::Value& kid : kids.Items()) {
    if (!kid.IsObject()) continue;
    const std::string kidID = schema::NodeID(kid);
    auto box = boxes.find(kidID);
    if (box == boxes.end()) continue;
    double w = box->second.W, h = box->second.H;
    // The box of a group refitted earlier in the pass is stale: content spanning 10 to 30 gave it
    // width 30, and now it is 20.
    if (auto refit = sizes.find(kidID); refit != sizes.end()) std::tie(w, h) = refit->second;
    const double x = number(kid, "x"), y = number(kid, "y");
    // The first measured child seeds the bounds. Starting from the zeros would pull the origin in,
    // and content starting at 10 would never report a minimum above 0.
    if (!any) {
      minX = x, minY = y, maxX = x + w, maxY = y + h;
      any = true;
      continue;
    }
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x + w);
    maxY = std::max(maxY, y + h);
  }
  if (!any) return;

  const double nw = maxX - minX, nh = maxY - minY;
  // Recorded before the early returns below, so outer groups find the size even when nothing here
  // moves.
  sizes[id] = {nw, nh};
  // Where the content's centre lies from the old centre, in the group's own frame, as seen on
  // the canvas once the group's turn and mirror apply; the group moves so that it stays put.
  const auto [vx, vy] = turn(g, minX + nw / 2 - W / 2, minY + nh / 2 - H / 2);
  // With W 30, H 20 and content spanning 10 to 30 by 0 to 20, the centres differ by (5, 0).
  // Unturned, the move is 15 - 10 + 5 = 10 across and 0 down. At rotation 90 the offset turns to
  // (0, 5), and the move is 5 across and 5 down.
  const double mx = W / 2 - nw / 2 + vx, my = H / 2 - nh / 2 + vy;
  if (tiny(minX) && tiny(minY) && tiny(mx) && tiny(my)) return;

  json::Value moved = kids;
  // Shifts children that have no box as well, so that all of them keep their places relative to
  // each other.
  for (json::Value& kid : moved.Items()) {
    if (!kid.IsObject()) continue;
    const double x = number(kid, "x"), y = number(kid, "y");
    kid.Set("x", tidy(x - minX));
    kid.Set("y", tidy(y - minY));
  }
  // Inside an auto layout the group's own place belongs to the parent's flow.
  if (!parent.IsNull() && isFlexNode(parent) &&
      schema::StringMember(g, "layoutPosition") != "absolute") {
    return;
  }
  g.Set("x", tidy(number(g, "x") + mx));
  g.Set("y", tidy(number(g, "y") + my));
}

void normalizeGroups(schema::Document& tree, const std::vector<std::string>& touched,
                     const layerBoxes& boxes) {
  normalizeGroups(groupsTouched(tree, touched), boxes);
}

void normalizeGroups(const std::vector<touchedGroup>& targets, const layerBoxes& boxes) {
  if (targets.empty()) return;
  std::vector<json::Value> layers;
  for (const touchedGroup& t : targets) {
    const bool seen = std::any_of(layers.begin(), layers.end(),
                                  [&](const json::Value& l) { return l.SameAs(t.layer); });
    if (!seen) layers.push_back(t.layer);
  }
  // Must run before the first refit: normalizeGroup compares the old box with the content, and the
  // sizes map alone carries what changes during the pass.
  const layout::Boxes laid = boxes(layers);
  refitSizes sizes;
  for (const touchedGroup& t : targets) normalizeGroup(t.node, t.parent, laid, sizes);
}

}  // namespace vantle::execute
