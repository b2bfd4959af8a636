// The working copy the next mutation changes is a deep copy of the current tree. Most changes
// touch a few top-level layers of a large tree, so that copy is assembled from the tree the
// change replaced: its layers (the children of the root and of the root's containers, such
// as pages) that equal the current ones are taken over as they are, and only the others are
// copied. Copying, and later freeing, the whole tree on every change would cost more than
// the rest of the change together.
#pragma once

#include "base/error.h"
#include "doc/serial.h"
#include "schema/document.h"

namespace vantle::doc {

// A copy of tree, as tree.Clone() gives (every object generic, every object and list apart
// from tree's), sharing the layers of superseded that equal tree's. Once the copy is changed,
// nothing else may use superseded any more but to drop it. Layers of tree that untouched, when
// given, traces to the very layer of superseded they would take over are taken over without
// comparing them.
base::Result<schema::Document> copyReusing(const schema::Document& tree,
                                           const schema::Document& superseded,
                                           const UntouchedPieces* untouched = nullptr);

// Whether a and b hold the same JSON with every object generic and every number equal to the
// bit, so that either can stand in for a fresh copy of the other.
bool sameCopy(const json::Value& a, const json::Value& b);

}  // namespace vantle::doc
