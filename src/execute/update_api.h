// Changing and removing layers of a run's working tree: Update, Replace, Move and Delete.
// A path that still holds "/" after the plain-path rewrite addresses a layer inside a component
// instance; Update, Replace and Delete then change that instance's overrides, never the
// component, and Move refuses.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"

namespace vantle::execute {

// Update, Replace, Move and Delete, in the order the design API defines them.
std::vector<apiFunction> updateAPI();

// Update(path, data): a null member removes that member. Members are checked and written one at
// a time, so a refused member leaves the earlier ones written.
base::Status updateNode(runtimeState& st, std::string_view path, const json::Value& data);

// Replace(path, node): the new node's id, or null for an instance path.
base::Result<json::Value> replaceNode(runtimeState& st, std::string_view path,
                                      const json::Value& node);

// Move(path, parent, index): index null puts the node last; any other value is clamped to the
// new parent's children (counted without the node) and its fraction dropped.
base::Status moveNode(runtimeState& st, std::string_view path, std::string_view parentPath,
                      const json::Value& index);

// Delete(path): an instance path hides the layer in that instance only.
base::Status deleteNode(runtimeState& st, std::string_view path);

}  // namespace vantle::execute
