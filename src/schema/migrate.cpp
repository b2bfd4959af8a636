/*
 * Upgrades a tree in place: MigrateLayouts checks the root's markers, sends the object children
 * through the recursive fixNode, then stamps the new version. Both take json::Value by value, yet
 * their Set calls reach the caller's tree.
 */
#include "schema/migrate.h"

#include "schema/node.h"

namespace vantle::schema {

namespace {

bool isString(const json::Value& v, std::string_view want) {
  return v.IsString() && v.AsString() == want;
}

void fixNode(json::Value node) {
  // A "layout" of "" is not null, so it stays as it is.
  if (NodeType(node) == "frame" && node.Get("layout").IsNull()) node.Set("layout", "none");
  const json::Value kids = node.Get("children");
  for (const json::Value& kid : kids.Items()) {
    if (kid.IsObject()) fixNode(kid);
  }
  const json::Value descendants = node.Get("descendants");
  for (const json::Member& m : descendants.Members()) {
    if (m.second.IsObject()) fixNode(m.second);
  }
}

}  // namespace

bool MigrateLayouts(json::Value root) {
  if (!isString(root.Get("format"), "vantle") || !isString(root.Get("version"), "1.0")) {
    return false;
  }
  // The root itself never goes through fixNode.
  const json::Value kids = root.Get("children");
  for (const json::Value& kid : kids.Items()) {
    if (kid.IsObject()) fixNode(kid);
  }
  root.Set("version", "1.1");
  return true;
}

}  // namespace vantle::schema
