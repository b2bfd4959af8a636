// A realistic design document for benchmarks: pages of frames with nested frames and groups,
// rectangles, texts and icons, generated from a seed so every run measures the same tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "json/value.h"

namespace vantle::bench {

// A document of about `nodes` design nodes (pages not counted).
json::Value MakeDesignDocument(size_t nodes = 10000, uint64_t seed = 1);

// The number of design nodes under the document's pages.
size_t CountNodes(const json::Value& doc);

}  // namespace vantle::bench
