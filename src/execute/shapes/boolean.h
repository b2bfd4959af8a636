// Boolean nodes: shapes combined by union, subtract, intersect or exclude.
//
// No outline is ever clipped or computed. The boolean's fill paints one rectangle over all its
// shapes and SVG luminance masks (white shows, black hides) cut it down to the combined area;
// its stroke follows each shape's own outline, masked to where that outline lies on the edge of
// the combined area.
//
// Where booleans may stand: a boolean combines shapes only, and its size always comes from its
// shapes (it is refitted after every run). Insert, Copy and Replace ask booleanProblem about
// every node they write and fail the call with its answer.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "execute/paint/markup.h"
#include "json/value.h"
#include "layout/box.h"

namespace vantle::execute {

// The operations a boolean node may carry, in the order messages list them.
inline constexpr std::array<std::string_view, 4> BooleanOperations = {"union", "subtract",
                                                                       "intersect", "exclude"};

// The node types a boolean can combine.
inline constexpr std::array<std::string_view, 5> booleanShapes = {"rectangle", "ellipse", "polygon",
                                                                  "path", "boolean"};

bool IsBooleanOperation(std::string_view op);
bool IsBooleanShape(std::string_view type);

// Why node may not stand under parent (null for a top-level node), as a sentence, or "" when it
// may. A boolean's own children are asked in turn, depth first; the first problem wins.
std::string booleanProblem(const json::Value& node, const json::Value& parent);

// The node's "operation" when it is one of BooleanOperations, else "union".
std::string_view operationOf(const json::Value& node);

// A boolean drawn as SVG: definitions for the caller's defs element (masks, gradients, in the
// order made), the body to place where the node belongs, and what could not be drawn.
struct booleanDrawing {
  std::vector<std::string> defs = {};
  std::string body = {};
  std::vector<std::string> warnings = {};
};

// Draws the boolean over the laid-out boxes of its tree, in coordinates with (ox, oy) as the
// origin. Masks take ids from newID("mask"), a gradient fill from newID("grad").
booleanDrawing booleanMarkup(const json::Value& node, const layout::Boxes& boxes, double ox,
                             double oy, const idMaker& newID);

// A rectangle with corner radii (top-left, top-right, bottom-right, bottom-left when there are
// exactly four, else the first for every corner), each held to 0 … half the shorter side: a
// rect element when the corners agree, else a path.
std::string roundedRect(double x, double y, double w, double h, const std::vector<double>& radii);

// One boolean's drawing in progress. Nested booleans are drawn by the writer of the outermost
// one: their masks use its bounds and margin, and only their combined area and their edges
// take part (not their own fill and stroke). The markup methods append to out.
struct booleanWriter {
  struct rect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    friend bool operator==(const rect&, const rect&) = default;
  };

  booleanWriter(const layout::Boxes& boxes, double ox, double oy, idMaker newID)
      : boxes(boxes), ox(ox), oy(oy), newID(std::move(newID)) {}

  const layout::Boxes& boxes;  // every laid-out node, page coordinates
  double ox = 0;               // subtracted from every box position
  double oy = 0;
  rect bounds = {};            // the content area (contentBounds)
  double margin = 0;           // the stroke width of a stroked boolean
  idMaker newID = {};
  std::vector<std::string> defs = {};
  std::vector<std::string> warnings = {};

  // The kids that take part: drawn, laid out and of a booleanShapes type, in order. Other
  // drawn kids are left out with a warning, each time they are listed.
  std::vector<json::Value> shapes(const json::Value& node);
  // The filled area of the boolean: a rectangle over the bounds, masked by the operation.
  void combined(const json::Value& node, std::string& out);
  // Each kid's outline, masked to where it lies on the edge of the combined area.
  void edges(const json::Value& node, std::string& out);
  void regions(const std::vector<json::Value>& kids, std::string& out);
  // A kid's area: a nested boolean's combined area, else its shape; turned as the kid is.
  void region(const json::Value& kid, std::string& out);
  // A kid's line: a nested boolean's edges, else its shape; turned as the kid is.
  void outline(const json::Value& kid, std::string& out);
  // One shape at its box, unpainted: the paint comes from the enclosing group.
  void shape(const json::Value& kid, std::string& out);
  // The markup wrapped in the kid's rotation and flips about its box centre.
  std::string turned(const json::Value& kid, std::string markup);
  // The content shown through a new mask over the grown bounds.
  std::string masked(std::string_view content, std::string_view mask);
  // A white rectangle over the whole mask area.
  std::string everywhere() const;
  // The boolean's own box grown to every drawn, laid-out descendant's turned box.
  rect contentBounds(const json::Value& node) const;

 private:
  const layout::Box* boxOf(const json::Value& node) const;

  // The region of each plain shape kid, by node identity: a union's edges list every other
  // kid's region once per kid, and a plain shape's region is the same text every time (no ids,
  // no warnings). Nested booleans are drawn afresh, since each draw makes new mask ids.
  std::unordered_map<const void*, std::string> shapeRegions_ = {};
};

}  // namespace vantle::execute
