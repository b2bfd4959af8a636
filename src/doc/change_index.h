// Change tracking: an index of a tree that records, for every node with an id, a signature of
// its own members (children left out), its place and the top-level node it belongs to, and the
// instance and prototype-link relations between top-level nodes. Comparing the index before a
// change with the index after it tells which nodes were added, updated or removed, and which
// top-level nodes must be drawn again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/value.h"
#include "schema/document.h"

namespace vantle::doc {

// One entry of a "changed" event's "changes": a node added, updated or removed.
struct Change {
  std::string ID;
  std::string Kind;  // "added", "updated" or "removed"

  json::Value ToJSON() const;  // {"id", "kind"}
  friend bool operator==(const Change&, const Change&) = default;
};

// The most changes one event carries.
inline constexpr size_t MaxChanges = 2000;

// One node's entry in an index.
struct nodeInfo {
  uint64_t sig = 0;    // the node's own members, children left out
  std::string parent;  // the parent's id; "" at the root or under a node without id
  int index = 0;       // position in the parent's children list, every entry counted
  std::string top;     // the top-level node holding it (itself when top-level); "" for pages
  std::string target;  // a "ref" node's component id
  std::string kind;    // the "type"
  bool reusable = false;

  friend bool operator==(const nodeInfo&, const nodeInfo&) = default;
};

// The nodes of one stretch of a tree as walked (internal to the index).
struct walkedNodes;
class UntouchedPieces;

// An instance and the component it shows.
struct refUse {
  std::string id;
  std::string target;

  friend bool operator==(const refUse&, const refUse&) = default;
};

// An index's entries by id; where several nodes hold one id, the latest in document order.
// The ids and entries it points at belong to the index holding it.
class nodeTable {
 public:
  const nodeInfo* find(std::string_view id) const { return find(id, hashID(id)); }
  const nodeInfo* find(std::string_view id, uint64_t hash) const;
  // Throws std::out_of_range when no node holds id.
  const nodeInfo& at(std::string_view id) const;
  size_t size() const { return count_; }

  static uint64_t hashID(std::string_view id);
  // Makes room for n ids and forgets every entry.
  void reset(size_t n);
  // Gives id the entry info; false when it replaced an earlier node's.
  bool put(const std::string& id, uint64_t hash, const nodeInfo* info);

 private:
  struct slot {
    uint64_t hash = 0;
    const std::string* id = nullptr;  // null while free
    const nodeInfo* info = nullptr;
  };
  std::vector<slot> slots_;  // a power of two of them, at most half in use
  size_t count_ = 0;
};

// The index of one tree.
struct docIndex {
  json::Value root;      // the root object that was indexed, compared by identity
  uint64_t rootSig = 0;  // the root's own members (all but "children")
  nodeTable nodes;
  std::vector<std::string> canvas;  // top-level nodes in document order
  std::unordered_map<std::string, std::vector<std::string>> pages;  // page id → its top-level nodes
  std::vector<refUse> refs;
  std::unordered_map<std::string, std::vector<std::string>> links;  // destination → linking nodes

  // The walk in stretches of document order: each layer of a page (a child of a page, with
  // everything under it) on its own, and the nodes between them. A later tree that holds a
  // layer untouched shares its walk, and comparing two indexes passes over the layers whose
  // walk they share.
  struct stretch {
    std::shared_ptr<const walkedNodes> walk;
    json::Value layer;  // the layer's node in the tree indexed, or null between layers
    const std::string* page = nullptr;  // the id of the page holding the layer
    int place = 0;                      // the layer's position in the page's children
    nodeInfo head;  // the layer's own entry here, where it differs from the walk's
  };
  std::vector<stretch> stretches;
  std::unordered_map<const void*, size_t> layerAt;  // a layer's node (identity) → its stretch
  // Entries worked out for this tree alone, when ids repeat (the walks' assume they do not).
  std::vector<nodeInfo> own;
  bool repeats = false;  // some id is held by more than one node

  // Every node's id in document order, parents before children, repeated ids each time.
  std::vector<std::string> ids() const;
};

// The signature of a node's own members (all but "children"): a 64-bit hash of its content,
// member names in byte order, so equal values give equal sums whatever the kind of object holds
// them. Signatures are only compared within one process; their values are not stable.
uint64_t ownSig(const json::Value& node);

// Whether two values are the very same object (identity, not content).
bool sameMap(const json::Value& a, const json::Value& b);

// The index of tree. With earlier (the index of the tree a working copy was made from) and
// untouched (that copy's pieces left as they were copied), the layers untouched traces to a
// layer of earlier's tree take earlier's walk instead of being walked again.
std::shared_ptr<const docIndex> indexDoc(const schema::Document& tree,
                                         const docIndex* earlier = nullptr,
                                         const UntouchedPieces* untouched = nullptr);

// Additions and updates in after's order, then removals in before's; at most MaxChanges, so
// with many changes the removals go first.
std::vector<Change> diffIndex(const docIndex& before, const docIndex& after);

// The changes under the first touched id first, then under the second and so on, then the
// other additions and updates, then the removals; stable within each group.
std::vector<Change> orderChanges(std::vector<Change> changes, const std::vector<std::string>& touched,
                                 const docIndex& work);

// The top-level nodes to draw again, or all of them (all true, frames empty).
struct Frames {
  std::vector<std::string> frames;
  bool all = false;
};
Frames changedFrames(const docIndex& before, const docIndex& after);

}  // namespace vantle::doc
