/*
 * Works out a frame's scroll axes through a chain of tests, where the first one that fails returns
 * the all-false default.
 */
#include "execute/scroll.h"

#include "schema/node.h"
#include "schema/reactions.h"

namespace vantle::execute {

scrollInfo scrollAxes(const json::Value& node, bool top) {
  if (top || schema::NodeType(node) != "frame") return {};
  const json::Value* overflow = node.Find("overflow");
  if (overflow == nullptr) return {};
  auto axes = schema::ParseOverflow(*overflow);
  if (!axes) return {};
  return {axes->x, axes->y, true};
}

}  // namespace vantle::execute
