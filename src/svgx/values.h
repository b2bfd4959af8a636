// The SVG reader's value readers and shape outlines: numbers and lengths, the view box, colours
// with an opacity folded in, and rectangles, ellipses and point lists as path data. Only the
// component's files use them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantle::svgx {

// A number as SVG attributes and style values write it: white space trimmed, one trailing "px"
// dropped, a trailing "%" meaning a hundredth ("50%" reads 0.5). Plain decimal notation only:
// any other unit, a word such as "inf" or "nan", or an empty text is unreadable.
std::optional<double> parseNum(std::string_view text);

// parseNum's value, or def when the text is unreadable.
double atof(std::string_view text, double def);

// A gradient coordinate: def for an empty text, a hundredth of the number before a trailing
// "%", else parseNum's value; def whenever unreadable.
double percent(std::string_view text, double def);

// A viewBox value: exactly four numbers separated by runs of spaces and commas.
std::optional<std::array<double, 4>> parseViewBox(std::string_view text);

// A "#rgb" or "#rrggbb" colour with the opacity as two more hexadecimal digits when the opacity
// is below 1; any other colour text comes back as written (trimmed).
std::string withAlpha(std::string_view colour, double opacity);

// A rectangle as path data: plain corners, or elliptic ones when rx and ry (limited to half the
// width and height) are both above 0, drawn clockwise from the end of the top-left corner.
std::string rectToPath(double x, double y, double w, double h, double rx, double ry);

// An ellipse as path data: two half arcs from its leftmost point.
std::string ellipseToPath(double cx, double cy, double rx, double ry);

// A points list as path data, its numbers copied as written; "" for fewer than two points.
std::string pointsToPath(std::string_view points, bool close);

}  // namespace vantle::svgx
