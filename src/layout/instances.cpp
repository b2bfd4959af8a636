#include "layout/instances.h"

#include <vector>

#include "base/log.h"
#include "schema/components.h"
#include "schema/node.h"

namespace vantle::layout::detail {

bool Hidden(const json::Value& node) {
  for (std::string_view key : {"enabled", "visible"}) {
    const json::Value* v = node.Find(key);
    if (v && v->IsBool() && !v->AsBool()) return true;
  }
  return false;
}

json::Value ShallowCopy(const json::Value& node) {
  return json::Value::Object(std::vector<json::Member>(node.Members()));
}

std::string Key(const std::string& prefix, const json::Value& node) {
  std::string id = schema::NodeID(node);
  return prefix.empty() ? id : prefix + "/" + id;
}

void Instances::Index(const json::Value& list, const json::Value* parent) {
  for (const json::Value& node : list.Items()) {
    if (!node.IsObject()) continue;
    // One scan of the members finds both; in a generic object, sorted by key, it stops at
    // "id" ("children" sorts before it).
    const bool sorted = !node.IsRecord();
    const json::Value* kids = nullptr;
    for (const json::Member& m : node.Members()) {
      if (m.first == "children") {
        kids = &m.second;
      } else if (m.first == "id") {
        if (m.second.IsString()) Record(m.second.AsString(), &node, parent);
        if (sorted) break;
      } else if (sorted && m.first > "id") {
        break;
      }
    }
    if (kids && kids->IsArray()) Index(*kids, &node);
  }
}

const Instances::Seen* Instances::Find(std::string_view id) {
  if (!indexed_) {
    Index(doc_.Children(), &doc_.Root);
    indexed_ = true;
  }
  if (++scans_ <= 16) {
    for (const Seen& r : records_) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
  if (index_.empty()) {
    index_.reserve(records_.size());
    for (const Seen& r : records_) index_.try_emplace(r.id, &r);
  }
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : it->second;
}

const schema::Document& Instances::Lookup(const std::string& componentID) {
  if (auto it = lookups_.find(componentID); it != lookups_.end()) return it->second;
  // The component alone, or the component set around it, keeps the parent that decides where
  // its property definitions live. A component right under a root that calls itself a set
  // gets a root with the same two members. The root is no node and an empty id names none:
  // ExpandRef finds neither, and neither is in the small document.
  json::Value root = json::Value::Object();
  json::Value kids = json::Value::Array();
  const Seen* found =
      componentID.empty() || componentID == "document" ? nullptr : Find(componentID);
  if (found) {
    const json::Value* node = found->node;
    const json::Value* parent = found->parent;
    if (!parent->SameAs(doc_.Root)) {
      kids.Push(schema::ComponentSet(*parent) ? *parent : *node);
    } else {
      kids.Push(*node);
      for (std::string_view member : {"componentSet", "properties"}) {
        if (const json::Value* v = parent->Find(member)) root.Set(member, *v);
      }
    }
  }
  root.Set("children", kids);
  return lookups_.emplace(componentID, schema::Document(root)).first->second;
}

json::Value Instances::Expand(const json::Value& ref, const std::string& key) {
  base::Result<json::Value> expanded =
      schema::ExpandRef(Lookup(schema::ComponentID(ref)), ref, key);
  if (expanded) return *expanded;
  // Overrides that multiply without measure: show the instance as an empty shell rather
  // than failing the layout of the whole document.
  base::Default().Warn("instance shown without its content",
                       {{"id", key}, {"err", expanded.error()}});
  json::Value shell = ShallowCopy(ref);
  shell.Set("id", key);
  shell.Erase("children");
  return shell;
}

}  // namespace vantle::layout::detail
