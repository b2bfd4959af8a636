// Where boolean nodes and their shapes may stand.
//
// A boolean combines shapes into one outline; anything else under it cannot be combined, and
// its size always comes from its shapes (it is refitted after every run). Insert, Copy and
// Replace ask booleanProblem about every node they write and fail the call with its answer.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vantle::execute {

// The operations a boolean node may carry, in the order messages list them.
inline constexpr std::array<std::string_view, 4> BooleanOperations = {"union", "subtract",
                                                                       "intersect", "exclude"};

// The node types a boolean can combine.
inline constexpr std::array<std::string_view, 5> booleanShapes = {"rectangle", "ellipse", "polygon",
                                                                  "path", "boolean"};

bool IsBooleanOperation(std::string_view op);
bool IsBooleanShape(std::string_view type);

// Why node may not stand under parent (null for a top-level node), as a sentence, or "" when it
// may. A boolean's own children are asked in turn, depth first; the first problem wins.
std::string booleanProblem(const json::Value& node, const json::Value& parent);

}  // namespace vantle::execute
