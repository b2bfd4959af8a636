// The two serialised forms of a tree. The compact form (members sorted by name, no white
// space) is what comparisons and undo snapshots use; the file form is the compact form
// indented by two spaces, without a final line break. Equal trees give equal bytes in both.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace vantle::doc {

// The compact form of a tree. Fails for values JSON cannot hold (NaN, infinities).
base::Result<std::string> CompactJSON(const json::Value& root);

// Re-indents compact JSON into the file form: two spaces a level, "key": value, empty
// containers kept as {} and [], no final line break. The input must be valid compact JSON.
std::string IndentJSON(std::string_view compact);

// The compact bytes of one tree, kept with the root object they were made from; valid while
// that object is still the tree's root (identity, not content).
struct CachedJSON {
  json::Value root;
  std::shared_ptr<const std::string> bytes;

  bool For(const json::Value& r) const { return bytes && root.SameAs(r); }
};

}  // namespace vantle::doc
