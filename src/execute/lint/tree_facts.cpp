/*
 * Registers one visitor per check with a single tree walk and collects their findings into one
 * struct.
 */
#include "execute/lint/tree_facts.h"

#include "schema/tree_walk.h"

namespace vantle::execute {

treeFacts gatherTreeFacts(const schema::Document& tree, const std::vector<std::string>& touched) {
  schema::PageProblemVisitor pages(tree);
  siteVisitor sites(tree);
  layerVisitor layers(tree, touched);
  groupVisitor groups(touched);
  schema::WalkTree(tree, {&pages, &sites, &layers, &groups});
  // Take comes after WalkTree, since the visitors gather their results while it runs.
  return treeFacts{.pageProblems = pages.Take(),
                   .sites = sites.Take(),
                   .layers = layers.Take(),
                   .groups = groups.Take()};
}

}  // namespace vantle::execute
