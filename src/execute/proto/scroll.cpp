/*
 * Works out a frame's scroll axes and a fixed layer's edge from the arguments alone.
 */
#include "execute/proto/scroll.h"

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

std::string_view fixedSide(const json::Value& node, const layout::Box& box,
                           const layout::Box& screen) {
  const std::string& vertical = schema::StringMember(node.Get("constraints"), "vertical");
  if (vertical == "top") return "top";
  if (vertical == "bottom") return "bottom";
  // Taking off screen.Y makes the centre relative to the screen: a box at Y 90, 20 high, on a
  // screen at Y 50, 100 high, gives 50, not above 50, so "top".
  return box.Y + box.H / 2 - screen.Y > screen.H / 2 ? "bottom" : "top";
}

}  // namespace vantle::execute
