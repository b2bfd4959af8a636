// The svgx component's own geometry steps behind transform.h: the path-data reader, arcs as
// cubic curves, one transform function, the decimal reader and the coordinate printer. Only
// the component's files use them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "svgx/transform.h"

namespace vantle::svgx {

inline constexpr Matrix identity{1, 0, 0, 1, 0, 0};

// The matrix of one transform function ("translate", "rotate", ...) with its numbers; angles
// in degrees. Error: "unsupported <name>(<n> args)".
base::Result<Matrix> transformOf(std::string_view name, const std::vector<double>& args);

// Plain decimal notation only: an optional sign, digits with at most one point, an optional
// exponent. Words such as "inf" or "nan", hexadecimal forms and values beyond the range of a
// double are refused.
base::Result<double> readDecimal(std::string_view text);

// One path segment in absolute coordinates: "M" and "L" (x y), "C" (x1 y1 x2 y2 x y),
// "Q" (x1 y1 x y) or "Z" (none).
struct seg {
  char cmd = 0;
  std::vector<double> pts;

  friend bool operator==(const seg&, const seg&) = default;
};

// The reader over one path-data text: s and the byte position i of the next unread character.
struct pathTokens {
  std::string_view s;
  size_t i = 0;

  // Skips blanks, tabs, line breaks and commas.
  void skipSpace();
  // A number ("1.5.5" reads 1.5, then .5; "10-5" reads 10, then -5). Errors:
  // "expected a number at <offset>" and the decimal reader's.
  base::Result<double> number();
  // "0" or "1", taken alone so flags need no separator. Error: "expected an arc flag at <offset>".
  base::Result<bool> flag();
};

// Path data as absolute segments; arcs become cubic curves, H and V lines, S and T their
// reflected C and Q. Errors: "path data must start with a command: <d>", "number after Z in
// path data <d>", "path data <d>: <reader error>".
base::Result<std::vector<seg>> parsePath(std::string_view d);

// The elliptical arc from (x1, y1) to (x2, y2) as cubic curves of at most a quarter turn each;
// one L when a radius is 0, nothing when the ends are the same point.
std::vector<seg> arcToCubics(double x1, double y1, double rx, double ry, double angle, bool large,
                             bool sweep, double x2, double y2);

// Outlines as lists of points, read by background removal and inspection.
struct point {
  double x = 0, y = 0;

  friend bool operator==(const point&, const point&) = default;
};

// The point at t of the Bézier curve through the control points (x0, y0, x1, y1, ...), by
// repeated linear interpolation of neighbouring points until one is left; (0, 0) for none.
point bezierAt(std::span<const double> controls, double t);

// The area of the points taken as a closed polygon (shoelace formula, always positive); 0 for
// fewer than three points.
double polygonArea(const std::vector<point>& pts);

// v rounded half away from zero to three decimals, in the shortest plain decimal form: no
// exponent, no trailing zeros, never "-0".
std::string coord(double v);
void appendCoord(std::string& out, double v);

}  // namespace vantle::svgx
