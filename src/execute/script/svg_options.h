// Options of Generate("svg"): a palette the drawing is snapped to, and whether to drop its
// background. Every other kind of generation takes no options.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::execute {

// The most colours a palette may hold.
inline constexpr int MaxPaletteColors = 12;

struct SVGOptions {
  std::vector<std::string> palette;  // hex colours as given, in order
  bool removeBackground = false;

  friend bool operator==(const SVGOptions&, const SVGOptions&) = default;
};

// Reads the options a script passed with a generation of this kind. Null (no options) gives
// empty options for every kind. Refusals are worded for the script's author.
base::Result<SVGOptions> ParseSVGOptions(std::string_view kind, const json::Value& options);

}  // namespace vantle::execute
