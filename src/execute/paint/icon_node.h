// The icon an icon node shows and the colour it is drawn in.
#pragma once

#include <string>

#include "base/error.h"
#include "icons/icon.h"
#include "json/value.h"

namespace vantle::execute {

// The icon of the node's "library", "icon" and "weight". A node without an icon name fails
// with `icon node "<name>" has no icon name`; a miss is the icon set's own error.
base::Result<icons::Icon> lookupIcon(const json::Value& node);

// The first colour of the node's "fill", else the icon's brand colour (may be empty).
std::string iconColor(const json::Value& node, const icons::Icon& icon);

}  // namespace vantle::execute
