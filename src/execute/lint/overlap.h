// Canvas groups and overlap warnings.
//
// Top-level layers stand freely on a page's canvas and nothing stops a script from placing one
// on top of another. After a run, every top-level layer the run touched that now overlaps
// another top-level layer of the same page gets a warning naming the others and how to move it
// clear. Overlays (notes, connections, prompts, contexts, scripts) never count as layers here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "layout/box.h"
#include "layout/measure.h"
#include "schema/document.h"
#include "schema/tree_walk.h"

namespace vantle::execute {

// What the checks after a run read of it and where their warnings go. The runtime makes it
// from its state; the checks see nothing else of the run.
struct lintView {
  const schema::Document& tree;             // the working copy
  const std::vector<std::string>& touched;  // the ids the run touched, in call order
  std::vector<std::string>& warnings;       // the run's warnings, added to at the end
  // Destinations the link guard already warned about in this run.
  const std::set<std::string, std::less<>>& linkWarned;
  const layout::Measurer* measurer = nullptr;  // the engine's; none: text is estimated
  std::string_view page = {};                  // the run's page (schema::Document::ActivePage)
  // True once the run must stop: the checks then end early, and the run fails with the reason.
  std::function<bool()> stopped = {};

  void warn(std::string sentence) const { warnings.push_back(std::move(sentence)); }
  bool expired() const { return stopped && stopped(); }
  // Boxes of every node of the working tree, measured like the engine measures.
  layout::Boxes layout() const;
  // The boxes the same gives some top-level layers of the working tree, laid out on their own
  // (layout::TopBoxesWith).
  layout::Boxes layoutTops(const std::vector<json::Value>& layers) const;
};

// Node types that sit on the canvas as overlays rather than as layers.
inline constexpr std::array<std::string_view, 5> overlayTypes = {"connection", "note", "prompt",
                                                                 "context", "script"};

// One group per page (that page's layers, even when empty), in page order, then always last the
// loose layers directly under the root outside every page. A layer is an object whose type is
// no overlay type and whose "enabled" is not false; hidden layers still count.
std::vector<std::vector<json::Value>> canvasGroups(const schema::Document& tree);

// True when the node or something below it has one of the touched ids (an instance path counts
// as its instance, the part before the first "/").
bool touchedWithin(const std::vector<std::string>& touched, const json::Value& node);

// Both boxes have an area and overlap strictly on both axes; shared edges do not count.
bool overlaps(const layout::Box& a, const layout::Box& b);

// Finds the boxes of a list that overlap a given box (overlaps) without testing every one:
// the boxes are filed in a grid of cells about the size of a typical box, so that a query
// looks only at the boxes filed in the cells it covers. A box too large for the grid, or
// one whose numbers are not finite, is tested by every query; a query that large tests every
// box. The answers are exactly those of testing each box with overlaps.
class boxIndex {
 public:
  explicit boxIndex(std::vector<layout::Box> boxes);
  // The places in the list of the boxes that overlap b, in ascending order.
  std::vector<size_t> overlapping(const layout::Box& b) const;

 private:
  struct span {
    int64_t x0, y0, x1, y1;
  };
  // The cells b covers, or none when b is not finite or would cover too many.
  std::optional<span> cells(const layout::Box& b) const;

  std::vector<layout::Box> boxes_;
  double cell_ = 1;
  double originX_ = 0, originY_ = 0;
  std::unordered_map<uint64_t, std::vector<size_t>> grid_;
  std::vector<size_t> everywhere_;  // tested by every query
};

// How warnings name a layer: its name, else its type, a blank and its id.
std::string layerLabel(const json::Value& node);

// Adds one warning per touched top-level layer that overlaps others of its group. boxes is
// called at most once, when the first group holds a touched layer.
void warnOverlaps(const schema::Document& tree, const std::vector<std::string>& touched,
                  const std::function<layout::Boxes()>& boxes,
                  const std::function<void(std::string)>& warn);
// The same over a run: its working tree, touched list, layout and warnings.
void warnOverlaps(const lintView& run);

using groupLayers = std::vector<std::vector<json::Value>>;

// The canvas groups of a tree and what a run changed in them, found in one walk of it.
struct canvasLayers {
  groupLayers groups;   // canvasGroups
  groupLayers changed;  // per group, its layers that hold a touched id, in group order
  // Per group, whether no other node of the tree (pages, overlays and every node below
  // included) can be laid out under the id of one of its layers: then laying its layers out
  // on their own gives each the box the whole layout gives it.
  std::vector<bool> alone;
};
canvasLayers touchedLayers(const schema::Document& tree, const std::vector<std::string>& touched);

// What touchedLayers gives, gathered while schema::WalkTree goes over the tree: a walk over
// every node (pages, overlays, hidden nodes and the stored content of instances included) for
// touched ids and for nodes that might be laid out under a layer's id. With nothing touched it
// only finds the groups.
class layerVisitor : public schema::NodeVisitor {
 public:
  // touched must outlive the visitor.
  layerVisitor(const schema::Document& tree, const std::vector<std::string>& touched);
  void Enter(const json::Value& node, const json::Value* kids, int depth) override;
  void Leave(const json::Value& node, int depth) override;
  canvasLayers Take();

 private:
  // The touched ids and the ids of the groups' layers, in one table so that a node costs one
  // lookup.
  struct idUse {
    bool touched = false;
    int layers = 0;  // times it is the id of a group's layer
  };
  using idTable = std::unordered_map<std::string_view, idUse, layout::IDHash, std::equal_to<>>;

  // Looks up the node's id; true when it is touched. layer: node is a group's layer, whose
  // own id is no clash.
  bool visit(const json::Value& node, bool layer);

  canvasLayers out_;
  bool active_ = false;
  idTable ids_;
  // Layers' ids met on nodes that are no layer.
  std::unordered_set<std::string_view, layout::IDHash, std::equal_to<>> clashes_;
  bool unsure_ = false;       // some node may be laid out under any id
  std::vector<size_t> next_;  // per group, its next layer (they come in the entries' order)
  size_t page_ = 0;           // pages met so far
  size_t group_ = 0;          // the group of the entry being walked
  int entryDepth_ = 0;        // the depth of that group's entries: 1 below a page, else 0
  bool entryLayer_ = false;   // the entry is one of its group's layers
  bool entryHit_ = false;     // a touched id is in the entry
};
// warnOverlaps over a run whose groups and changed layers are already worked out, so that the
// steps after a run walk the tree for them once.
void warnOverlaps(const lintView& run, const canvasLayers& layers);

}  // namespace vantle::execute
