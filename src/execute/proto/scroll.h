// Which way a frame scrolls, and which side a fixed layer of a screen stays on.
#pragma once

#include <string_view>

#include "json/value.h"
#include "layout/box.h"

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

// The edge of the screen a fixed layer keeps its distance to: "top" or "bottom". The layer's
// "constraints" {"vertical": "top" | "bottom"} decides when given; otherwise the half of the
// screen its vertical centre lies in, a layer centred exactly on the middle counting as "top".
std::string_view fixedSide(const json::Value& node, const layout::Box& box,
                           const layout::Box& screen);

}  // namespace vantle::execute
