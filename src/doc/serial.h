// The two serialised forms of a tree. The compact form (members sorted by name, no white
// space) is what comparisons and undo snapshots use; the file form is the compact form
// indented by two spaces, without a final line break. Equal trees give equal bytes in both.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::doc {

// The compact form of a tree. Fails for values JSON cannot hold (NaN, infinities).
base::Result<std::string> CompactJSON(const json::Value& root);

// The compact form of a tree, written in pieces (the node lists of the root and of its children
// cut into subtrees) side by side.
struct CompactText {
  std::string bytes;
  // With withFileForm, the file form of the same tree in consecutive parts (joined, they are
  // IndentJSON(bytes)): each piece is indented by the thread that wrote it, while it is fresh.
  std::vector<std::string> fileParts;
};
// The same bytes as CompactJSON (and the same error, the first in document order).
base::Result<CompactText> SerialForms(const json::Value& root, bool withFileForm = false);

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
