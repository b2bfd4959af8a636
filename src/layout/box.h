// Boxes: where the layout puts each node.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "json/value.h"

namespace vantle::layout {

// A laid-out node in canvas pixels. X and Y are the absolute top-left corner on the canvas,
// not offsets from the parent.
struct Box {
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;

  friend bool operator==(const Box&, const Box&) = default;
};

// Hashes ids given as std::string or std::string_view alike, so lookups need no copy.
struct IDHash {
  using is_transparent = void;
  size_t operator()(std::string_view id) const noexcept {
    return std::hash<std::string_view>{}(id);
  }
};

// Node id (the instance path for a layer inside an instance) to its box.
using Boxes = std::unordered_map<std::string, Box, IDHash, std::equal_to<>>;

// The box as it is sent in API answers: a record {"X", "Y", "W", "H"}.
json::Value BoxJSON(const Box& b);

}  // namespace vantle::layout
