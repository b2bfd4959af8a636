// Link sites and the link guard.
//
// Prototype behaviour lives in five node properties ("reactions", "flowStart", "overflow",
// "scrollPosition", "prototype") that scripts set like any other. A run snapshots them before
// its snippet and, after it, checks every one that is new or changed: a value of the wrong
// shape or in the wrong place fails the run with a message naming the layer; a valid but
// doubtful one becomes a warning. Links left alone are not judged again, except that a link to
// a screen the run removed is reported.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "json/value.h"
#include "schema/document.h"
#include "schema/tree_walk.h"

namespace vantle::execute {

// The prototype property keys, in the order sites are found and checked.
inline constexpr std::array<std::string_view, 5> siteKeys = {"reactions", "flowStart", "overflow",
                                                             "scrollPosition", "prototype"};

// A node a link may open, as the link-target table keeps it.
struct screen {
  std::string page;  // the page holding it, "document" without pages
  std::string name;  // its name, else its id
};
// Node id -> link target.
using screenTable = std::unordered_map<std::string, screen>;

// One prototype property found in the tree.
struct linkSite {
  std::string id;     // the node's id; for an override, instance id "/" override path
  std::string owner;  // how messages name it
  std::string page;
  std::string screen;  // the top-level layer it lies under; "" for a page's own "prototype"
  bool inComponent = false;
  std::string key;
  json::Value value;     // never null
  json::Value node;      // null for overrides
  json::Value parent;    // null for top-level layers, page sites and overrides
  int depth = 0;         // 0 for a top-level layer; -1 for a page's or the root's "prototype"
  json::Value instance;  // the instance holding an override
  json::Value layer;     // the layer the property acts on (expanded for instances), or null
  json::Value override;  // the override object, for overrides
  bool direct = false;   // the override path addresses a direct child of the component

  bool isOverride() const { return !instance.IsNull(); }
};

// The prototype state of a tree before a run.
struct linksBefore {
  std::set<std::string, std::less<>> sites;
  std::set<std::string, std::less<>> values;
  screenTable screens;
};

// Direct children of the pages (of the root without pages) that have the shape of a target.
screenTable screens(const schema::Document& tree);
// A frame, or an instance of a frame component; never a component itself.
bool linkTarget(const schema::Document& tree, const json::Value& node);
// Every prototype property of the tree, in tree order and key order.
std::vector<linkSite> prototypeSites(const schema::Document& tree);

// What prototypeSites gives, gathered while schema::WalkTree goes over the tree.
class siteVisitor : public schema::NodeVisitor {
 public:
  explicit siteVisitor(const schema::Document& tree);
  void Enter(const json::Value& node, const json::Value* kids, int depth) override;
  std::vector<linkSite> Take() { return std::move(out_); }

 private:
  // A node on the way down to the one being visited.
  struct level {
    const json::Value* node;
    bool inComponent;
  };
  void addPageSite(const json::Value& node, const std::string& id, const std::string& owner);
  // The sites of node, depth levels below its page (or the root without pages).
  void visit(const json::Value& node, const std::string& page, int depth);

  const schema::Document& tree_;
  const bool pages_;
  bool skip_ = false;   // the walk is below a top-level entry that is no page
  std::string page_;    // the page being walked
  std::string screen_;  // the id of the top-level layer being walked
  std::vector<level> path_;
  std::vector<linkSite> out_;
};
linksBefore snapshotLinks(const schema::Document& tree);
// The same with the tree's sites already gathered.
linksBefore snapshotLinks(const schema::Document& tree, const std::vector<linkSite>& sites);

// What the guard reads and writes of a run: its working tree, the link destinations already
// warned about (the link lint leaves them out) and its warnings.
struct guardView {
  const schema::Document& tree;
  std::set<std::string, std::less<>>& linkWarned;
  std::vector<std::string>& warnings;
};

// Checks the sites of the run's working tree that are new or changed since before. The first
// refusal is returned (the warnings gathered by this call are then dropped); otherwise the
// warnings are added to the run, each text once, and seen, when given, receives what
// snapshotLinks gives for the working tree.
base::Status linkGuard(const guardView& run, const linksBefore& before,
                       linksBefore* seen = nullptr);
// The same with the working tree's sites already gathered.
base::Status linkGuard(const guardView& run, const linksBefore& before,
                       const std::vector<linkSite>& sites, linksBefore* seen = nullptr);

// What is wrong with a link to id, for the refusal message.
std::string badDestination(const schema::Document& tree, std::string_view id);
// What "overflow" and "scrollPosition" values were accepted under: moving or resizing their
// layer counts as a change even when the value stays.
std::string scrollContext(const linkSite& site);
// Compact JSON with sorted members: equal values give equal texts.
std::string rawJSON(const json::Value& v);

}  // namespace vantle::execute
