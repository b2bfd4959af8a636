// Expansion rules shared by Expand and the layout pass (internal to the layout component).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/value.h"
#include "layout/box.h"
#include "schema/document.h"

namespace vantle::layout::detail {

// "enabled" or "visible" the boolean false: the node and its subtree are not shown.
bool Hidden(const json::Value& node);

// A new object holding the node's members; the values are shared with the node.
json::Value ShallowCopy(const json::Value& node);

// The key of a node in the expanded canvas: its id, under a non-empty prefix prefix/id.
std::string Key(const std::string& prefix, const json::Value& node);

// Expands the instances of one document.
//
// schema::ExpandRef looks its component up with Document::Find, a walk of the whole tree, up
// to three times per instance, which makes a canvas with many instances quadratic. Here the
// tree is walked once and every node recorded in Find's order (each id with its node and
// parent); each component is then expanded against a small document holding only the
// component, or the component set around it: the same node, found at the same place under the
// same parent, without the walk.
class Instances {
 public:
  explicit Instances(const schema::Document& doc) : doc_(doc) {}

  // What the instance shows, with "id" key (schema::ExpandRef). When its overrides cannot be
  // expanded, a warning is logged and the instance shows as an empty shell: a shallow copy of
  // it with "id" key and no children.
  json::Value Expand(const json::Value& ref, const std::string& key);

  // For a caller that walks the whole tree anyway, in Find's order (pre-order through the
  // root's children lists, pages included): it records each node it meets (Record) and each
  // list it skips (Index), then calls Indexed before the first Expand. Without that, the first
  // Expand walks the tree itself. The document must not change until the last Expand.
  void Record(std::string_view id, const json::Value* node, const json::Value* parent) {
    records_.push_back({id, node, parent});
  }
  void Index(const json::Value& list, const json::Value* parent);
  void Indexed() { indexed_ = true; }

 private:
  struct Seen {
    std::string_view id;
    const json::Value* node;
    const json::Value* parent;
  };
  const Seen* Find(std::string_view id);
  const schema::Document& Lookup(const std::string& componentID);

  const schema::Document& doc_;
  bool indexed_ = false;
  // Every node with a string id, in Find's order. A few components are found by scanning it;
  // past that an index pays off. The document does not change while it is expanded, so its
  // nodes are held by address.
  std::vector<Seen> records_;
  size_t scans_ = 0;
  std::unordered_map<std::string_view, const Seen*, IDHash, std::equal_to<>> index_;
  std::unordered_map<std::string, schema::Document, IDHash, std::equal_to<>> lookups_;
};

}  // namespace vantle::layout::detail
