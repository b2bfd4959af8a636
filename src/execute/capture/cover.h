// The cover of a document: the layer its thumbnail shows.
#pragma once

#include <string>

#include "base/error.h"
#include "json/value.h"
#include "layout/box.h"

namespace vantle::execute {

// The document has no layer a thumbnail could show.
inline const base::Error ErrNothingToShow{"document has nothing to show"};

// The cover of a document: walking the expanded top-level layers in order (each page replaced
// by its own top-level layers), the first drawn object with a box of some size whose type is
// "frame", else the first such layer of any type; "" when there is none.
std::string coverNode(const json::Value& expanded, const layout::Boxes& boxes);

}  // namespace vantle::execute
