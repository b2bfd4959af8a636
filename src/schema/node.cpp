#include "schema/node.h"

#include <algorithm>

namespace vantle::schema {

namespace {

// The member's string, or "" (AsString already reads other kinds and missing members as "").
const std::string& stringMember(const json::Value& node, std::string_view key) {
  static const std::string empty;
  const json::Value* v = node.Find(key);
  return v ? v->AsString() : empty;
}

}  // namespace

bool IsNodeType(std::string_view type) {
  return std::find(NodeTypes.begin(), NodeTypes.end(), type) != NodeTypes.end();
}

std::string NodeID(const json::Value& node) { return stringMember(node, "id"); }
std::string NodeType(const json::Value& node) { return stringMember(node, "type"); }
std::string NodeName(const json::Value& node) { return stringMember(node, "name"); }

json::Value NodeChildren(const json::Value& node) {
  const json::Value* kids = node.Find("children");
  if (kids && kids->IsArray()) return *kids;
  return json::Value::Array();
}

void SetChildren(json::Value node, json::Value kids) { node.Set("children", std::move(kids)); }

bool IsPage(const json::Value& node) { return stringMember(node, "type") == "page"; }
bool RefNode(const json::Value& node) { return stringMember(node, "type") == "ref"; }

std::string Layout(const json::Value& node) {
  const std::string& layout = stringMember(node, "layout");
  if (!layout.empty()) return layout;
  return stringMember(node, "type") == "frame" ? "horizontal" : "none";
}

}  // namespace vantle::schema
