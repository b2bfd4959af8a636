// The group refit after a run: every group or boolean node that the run touched, that holds a
// touched node or that lies inside one has its children moved so that their content starts at
// (0, 0), and is itself moved so that nothing changes place on the canvas. Groups have no size
// of their own (the layout sizes them to their children measured from their origin), so once
// their content starts at the origin their box is their content's box.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/value.h"
#include "layout/box.h"
#include "schema/document.h"
#include "schema/tree_walk.h"

namespace vantle::execute {

// A group or boolean node to refit, its parent (null directly under the document root) and the
// top-level layer that holds it (a page's child or the root's; the node itself when it is one).
struct touchedGroup {
  json::Value node;
  json::Value parent;
  json::Value layer;
};

// Sizes (width, height) of the groups refitted earlier in one pass, by id: the layout boxes of
// the groups around them were computed before they changed.
using refitSizes = std::unordered_map<std::string, std::pair<double, double>, layout::IDHash,
                                      std::equal_to<>>;

// Lays out the given top-level layers and everything inside them (each on its own, as
// layout::LayerBoxesWith does).
using layerBoxes = std::function<layout::Boxes(const std::vector<json::Value>& layers)>;

// Refits the groups and booleans of tree that touched (a run's touched ids) names, holds or lies
// inside, deepest first. boxes lays out the top-level layers that hold them, each once: a
// group's box and its children's depend only on the layer around them, so the rest of the
// document is not laid out. It is called once, and only when some group or boolean qualifies.
void normalizeGroups(schema::Document& tree, const std::vector<std::string>& touched,
                     const layerBoxes& boxes);

// The same with the groups and booleans to refit already found (groupsTouched).
void normalizeGroups(const std::vector<touchedGroup>& targets, const layerBoxes& boxes);

// The groups and booleans to refit, deepest first.
std::vector<touchedGroup> groupsTouched(const schema::Document& tree,
                                        const std::vector<std::string>& touched);

// What groupsTouched gives, gathered while schema::WalkTree goes over the tree, so that the
// checks after a run walk it once. With nothing touched it gathers nothing.
class groupVisitor : public schema::NodeVisitor {
 public:
  // touched must outlive the visitor.
  explicit groupVisitor(const std::vector<std::string>& touched);
  void Enter(const json::Value& node, const json::Value* kids, int depth) override;
  void Leave(const json::Value& node, int depth) override;
  std::vector<touchedGroup> Take();

 private:
  // One node in pre-order: the node, its parent's entry (-1 for children of the document
  // root), its depth and the end of its subtree (one past its last descendant). The entries
  // live while the tree does not change, so they point into it.
  struct entry {
    const json::Value* node;
    int parent = -1;
    int depth = 0;
    size_t end = 0;
  };
  // Touched id -> the last entry with that id (when two nodes share an id, the later one
  // wins); npos while none has it.
  using touchedIndex =
      std::unordered_map<std::string_view, size_t, layout::IDHash, std::equal_to<>>;

  const std::vector<std::string>& touched_;
  touchedIndex byID_;
  std::vector<entry> entries_;
  std::vector<size_t> open_;  // the entries being walked, outermost first
};

// Refits group g under parent (null for none) with the boxes laid out before the pass, and
// records its new size in sizes.
void normalizeGroup(json::Value g, const json::Value& parent, const layout::Boxes& boxes,
                    refitSizes& sizes);

// The vector (x, y) mirrored and turned as the node is ("flipX", "flipY", "rotation").
std::pair<double, double> turn(const json::Value& node, double x, double y);

// Magnitude below 1e-6.
bool tiny(double v);
// v rounded half away from zero to 4 decimals.
double tidy(double v);

}  // namespace vantle::execute
