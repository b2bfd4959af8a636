// One walk of a tree for several readers.
//
// Walks over a large tree wait for memory far more than they compute, so checks that each
// need every node are better served by one walk that hands each node to all of them while it
// is loaded than by one walk each.
#pragma once

#include <initializer_list>

#include "json/value.h"
#include "schema/document.h"

namespace vantle::schema {

// A reader of the nodes WalkTree meets. It must not change the tree.
class NodeVisitor {
 public:
  virtual ~NodeVisitor() = default;
  // Every object in the children lists below the root, in pre-order. depth is 0 for the
  // entries of the root's own list; kids is the node's "children" when that is a list, else
  // nullptr.
  virtual void Enter(const json::Value& node, const json::Value* kids, int depth) = 0;
  // The same node once everything below it has been entered.
  virtual void Leave(const json::Value& node, int depth) {
    (void)node;
    (void)depth;
  }
};

// Walks every object below the root's "children" once, giving each to the visitors in their
// order. Lists are read in place and the next nodes are loaded ahead.
void WalkTree(const Document& tree, std::initializer_list<NodeVisitor*> visitors);

// The visitor behind PageProblems.
class PageProblemVisitor : public NodeVisitor {
 public:
  // Checks the top level of tree, which the walk is then to cover.
  explicit PageProblemVisitor(const Document& tree);
  void Enter(const json::Value& node, const json::Value* kids, int depth) override;
  // What PageProblems gives, once the walk is done.
  std::vector<std::string> Take() { return std::move(problems_); }

 private:
  std::vector<std::string> problems_;
};

}  // namespace vantle::schema
