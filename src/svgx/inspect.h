// Checking a parsed drawing: where its parts ended up, in view-box units, and what is visibly
// wrong with it, so that the author of a script can correct the drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "svgx/geometry.h"
#include "svgx/reader.h"

namespace vantle::svgx {

// One part of a drawing: a named group's shapes (its outermost group), or one shape outside
// any group, with its box after the shape transforms, strokes included.
struct Part {
  std::string Name;
  std::array<double, 4> Box = {0, 0, 0, 0};  // x, y, width, height in view-box units
};

struct Report {
  std::vector<Part> Parts;  // in the order of their first shape
  // Shapes that draw nothing (paint order), then parts cut off by the view box (part order),
  // then shapes hidden under a later opaque shape (in the order their covers were found).
  std::vector<std::string> Issues;

  // The parts only: "name x,y wxh" with at most one decimal, joined by "; "; after 12 parts
  // "and N more"; "" without parts.
  std::string String() const;
};

// The drawing's parts and issues. The hidden-shape check runs only for at most inspectLimit
// shapes and within hiddenCheckBudget tests of a point against an outline edge; past either,
// no hidden-shape issue is reported. Never fails, never changes res.
Report Inspect(const Result& res);

inline constexpr size_t inspectLimit = 400;
inline constexpr int64_t hiddenCheckBudget = 25'000'000;

// The steps, for the component's own use.

// The measurement of one shape, in view-box units.
struct shapeInfo {
  std::string label;                      // how issues name the shape
  std::vector<std::vector<point>> outlines;  // the flattened subpaths
  std::array<double, 4> box = {0, 0, 0, 0};  // x, y, width, height, strokes included
  bool ok = false;        // measured and counted
  bool occluder = false;  // an opaque single-outline fill that can hide shapes drawn before it
};

// Flattens the shape (curves in eight steps) through its transform. ok is false when its path
// data or transform cannot be read or it has no point.
shapeInfo measure(const PathNode& node);

// The box (min x, min y, max x, max y) widened by the stroke of the outlines: half width on
// every side for round caps or joins; else along each segment's normal, plus square caps at
// the ends of open outlines. Miter joins add nothing, so a sharp one may reach past the box.
std::array<double, 4> strokeBox(std::array<double, 4> box, const std::vector<std::vector<point>>& outlines,
                                const std::vector<bool>& closed, double half, std::string_view cap,
                                std::string_view join);

// Even-odd crossing test; a point on an edge may fall either way.
bool inside(const std::vector<point>& polygon, point p);

// Whether shape lies within cover's box and every corner of its box and every point of its
// outlines lies inside cover's single outline.
bool covers(const shapeInfo& cover, const shapeInfo& shape);

// The sum of the areas of the outlines, each taken as closed.
double totalArea(const std::vector<std::vector<point>>& outlines);

// The smallest box holding both (x, y, width, height).
std::array<double, 4> unionBox(const std::array<double, 4>& a, const std::array<double, 4>& b);

// How box sticks out of the view box: "entirely outside the viewBox", or pieces such as
// "2 past the top" beyond a tolerance of 0.5% of the view box's larger side, joined by ", "
// and followed by " of the viewBox"; "" when it fits or the view box has no area.
std::string pastViewBox(const std::array<double, 4>& box, const std::array<double, 4>& viewBox);

// v rounded half away from zero to one decimal, in its shortest form.
std::string num(double v);

}  // namespace vantle::svgx
