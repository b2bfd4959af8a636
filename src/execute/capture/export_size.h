// The image export's formats and size rules, apart from the engine so they can be checked on
// their own.
#pragma once

#include <string_view>
#include <utility>

#include "json/value.h"

namespace vantle::execute {

// The pixel size of a capture of a w × h node at scale: the box turned by the node's rotation,
// each side multiplied by the scale and rounded up.
std::pair<double, double> exportPixels(const json::Value& node, double w, double h, double scale);

// The page colour behind a capture in this format: white where the format has no transparency.
std::string_view exportBackground(std::string_view format);

}  // namespace vantle::execute
