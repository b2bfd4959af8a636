// Adding layers to a run's working tree: Insert (a node the snippet describes) and Copy (a
// deep copy of an existing layer, or a connected instance when the layer is a component).
// Both append the new node as the last child of its parent and answer its id.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"

namespace vantle::execute {

// Insert and Copy, in the order the design API defines them.
std::vector<apiFunction> insertAPI();

// Insert(parent, node): the new node's id.
base::Result<json::Value> insertNode(runtimeState& st, std::string_view parentPath,
                                     const json::Value& node);

// Copy(path, parent, overlay): the id of the copy or instance. overlay may be null.
base::Result<json::Value> copyNode(runtimeState& st, std::string_view path,
                                   std::string_view parentPath, const json::Value& overlay);

// Applies a "descendants" object to a fresh copy: each layer matches the first key equal to its
// (new) id or its name. A value with "type" replaces the layer's content (members it lacks
// survive, so does the old name when it brings none) and ends the walk below it; any other
// object is merged member by member.
void applyCloneOverrides(const runtimeState& st, json::Value clone, const json::Value& descendants);

// A value as a sentence shows it when any kind may stand there: text as it is, numbers as
// written, anything else as JSON.
std::string plainValue(const json::Value& v);

}  // namespace vantle::execute
