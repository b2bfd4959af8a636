// How deep JSON may nest, and how deep the indented layout indents.
#pragma once

#include <cstddef>

namespace vantle::json {

// Containers nested deeper than this are refused by the reader, so hostile input cannot exhaust
// the stack of whoever walks the result: writing, Clone, comparing and freeing recurse, at most
// about 200 bytes a level, 2 MB at this depth. The writer refuses them too, so nothing is
// written that cannot be read back.
inline constexpr size_t kMaxDepth = 10000;

// The indented layout breaks lines and indents by two spaces a level only inside containers this
// many levels deep or less; deeper containers are written compactly where they begin. Indentation
// that kept growing with depth would make a deeply nested text grow with the square of its depth.
inline constexpr size_t kMaxIndentDepth = 100;

}  // namespace vantle::json
