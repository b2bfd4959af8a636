#include "schema/components.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "base/gofmt.h"
#include "base/strings.h"
#include "schema/copy.h"
#include "schema/variants.h"

namespace vantle::schema {

namespace {

// Members of the instance that never reach its expansion: they describe the instance itself.
bool instanceOnly(std::string_view key) {
  return key == "ref" || key == "type" || key == "children" || key == "properties" ||
         key == "descendants";
}

// The member's value when it is an object, else null.
json::Value objectMember(const json::Value& v, std::string_view key) {
  const json::Value* m = v.Find(key);
  return m && m->IsObject() ? *m : json::Value();
}

// The component an instance names. The root is not a node, so "document" names none; nor
// does an instance without a "ref".
json::Value findComponent(const Document& doc, std::string_view componentID) {
  if (componentID.empty() || componentID == "document") return json::Value();
  Found f = doc.Find(componentID);
  return f.ok ? f.node : json::Value();
}

// Whether a value can be given to a property of this type.
bool fits(const std::string& type, const json::Value& v) {
  if (type == "text" || type == "instance") return v.IsString();
  if (type == "boolean") return v.IsBool();
  return false;
}

// Property name to the value an instance gives it: its own when that fits the property's
// type, else the definition's default when that fits, else none. Null without definitions.
json::Value propertyValues(const Document& doc, std::string_view componentID,
                           const json::Value& refNode) {
  json::Value defs = PropertyDefs(doc, componentID);
  if (defs.IsNull()) return defs;
  json::Value given = objectMember(refNode, "properties");
  json::Value values = json::Value::Object();
  for (const auto& [name, def] : defs.Members()) {
    if (!def.IsObject()) continue;
    const std::string& type = def.Get("type").AsString();
    if (const json::Value* v = given.Find(name); v && fits(type, *v)) {
      values.Set(name, *v);
    } else if (const json::Value* d = def.Find("default"); d && fits(type, *d)) {
      values.Set(name, *d);
    }
  }
  return values;
}

// Applies property values through the "bind" members of the node's descendants. The node
// itself is never bound, and the content of nested instances belongs to their own expansion.
void applyBindings(const json::Value& node, const json::Value& values) {
  const json::Value kids = NodeChildren(node);
  for (const json::Value& entry : kids.Items()) {
    if (!entry.IsObject()) continue;
    json::Value child = entry;
    const json::Value bind = objectMember(child, "bind");
    for (const auto& [target, property] : bind.Members()) {
      if (!property.IsString()) continue;
      const json::Value* value = values.Find(property.AsString());
      if (!value) continue;
      if (target == "content") {
        if (value->IsString() && NodeType(child) == "text") child.Set("content", *value);
      } else if (target == "visible") {
        if (value->IsBool()) {
          if (value->AsBool()) {
            child.Erase("enabled");
          } else {
            child.Set("enabled", false);
          }
        }
      } else if (target == "ref") {
        if (value->IsString() && !value->AsString().empty() && RefNode(child)) {
          child.Set("ref", *value);
        }
      }
    }
    if (!RefNode(child)) applyBindings(child, values);
  }
}

size_t countObjects(const json::Value& v) {
  size_t n = 0;
  if (v.IsObject()) {
    n = 1;
    for (const auto& m : v.Members()) n += countObjects(m.second);
  } else if (v.IsArray()) {
    for (const json::Value& e : v.Items()) n += countObjects(e);
  }
  return n;
}

// One instance's overrides being applied to the copy of its component.
struct OverrideWalk {
  json::Value descendants;  // the instance's "descendants", an object
  // Keys that produced the replacements around the layers being walked. A replacement that
  // holds a layer its own key matches again (a layer wrapped in a new frame, say) would
  // otherwise be replaced without end, and so would two replacements that hold each other.
  std::vector<std::string_view> producing;
  size_t copied = 0;  // objects copied from replacing overrides so far
};

// The override of a layer: the first key in the object's order that names it and did not
// produce a replacement around it. Null when there is none.
const json::Member* overrideFor(const OverrideWalk& walk, const json::Value& node) {
  for (const json::Member& m : walk.descendants.Members()) {
    if (!OverrideKeyMatches(m.first, node)) continue;
    bool producing = false;
    for (std::string_view p : walk.producing) producing = producing || p == m.first;
    if (!producing) return &m;
  }
  return nullptr;
}

base::Status applyOverrides(OverrideWalk& walk, const json::Value& node, int depth) {
  json::Value kids = NodeChildren(node);
  std::vector<json::Value>& items = kids.Items();
  for (size_t i = 0; i < items.size(); i++) {
    if (!items[i].IsObject()) continue;
    json::Value child = items[i];
    const json::Member* found = overrideFor(walk, child);
    const json::Value* override = found && found->second.IsObject() ? &found->second : nullptr;
    if (override && override->Has("type")) {
      if (depth >= kMaxReplacementDepth) return base::Fail(ErrOverridesTooDeep);
      walk.copied += countObjects(*override);
      if (walk.copied > kMaxReplacedObjects) return base::Fail(ErrOverridesTooLarge);
      json::Value copy = deepCopyNode(*override);
      if (const json::Value* id = child.Find("id")) {
        copy.Set("id", *id);
      } else {
        copy.Erase("id");
      }
      items[i] = copy;
      walk.producing.push_back(found->first);
      base::Status st = applyOverrides(walk, copy, depth + 1);
      walk.producing.pop_back();
      if (!st) return st;
      continue;
    }
    if (override) {
      for (const auto& [key, value] : override->Members()) {
        if (key == "id") continue;
        // The walk goes on into these children and may change them, so they must not be
        // the stored override's own.
        child.Set(key, key == "children" ? deepCopyValue(value) : value);
      }
    }
    TRY(applyOverrides(walk, child, depth));
  }
  return base::Ok();
}

}  // namespace

std::string ComponentID(const json::Value& node) { return node.Get("ref").AsString(); }

json::Value Descendants(const json::Value& node) { return objectMember(node, "descendants"); }

bool ComponentSet(const json::Value& node) { return node.Get("componentSet").AsBool(); }

bool OverrideKeyMatches(std::string_view key, const json::Value& node) {
  const std::string id = NodeID(node);
  if (!id.empty()) {
    if (key == id) return true;
    if (key.size() > id.size() && key.ends_with(id) && key[key.size() - id.size() - 1] == '/') {
      return true;
    }
  }
  const std::string name = NodeName(node);
  return !name.empty() && key == name;
}

json::Value PropertyDefs(const Document& doc, std::string_view componentID) {
  json::Value set = VariantSet(doc, componentID);
  if (!set.IsNull()) return objectMember(set, "properties");
  json::Value component = findComponent(doc, componentID);
  return objectMember(component, "properties");
}

base::Result<json::Value> ExpandRef(const Document& doc, const json::Value& refNode,
                                    std::string_view instancePath) {
  const std::string componentID = ComponentID(refNode);
  const json::Value component = findComponent(doc, componentID);
  if (component.IsNull()) return deepCopyNode(refNode);

  json::Value copy = deepCopyNode(component);
  // Property values first, so that overrides win over them.
  if (json::Value values = propertyValues(doc, componentID, refNode); values.Size() > 0) {
    applyBindings(copy, values);
  }
  copy.Erase("properties");
  if (json::Value descendants = Descendants(refNode); descendants.Size() > 0) {
    OverrideWalk walk{descendants, {}, 0};
    if (base::Status st = applyOverrides(walk, copy, 0); !st) {
      return base::Fail(base::Wrapf(st.error(), "expand instance {}", base::Quote(instancePath)));
    }
  }
  for (const auto& [key, value] : refNode.Members()) {
    if (!instanceOnly(key)) copy.Set(key, value);
  }
  copy.Set("id", instancePath);
  copy.Set("__instanceOf", componentID);
  return copy;
}

base::Result<Resolved> ResolvePath(const Document& doc, std::string_view path) {
  const std::vector<std::string_view> segments = base::Split(path, "/");
  const std::string_view first = segments.front();
  Found found = doc.Find(first);
  if (!found.ok) return base::Failf("node {} not found", base::Quote(first));
  if (segments.size() == 1) {
    if (RefNode(found.node))
      return Resolved{TRY(ExpandRef(doc, found.node, first)), std::string(path)};
    return Resolved{found.node, std::string(path)};
  }
  if (!RefNode(found.node)) {
    return base::Failf(
        "path {} uses '/' but {} is not a component instance; use the node's own id instead",
        base::Quote(path), base::Quote(first));
  }
  json::Value current = TRY(ExpandRef(doc, found.node, first));
  for (size_t i = 1; i < segments.size(); i++) {
    const std::string_view segment = segments[i];
    if (RefNode(current)) {
      // The segments consumed so far are the nested instance's own path.
      const std::string_view consumed = path.substr(0, segment.data() - path.data() - 1);
      current = TRY(ExpandRef(doc, current, consumed));
    }
    json::Value next;
    const json::Value kids = NodeChildren(current);
    for (const json::Value& child : kids.Items()) {
      if (child.IsObject() && (NodeID(child) == segment || NodeName(child) == segment)) {
        next = child;
        break;
      }
    }
    if (next.IsNull()) {
      return base::Failf("path {}: {} not found inside instance {}", base::Quote(path),
                         base::Quote(segment), base::Quote(first));
    }
    current = std::move(next);
  }
  return Resolved{current, std::string(path)};
}

void SetInstanceOverride(const Document& doc, json::Value refNode, std::string_view descendantPath,
                         const json::Value& override) {
  // The key: the ids along the path through the component, or the path as given.
  std::string key(descendantPath);
  if (json::Value level = findComponent(doc, ComponentID(refNode)); !level.IsNull()) {
    const std::vector<std::string_view> segments = base::Split(descendantPath, "/");
    std::vector<std::string> ids;
    for (std::string_view segment : segments) {
      json::Value next;
      const json::Value kids = NodeChildren(level);
      for (const json::Value& child : kids.Items()) {
        if (!child.IsObject()) continue;
        const std::string name = NodeName(child);
        if (NodeID(child) == segment || (!name.empty() && name == segment)) {
          next = child;
          break;
        }
      }
      if (next.IsNull()) break;
      ids.push_back(NodeID(next));
      level = std::move(next);
    }
    if (ids.size() == segments.size()) key = fmt::format("{}", fmt::join(ids, "/"));
  }

  json::Value descendants = Descendants(refNode);
  if (descendants.IsNull()) {
    descendants = json::Value::Object();
    refNode.Set("descendants", descendants);
  }
  if (override.Has("type")) {
    descendants.Set(key, override);
    return;
  }
  json::Value merged = descendants.Get(key);
  if (!merged.IsObject()) merged = json::Value::Object();
  for (const auto& [member, value] : override.Members()) {
    if (value.IsNull() && (member == "reactions" || member == "flowStart")) {
      merged.Erase(member);
    } else {
      merged.Set(member, value);
    }
  }
  if (merged.Size() > 0) {
    descendants.Set(key, merged);
    return;
  }
  descendants.Erase(key);
  if (descendants.Size() == 0) refNode.Erase("descendants");
}

}  // namespace vantle::schema
