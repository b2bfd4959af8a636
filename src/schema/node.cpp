/*
 * Reads node members through tolerant lookups: StringMember and NumberMember turn a missing or
 * wrongly typed member into a default, and the id, type, name, page, ref and layout helpers build
 * on StringMember.
 */
#include "schema/node.h"

#include <algorithm>

namespace vantle::schema {

// The static string gives the missing case something that outlives the call. Callers get a
// reference, so copy the text before changing the node.
const std::string& StringMember(const json::Value& node, std::string_view key) {
  static const std::string empty;
  const json::Value* v = node.Find(key);
  return v != nullptr ? v->AsString() : empty;
}

double NumberMember(const json::Value& node, std::string_view key, double def) {
  const json::Value* v = node.Find(key);
  return v != nullptr && v->IsNumber() ? v->AsNumber() : def;
}

bool IsNodeType(std::string_view type) {
  return std::find(NodeTypes.begin(), NodeTypes.end(), type) != NodeTypes.end();
}

std::string NodeID(const json::Value& node) { return StringMember(node, "id"); }
std::string NodeType(const json::Value& node) { return StringMember(node, "type"); }
std::string NodeName(const json::Value& node) { return StringMember(node, "name"); }

json::Value NodeChildren(const json::Value& node) {
  const json::Value* kids = node.Find("children");
  // The returned value shares the node's list: a Push on it changes the node.
  if (kids && kids->IsArray()) return *kids;
  return json::Value::Array();
}

void SetChildren(json::Value node, json::Value kids) { node.Set("children", std::move(kids)); }

bool IsPage(const json::Value& node) { return StringMember(node, "type") == "page"; }
bool RefNode(const json::Value& node) { return StringMember(node, "type") == "ref"; }

std::string Layout(const json::Value& node) {
  // A numeric "layout" reads as "", so a frame with 3 there still gives "horizontal".
  const std::string& layout = StringMember(node, "layout");
  if (!layout.empty()) return layout;
  return StringMember(node, "type") == "frame" ? "horizontal" : "none";
}

}  // namespace vantle::schema
