// What writers and checks ask of any node: whether it is drawn, whether it lays its children
// out in a flow, how a size is meant, how its path is filled, and the walk over a node and
// everything below it.
#pragma once

#include <functional>
#include <string_view>

#include "json/value.h"

namespace vantle::execute {

// The number v holds; 0 for any other value.
double numOf(const json::Value& v);

// False for a node whose "enabled" or "visible" is false and for the canvas-only types
// ("note", "prompt", "script", "context", "connection"); no writer draws such a node or
// anything inside it.
bool exportable(const json::Value& node);

// Whether the node's layout (schema::Layout) is "horizontal" or "vertical"; a frame without
// "layout" is a row.
bool isFlexNode(const json::Value& node);

// A "width" or "height" value: "fixed" for a number above 0, "fill" for "fill" or
// "fill_container", else "hug".
std::string_view axisMode(const json::Value& value);

// "evenodd" when "fillRule" is "evenodd", else "nonzero".
std::string_view fillRule(const json::Value& node);

// fn on node, then depth first on every object in its "children", in list order.
void visitTree(const json::Value& node, const std::function<void(const json::Value&)>& fn);

}  // namespace vantle::execute
