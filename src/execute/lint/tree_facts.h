// What the checks after a run read of the working tree, gathered in one walk of it.
//
// The page guard, the link guard, the overlap warnings and the group refit each need every node
// of the tree. The tree is large and the walks wait on memory, so one walk feeds them all while
// each node is loaded.
#pragma once

#include <string>
#include <vector>

#include "execute/lint/overlap.h"
#include "execute/proto/link_guard.h"
#include "execute/shapes/group_refit.h"
#include "schema/document.h"

namespace vantle::execute {

struct treeFacts {
  std::vector<std::string> pageProblems;  // schema::Document::PageProblems
  std::vector<linkSite> sites;            // prototypeSites
  canvasLayers layers;                    // touchedLayers
  std::vector<touchedGroup> groups;       // groupsTouched
};

treeFacts gatherTreeFacts(const schema::Document& tree, const std::vector<std::string>& touched);

}  // namespace vantle::execute
