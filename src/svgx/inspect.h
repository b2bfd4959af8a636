// Checking a parsed drawing: the boxes of its named parts and what looks wrong with them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "svgx/reader.h"

namespace vantle::svgx {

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

// The named groups and shapes of a drawing with their boxes, and what looks wrong: a part cut
// off by the view box, a shape that draws nothing, a named shape under a later one. A shape
// counts as named when its name is its own id rather than the name of its kind.
Report Inspect(const Result& res);

}  // namespace vantle::svgx
