#include "schema/document.h"

#include "schema/copy.h"
#include "schema/id.h"
#include "schema/node.h"

namespace vantle::schema {

namespace {

// The node's "children" when it is a list, else nullptr. Walks use it instead of NodeChildren
// so that a leaf costs no new empty list.
const json::Value* childList(const json::Value& node) {
  const json::Value* kids = node.Find("children");
  return kids && kids->IsArray() ? kids : nullptr;
}

bool findIn(const json::Value& parent, const json::Value& list, std::string_view id, Found& out) {
  const std::vector<json::Value>& entries = list.Items();
  list.PrefetchChildren();
  for (size_t i = 0; i < entries.size(); i++) {
    const json::Value& node = entries[i];
    if (i + 1 < entries.size()) entries[i + 1].PrefetchEntries();
    if (!node.IsObject()) continue;
    const json::Value* nodeID = node.Find("id");
    if (nodeID && nodeID->IsString() && nodeID->AsString() == id) {
      out = Found{node, parent, static_cast<int>(i), true};
      return true;
    }
    if (const json::Value* kids = childList(node)) {
      if (findIn(node, *kids, id, out)) return true;
    }
  }
  return false;
}

base::Status visitIn(const json::Value& parent, const json::Value& list, int depth,
                     const VisitFunc& fn) {
  // The callback may change this list (or replace it); walk the entries it holds now.
  const std::vector<json::Value> entries = list.Items();
  list.PrefetchChildren();
  for (size_t i = 0; i < entries.size(); i++) {
    const json::Value& node = entries[i];
    if (i + 1 < entries.size()) entries[i + 1].PrefetchEntries();
    if (!node.IsObject()) continue;
    TRY(fn(node, parent, static_cast<int>(i), depth));
    // Read afresh: the callback may have given the node new children.
    if (const json::Value* kids = childList(node)) {
      const json::Value held = *kids;  // keeps the list alive if a deeper callback drops it
      TRY(visitIn(node, held, depth + 1, fn));
    }
  }
  return base::Ok();
}

}  // namespace

json::Value Document::Children() const { return NodeChildren(Root); }

Found Document::Find(std::string_view id) const {
  if (id == "document") return Found{Root, json::Value(), -1, true};
  Found out;
  if (const json::Value* kids = childList(Root)) findIn(Root, *kids, id, out);
  return out;
}

base::Status Document::Visit(const VisitFunc& fn) const {
  if (const json::Value* kids = childList(Root)) {
    const json::Value held = *kids;
    return visitIn(Root, held, 0, fn);
  }
  return base::Ok();
}

base::Result<Document> Document::Clone() const {
  json::Value root = TRY(CopyMap(Root));
  return Document(std::move(root));
}

Document NewDocument() {
  return Document(json::Value::Object({
      {"children", json::Value::Array()},
      {"fileToken", NewID()},
      {"format", "vantle"},
      {"themes", json::Value::Object()},
      {"variables", json::Value::Object()},
      {"version", "1.1"},
  }));
}

bool Contains(const json::Value& node, std::string_view id) {
  if (NodeID(node) == id) return true;
  if (const json::Value* kids = childList(node)) {
    for (const json::Value& kid : kids->Items()) {
      if (kid.IsObject() && Contains(kid, id)) return true;
    }
  }
  return false;
}

}  // namespace vantle::schema
