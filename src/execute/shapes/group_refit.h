// The group refit after a run: every group or boolean node that the run touched, that holds a
// touched node or that lies inside one has its children moved so that their content starts at
// (0, 0), and is itself moved so that nothing changes place on the canvas. Groups have no size
// of their own (the layout sizes them to their children measured from their origin), so once
// their content starts at the origin their box is their content's box.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/value.h"
#include "layout/box.h"
#include "schema/document.h"

namespace vantle::execute {

// A group or boolean node to refit and its parent (null directly under the document root).
struct touchedGroup {
  json::Value node;
  json::Value parent;
};

// Sizes (width, height) of the groups refitted earlier in one pass, by id: the layout boxes of
// the groups around them were computed before they changed.
using refitSizes = std::unordered_map<std::string, std::pair<double, double>, layout::IDHash,
                                      std::equal_to<>>;

// Refits the groups and booleans of tree that touched (a run's touched ids) names, holds or lies
// inside, deepest first. boxes lays the tree out; it is called once, and only when some group or
// boolean qualifies.
void normalizeGroups(schema::Document& tree, const std::vector<std::string>& touched,
                     const std::function<layout::Boxes()>& boxes);

// The groups and booleans to refit, deepest first.
std::vector<touchedGroup> groupsTouched(const schema::Document& tree,
                                        const std::vector<std::string>& touched);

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
