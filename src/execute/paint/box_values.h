// The padding and corner radii of a node's box.
#pragma once

#include <vector>

#include "json/value.h"

namespace vantle::execute {

// Four lengths in CSS order.
struct sides {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;

  friend bool operator==(const sides&, const sides&) = default;
};

// "padding": a number for every side, or a list of one to four numbers in CSS order;
// anything else is no padding.
sides paddingOf(const json::Value& node);

// "cornerRadius": a number above 0 gives [r]; a list gives one number per item (0 for items
// that are not numbers) when at least one is above 0. Empty when the corners are square.
std::vector<double> cornerRadii(const json::Value& node);

}  // namespace vantle::execute
