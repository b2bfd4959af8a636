// The stroke of a node: its colour and the width of each side.
#pragma once

#include <string>

#include "execute/paint/box_values.h"
#include "json/value.h"

namespace vantle::execute {

struct nodeStroke {
  std::string color = {};
  sides width = {};  // top, right, bottom, left
  bool ok = false;   // false: the node has no stroke to draw

  friend bool operator==(const nodeStroke&, const nodeStroke&) = default;
};

// "stroke" (a fill value, or an object with "fill" and "thickness") and "strokeWidth" (a
// number, an object of sides, or a list of four). The colour is the first colour of the
// stroke's paint (a gradient's first stop); no colour, or a width of 0, means no stroke.
nodeStroke strokeOf(const json::Value& node);

}  // namespace vantle::execute
