// The design checks of prototype links: links that lead to no screen or to a screen of
// another page, and after-delay transitions that chase each other for ever.
//
// Unlike the link guard, which refuses new broken links, these checks also see links that a
// run carried along unchanged (copied, moved, or left pointing at a screen another edit
// removed). They never fail a run: what they find becomes design warnings.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "execute/lint/design_lint.h"
#include "execute/proto/link_guard.h"
#include "json/value.h"
#include "schema/document.h"

namespace vantle::execute {

// The expanded top-level layers of a tree by id, as the lint reads them: made from the
// expansion of the whole tree, or from that of a few layers with any other top-level layer
// expanded the first time it is asked for (with the entry the whole expansion gives it).
class expandedLayers {
 public:
  // expanded: layout::Expand of the whole tree. A later entry with an id wins.
  explicit expandedLayers(const json::Value& expanded);
  // expanded: layout::ExpandLayers of some top-level layers of tree, which must outlive this.
  expandedLayers(const json::Value& expanded, const schema::Document& tree);

  // The expanded layer with id; nullptr for a hidden layer and for an id no top-level layer
  // has.
  const json::Value* find(std::string_view id);

 private:
  std::unordered_map<std::string, json::Value> byID_;
  const schema::Document* tree_ = nullptr;  // set while layers may still be expanded on demand
  std::unordered_map<std::string, bool> asked_;  // ids expanded on demand: whether found
  std::unordered_map<std::string, std::vector<json::Value>> tops_;  // the tree's, once needed
};

// The broken links of one lint screen (its expanded copy): at most two findings of kind
// lintBrokenLink, first for links to screens that do not exist (any id that is no link target
// of table), then for links to screens of another page. Destinations in linkWarned, which
// the link guard already warned about in this run, are left out. Reads tree, the run's working
// tree, for the screen's page.
std::vector<lintFinding> brokenLinks(const schema::Document& tree,
                                     const std::set<std::string, std::less<>>& linkWarned,
                                     const json::Value& screen, const screenTable& table);

// The after-delay loops that pass through one of the lint screens (working-tree nodes, in lint
// order): one finding of kind lintLoop per loop, named from the first lint screen on it, in
// the order of those screens. A screen's successor is the destination of the first after-delay
// reaction of its expanded layer that the player can follow (playable); a screen without an
// expanded layer or such a reaction ends the chain.
std::vector<lintFinding> afterDelayLoops(const std::vector<json::Value>& screens,
                                         expandedLayers& tops, const screenTable& table);

}  // namespace vantle::execute
