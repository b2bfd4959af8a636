// Reading SVG markup into drawable path shapes, and building document nodes from them.
//
// This is a small reader: the shapes (path, rect, circle, ellipse, line, polyline, polygon),
// their paint from presentation attributes and style="" declarations inherited through groups,
// transforms kept as text, and named groups. It draws nothing it does not understand: text,
// images, gradients' pictures, uses and the like are counted in Skipped so callers can tell the
// author what was left out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::execute::svgx {

// An enclosing SVG group with a name (its id or inkscape-style label).
struct Group {
  std::string Name;
  int64_t Key = 0;  // identifies the group element within one parse

  friend bool operator==(const Group&, const Group&) = default;
};

// One drawable shape, in the drawing's own coordinates.
struct PathNode {
  std::string Name;      // the element's id or label; "" when it has none
  std::string Element;   // the element it was drawn from ("rect", "path", ...)
  std::string Geometry;  // SVG path data
  std::string Fill;      // a colour or "none"; black when the markup gives none
  std::string FillRule;  // "nonzero" or "evenodd"
  std::string Stroke;    // a colour, or "" for no stroke
  double StrokeWidth = 1;
  std::string LineCap;
  std::string LineJoin;
  double Opacity = 1;
  std::string Transform;  // SVG transform list, outermost first, as written
  std::array<double, 4> ViewBox = {0, 0, 0, 0};
  std::vector<Group> Groups;  // outermost first
};

// A parsed drawing.
struct Result {
  std::vector<PathNode> Nodes;           // paint order
  std::array<double, 4> ViewBox = {0, 0, 0, 0};  // x, y, width, height
  std::map<std::string, int, std::less<>> Skipped;  // element name -> how many were not drawn
};

// Parses markup. Fails with "parse svg: <reason>" for markup that is not readable XML and with
// "no <svg> element found" when no svg element is there.
base::Result<Result> ParseDetailed(std::string_view markup);

// The document nodes of a drawing: a "path" node per shape, sized w x h, wrapped in "frame"
// nodes for its named groups (consecutive shapes of the same groups share them). newID is asked
// for ids in the order nodes are made, each frame before its first shape. Never fails.
std::vector<json::Value> BuildNodes(const Result& res, double w, double h,
                                    const std::function<std::string()>& newID);

// A named part of a drawing and its box in view-box units.
struct ReportPart {
  std::string Name;
  std::array<double, 4> Box = {0, 0, 0, 0};  // x, y, width, height
};

struct Report {
  std::vector<ReportPart> Parts;
  std::vector<std::string> Issues;

  // "name x,y wxh" per part, joined by "; "; after 12 parts "and N more".
  std::string String() const;
};

// The named parts of a drawing with their boxes, and what looks wrong: a part cut off by the
// view box, or one that draws nothing.
Report Inspect(const Result& res);

}  // namespace vantle::execute::svgx
