#include "schema/tree_walk.h"

#include <span>

namespace vantle::schema {
namespace {

void walkList(const json::Value& list, int depth, std::span<NodeVisitor* const> visitors) {
  const std::vector<json::Value>& items = list.Items();
  // Every node's block, then every node's members, then one node ahead the blocks its members
  // point at (its id and type texts, its children list): the loads of a list overlap instead
  // of following one another.
  list.PrefetchChildren();
  for (const json::Value& item : items) item.PrefetchEntries();
  if (!items.empty()) items[0].PrefetchChildren();
  for (size_t i = 0; i < items.size(); ++i) {
    if (i + 1 < items.size()) items[i + 1].PrefetchChildren();
    const json::Value& node = items[i];
    if (!node.IsObject()) continue;
    const json::Value* kids = node.Find("children");
    if (kids != nullptr && !kids->IsArray()) kids = nullptr;
    for (NodeVisitor* v : visitors) v->Enter(node, kids, depth);
    if (kids != nullptr) walkList(*kids, depth + 1, visitors);
    for (NodeVisitor* v : visitors) v->Leave(node, depth);
  }
}

}  // namespace

void WalkTree(const Document& tree, std::initializer_list<NodeVisitor*> visitors) {
  const json::Value* top = tree.Root.Find("children");
  if (top == nullptr || !top->IsArray()) return;
  walkList(*top, 0, std::span<NodeVisitor* const>(visitors.begin(), visitors.size()));
}

}  // namespace vantle::schema
