// Shadow effects of a node.
#pragma once

#include <string>
#include <vector>

#include "json/value.h"

namespace vantle::execute {

// The enabled shadows of an effect value (one effect object or a list), in order: inner
// shadows ("shadowType" "inner") when inner is true, drop shadows (any other shadowType)
// when it is false.
std::vector<json::Value> shadowEffects(const json::Value& effect, bool inner);

// The shadow's "color" when it is a colour (cssColor), else "rgba(0,0,0,0.25)".
std::string shadowColor(const json::Value& effect);

}  // namespace vantle::execute
