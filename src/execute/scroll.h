// Which way a frame scrolls.
#pragma once

#include "json/value.h"

namespace vantle::execute {

struct scrollInfo {
  bool x = false;
  bool y = false;
  bool ok = false;  // the node is a scrolling frame with a valid "overflow"

  friend bool operator==(const scrollInfo&, const scrollInfo&) = default;
};

// The axes a frame's "overflow" scrolls. Only a frame that is not the top node and has an
// "overflow" member scrolls, and only when the value is valid; everything else gives all false
// (a top node scrolls as a whole screen, not as a frame inside one).
scrollInfo scrollAxes(const json::Value& node, bool top);

}  // namespace vantle::execute
