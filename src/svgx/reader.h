// Reading SVG markup into a flat list of path shapes in paint order.
//
// Every rect, circle, ellipse, line, polyline, polygon and path becomes path data in its own
// user coordinates, with its paint resolved through style sheets, presentation attributes,
// style attributes and inheritance, its opacity, the transform lists around it as text (not
// applied) and the named groups that enclose it. Gradients become the document's gradient
// paint record. Elements the reader neither draws, walks nor ignores by name (text, image,
// use, a nested svg...) are counted so callers can tell the author what was left out.
//
// The root's presentation attributes and matching rules are the start of inheritance, so the
// usual icon form <svg fill="none" stroke="currentColor"> draws as written; its transform,
// display and visibility are not read.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::svgx {

// A g element with a non-empty id around a shape. Key numbers the named groups of one parse in
// walk order from 1, so two groups with the same id stay apart.
struct Group {
  std::string Name;
  int64_t Key = 0;

  friend bool operator==(const Group&, const Group&) = default;
};

// One drawn shape.
struct PathNode {
  std::string Name;      // the element's id, else "Rect", "Circle", "Ellipse", "Line", "Polyline", "Polygon" or "Path"
  std::string Geometry;  // SVG path data in the element's own user coordinates
  // A paint value: the text "none", a colour text as written (eight hexadecimal digits when an
  // opacity was folded into a "#" colour), or a gradient paint record of its own.
  json::Value Fill;
  std::string FillRule;  // as written; "" when never set
  std::optional<json::Value> Stroke;  // a paint value, never "none"
  double StrokeWidth = 0;             // meaningful with Stroke
  std::string LineCap, LineJoin;      // as written; "" when never set
  double Opacity = 1;                 // the product of the element's and its ancestors' opacity
  std::string Transform;              // transform lists, outermost first, joined by spaces
  std::array<double, 4> ViewBox = {0, 0, 0, 0};
  std::vector<Group> Groups;  // outermost first
};

// One parsed drawing.
struct Result {
  std::vector<PathNode> Nodes;                      // paint order
  std::array<double, 4> ViewBox = {0, 0, 0, 0};     // x, y, width, height
  std::map<std::string, int, std::less<>> Skipped;  // lower-case element name -> how many were left out
};

// Parses markup. Errors: "parse svg: <reason>" for markup that is not one well-formed XML
// document (also an element nested more than 256 levels below the root), and
// "no <svg> element found" when the root element is missing or not an svg. A drawing without
// shapes is no error: its Nodes are empty.
base::Result<Result> ParseDetailed(std::string_view markup);

}  // namespace vantle::svgx
