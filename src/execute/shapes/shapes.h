// Shapes that a CSS box cannot draw: polygons, and ellipses cut into a pie slice, an arc band or
// a ring. Both export writers draw them as SVG paths; this file gives their path data, their
// paint, their markup and the filters that stand in for box shadows on them.
//
// Everything here is a pure function of its arguments and of the caller's id maker. Sizes and
// offsets are CSS pixels, angles degrees (0 along +x, positive turning clockwise on screen).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "execute/paint/markup.h"
#include "execute/shapes/path_markup.h"
#include "json/value.h"

namespace vantle::execute {

// Path data of a shape in a w × h box (origin at the box's top-left corner).
struct shapeOutline {
  std::string d = {};  // empty with ok: drawn as a path, but there is nothing to draw
  bool ok = false;     // the node is a polygon or a cut ellipse

  friend bool operator==(const shapeOutline&, const shapeOutline&) = default;
};

// The path data of a polygon or a cut ellipse; (empty, false) for anything else, an uncut
// ellipse included. A box without area, a sweep of 0 or a hole of 1 or more draw nothing.
shapeOutline shapePath(const json::Value& node, double w, double h);

// Whether the node is drawn as inline SVG rather than a CSS box: path and boolean nodes, and
// the shapes of shapePath.
bool drawnAsPath(const json::Value& node, double w, double h);

// An SVG fill attribute value and the definitions it refers to (none or one).
struct svgPaintValue {
  std::string paint = {};
  std::vector<std::string> defs = {};
};

// A fill value as SVG paint: a colour (escaped), a gradient (newID("grad")), an image as a
// pattern over the shape's bounding box (newID("img"); "mode" contain → meet, stretch → none,
// else slice), else "none".
svgPaintValue svgPaint(const json::Value& fill, const idMaker& newID);

// The filled path of d placed at (x, y) and, when the node has a stroke, the stroke drawn
// inside the outline: twice as wide, clipped to the shape (newID("clip")). Nothing when d is
// empty.
svgMarkup shapeMarkup(const json::Value& node, std::string_view d, double x, double y,
                      const idMaker& newID);

// A declaration list rewritten for a node drawn as a path, and what it could not draw.
struct effectDecls {
  std::vector<decl> decls = {};
  std::vector<std::string> warnings = {};
};

// Box shadows follow the box, not the painted outline: every "box-shadow" is dropped and the
// node's drop shadows become drop-shadow() filters, appended to the last "filter" declaration
// or added as a new one at the end. Spread (per shadow) and inner shadows (once) are warned
// about.
effectDecls shapeEffectDecls(const json::Value& node, std::vector<decl> ds);

// How an ellipse is cut.
struct ellipseCutValues {
  double inner = 0;    // the hole, as a fraction of the radii; never below 0
  double start = 0;    // degrees
  double sweep = 360;  // degrees, -360 to 360
  bool cut = false;    // drawn as a path: a hole, or less than a full turn

  friend bool operator==(const ellipseCutValues&, const ellipseCutValues&) = default;
};

// "innerRadius", "startAngle" and "sweepAngle" (absent or null: 360; not a number: 0).
ellipseCutValues ellipseCut(const json::Value& node);

// Path data of the ellipse filling a w × h box cut to a pie slice (inner 0), a band, or a full
// ring (|sweep| ≥ 360, whose hole runs the other way so the nonzero rule leaves it empty).
std::string arcPath(double w, double h, double inner, double start, double sweep);

// "polygonCount" rounded half away from zero and held to 3 … 360; 3 when absent.
int polygonSides(const json::Value& node);

// The first corner radius of the node; 0 (sharp) when there is none or it is negative.
double polygonRadius(const json::Value& node);

// Path data of an n-cornered polygon stretched to fill the w × h box, first corner at the top,
// corners clockwise, each rounded by radius but never by more than half its shorter edge.
std::string polygonPath(int n, double w, double h, double radius);

// The direction of (x, y) as a unit vector, and its length; all 0 for the zero vector.
struct unitVector {
  double x = 0;
  double y = 0;
  double length = 0;

  friend bool operator==(const unitVector&, const unitVector&) = default;
};
unitVector unit(double x, double y);

}  // namespace vantle::execute
