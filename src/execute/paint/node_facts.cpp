/*
 * Answers small questions about a node from its JSON members. A member of an unexpected type falls
 * back to a default instead of failing. The functions keep no state, and visitTree also enters
 * hidden nodes, so a callback that cares must ask exportable itself.
 */
#include "execute/paint/node_facts.h"

#include <algorithm>
#include <array>

#include "schema/node.h"

namespace vantle::execute {

double numOf(const json::Value& v) { return v.IsNumber() ? v.AsNumber() : 0; }

bool exportable(const json::Value& node) {
  for (std::string_view key : {"enabled", "visible"}) {
    const json::Value* v = node.Find(key);
    // Only a boolean false hides the node; 0 or the text "false" leaves it drawn.
    if (v != nullptr && v->IsBool() && !v->AsBool()) return false;
  }
  static constexpr std::array<std::string_view, 5> canvasOnly = {"note", "prompt", "script",
                                                                 "context", "connection"};
  const json::Value* type = node.Find("type");
  if (type == nullptr || !type->IsString()) return true;
  return std::find(canvasOnly.begin(), canvasOnly.end(), type->AsString()) == canvasOnly.end();
}

bool isFlexNode(const json::Value& node) {
  const std::string layout = schema::Layout(node);
  return layout == "horizontal" || layout == "vertical";
}

std::string_view axisMode(const json::Value& value) {
  if (value.IsNumber()) return value.AsNumber() > 0 ? "fixed" : "hug";
  if (value.IsString() && (value.AsString() == "fill" || value.AsString() == "fill_container")) {
    return "fill";
  }
  return "hug";
}

std::string_view fillRule(const json::Value& node) {
  const json::Value* r = node.Find("fillRule");
  return r != nullptr && r->IsString() && r->AsString() == "evenodd" ? "evenodd" : "nonzero";
}

void visitTree(const json::Value& node, const std::function<void(const json::Value&)>& fn) {
  fn(node);
  const json::Value* kids = node.Find("children");
  if (kids == nullptr || !kids->IsArray()) return;
  // fn may change the child list while the walk is below it; looping over a copy keeps the
  // iterators valid, and children added meanwhile are not visited.
  const std::vector<json::Value> items = kids->Items();  // the handles as they are now
  for (const json::Value& kid : items) {
    if (kid.IsObject()) visitTree(kid, fn);
  }
}

}  // namespace vantle::execute
