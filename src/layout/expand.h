// The expanded canvas: what the layout, the exporters and the design checks look at.
#pragma once

#include <vector>

#include "json/value.h"
#include "schema/document.h"

namespace vantle::layout {

// The document's layers as they are shown: a new list holding, in document order, the
// top-level layers of every page (and any top-level node that is not a page), where
//   - hidden nodes ("enabled" or "visible" the boolean false) are dropped with their subtree,
//     and so are entries that are not objects;
//   - every instance is replaced by its expansion (schema::ExpandRef) and its content is
//     expanded in turn; a component that contains itself shows once, the inner instance as an
//     empty shell without children;
//   - inside an instance every node's "id" is the path of ids from the instance down to it,
//     joined by "/"; a nested instance continues its parent's path. Ids outside instances stay;
//   - when the document has variables or text styles, every top-level node is a resolved deep
//     copy (no theme selected), text styles applied.
// Without anything to resolve, nodes outside instances are shallow copies whose members other
// than "id" and "children" are the document's own values: treat the result as read-only and
// deep-copy a node before changing it.
//
// Reading the variables gives a root without a "variables" object an empty one. Never fails:
// an instance whose overrides cannot be expanded shows as an empty shell, with a warning logged.
json::Value Expand(const schema::Document& doc);

// The entries Expand gives for some top-level layers of the document (entries of a page's
// children or of the root's), in their order: a hidden layer gives none. For a caller that
// reads a few layers of a large document, where expanding all of it would be wasted.
json::Value ExpandLayers(const schema::Document& doc, const std::vector<json::Value>& layers);

}  // namespace vantle::layout
