// The prototype data of a rendered screen: its clickable hotspots, its timed transition, its
// flow start and the name paths of its layers. The web client's prototype player and its link
// overlay draw and play links from these, so only links the player can follow are handed out:
// links to screens of the rendered node's own page, "back" and "close".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execute/proto/link_guard.h"
#include "json/value.h"
#include "layout/box.h"
#include "schema/document.h"
#include "schema/reactions.h"

namespace vantle::execute {

// Layer id (the instance path inside instances) -> name path below the rendered node.
using namePathMap = std::map<std::string, std::string, std::less<>>;

// A clickable area of a rendered screen, clipped by its clipping and scrolling ancestors.
struct HotspotBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct Hotspot {
  std::string id = {};
  HotspotBox box = {};
  std::vector<schema::Reaction> reactions = {};
};

// A screen's timed transition.
struct AfterDelay {
  std::string id = {};
  schema::Reaction reaction = {};
};

// The prototype data of a rendered screen, as the preview answer carries it.
struct screenPrototype {
  std::vector<Hotspot> hotspots = {};
  std::optional<struct AfterDelay> afterDelay = {};
  std::string flowStart = {};
  namePathMap names = {};
};

// The hotspots, timed transition, flow start and name paths of the rendered node (a node of
// the laid-out, expanded copy of tree, the run's working tree) and the page's boxes. The flow
// start is read only for a link target (a screen); hotspots are cut to the rendered node's
// box, to frames with "clip" and, across their non-scrolling axis, to scrolling frames.
screenPrototype prototype(const schema::Document& tree, const json::Value& node,
                          const layout::Boxes& boxes);

// The reactions of node with this trigger that the player can follow, in document order:
// "back" and "close", and "navigate" or "overlay" to a screen of table on page other than the
// node named ownID. Anything else, and a "reactions" value that does not parse, is dropped
// without a word: the link guard and the link lint report such links.
std::vector<schema::Reaction> playable(const json::Value& node, std::string_view trigger,
                                       const screenTable& table, std::string_view page,
                                       std::string_view ownID);

// box cut to clip: its x and y moved in to the clip's, its right and bottom edges pulled in to
// the clip's, a negative width or height made 0. The result keeps the moved corner even when
// nothing is left.
layout::Box intersect(const layout::Box& box, const layout::Box& clip);

// Every layer below node that has a box, keyed by its id, with its path of labels from node
// down ("/" between levels; namesake siblings numbered "label[rank]"). None when no layer has
// an entry.
std::optional<namePathMap> namePaths(const json::Value& node, const layout::Boxes& boxes);

// A layer's label before numbering: its name with each "/" written as "∕" (U+2215), else its
// type, else "".
std::string nameOrType(const json::Value& node);

}  // namespace vantle::execute
