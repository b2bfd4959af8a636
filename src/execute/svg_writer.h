// The least SVG writer that lets the image export run: a standalone SVG document whose size is
// the node's box turned by its rotation, drawing rectangles, ellipses, paths, texts and image
// fills at the layout's places. What it cannot draw (gradients and other paints) is listed in
// its warnings.
#pragma once

#include <string>
#include <vector>

#include "json/value.h"
#include "layout/box.h"
#include "layout/measure.h"

namespace vantle::execute {

struct svgWriter {
  layout::Boxes boxes = {};
  const layout::Measurer* measurer = nullptr;
  std::vector<std::string> warnings = {};

  // The whole SVG document of the node.
  std::string render(const json::Value& node);

 private:
  void write(std::string& out, const json::Value& node, const json::Value& parent, bool top,
             int depth);
};

}  // namespace vantle::execute
