#include "schema/variants.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "schema/node.h"

namespace vantle::schema {

namespace {

// Fills chain with the layers from the variant's child down to the first layer, in depth-first
// pre-order below the variant, that the key names; false when the key names none.
bool chainTo(const json::Value& node, std::string_view key, std::vector<json::Value>& chain) {
  const json::Value kids = NodeChildren(node);
  for (const json::Value& child : kids.Items()) {
    if (!child.IsObject()) continue;
    chain.push_back(child);
    if (OverrideKeyMatches(key, child) || chainTo(child, key, chain)) return true;
    chain.pop_back();
  }
  return false;
}

// The key that names, in the target variant, the layers reached by following the chain's
// names level by level; none when a layer has no name or the target has no layer of it.
std::optional<std::string> followByName(const json::Value& target,
                                        const std::vector<json::Value>& chain) {
  std::vector<std::string> ids;
  json::Value level = target;
  for (const json::Value& link : chain) {
    const std::string name = NodeName(link);
    if (name.empty()) return std::nullopt;
    json::Value next;
    const json::Value kids = NodeChildren(level);
    for (const json::Value& child : kids.Items()) {
      if (child.IsObject() && NodeName(child) == name) {
        next = child;
        break;
      }
    }
    if (next.IsNull()) return std::nullopt;
    ids.push_back(NodeID(next));
    level = std::move(next);
  }
  return fmt::format("{}", fmt::join(ids, "/"));
}

}  // namespace

json::Value VariantSet(const Document& doc, std::string_view componentID) {
  if (componentID.empty() || componentID == "document") return json::Value();
  Found found = doc.Find(componentID);
  if (found.ok && ComponentSet(found.parent)) return found.parent;
  return json::Value();
}

base::Status SwapVariant(const Document& doc, json::Value ref, std::string_view target) {
  const std::string current = ComponentID(ref);
  if (target == current) return base::Ok();
  const json::Value currentSet = VariantSet(doc, current);
  const json::Value targetSet = VariantSet(doc, target);
  // Sets are the same when their ids are; two sets without ids only when they are one node.
  const bool sameSet = !currentSet.IsNull() && !targetSet.IsNull() &&
                       (currentSet.SameAs(targetSet) ||
                        (!NodeID(currentSet).empty() && NodeID(currentSet) == NodeID(targetSet)));
  if (!sameSet)
    return base::Fail("ref can only change to another variant of the same component set");

  const json::Value from = doc.Find(current).node;
  const json::Value to = doc.Find(target).node;
  json::Value kept = json::Value::Object();
  const json::Value descendants = Descendants(ref);
  for (const auto& [key, override] : descendants.Members()) {
    std::vector<json::Value> chain;
    if (!chainTo(from, key, chain)) continue;
    if (std::optional<std::string> moved = followByName(to, chain)) kept.Set(*moved, override);
  }
  if (kept.Size() > 0) {
    ref.Set("descendants", kept);
  } else {
    ref.Erase("descendants");
  }
  ref.Set("ref", std::string(target));
  return base::Ok();
}

}  // namespace vantle::schema
