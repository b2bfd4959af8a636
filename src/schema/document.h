// The document tree: one generic JSON object whose "children" hold the nodes.
//
// Nodes are objects with "id", "type" and optional "children"; every member an operation does
// not know stays as it is. Objects and lists are shared handles, so Find and Visit hand out the
// live nodes and a caller that changes one changes the tree. Whoever must not disturb the tree
// works on a Clone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::schema {

// The result of Find. node and parent are live handles; parent is null for the root itself.
// index counts every entry of the parent's list, objects or not, and is -1 when there is no
// list position (the root, or nothing found).
struct Found {
  json::Value node;
  json::Value parent;
  int index = -1;
  bool ok = false;
};

// The callback of Visit: the node, the object whose list holds it (the root at the top), its
// position in that list and its depth (0 at the top). An error stops the walk.
using VisitFunc =
    std::function<base::Status(json::Value node, json::Value parent, int index, int depth)>;

class Document {
 public:
  Document() = default;
  explicit Document(json::Value root) : Root(std::move(root)) {}

  // The root object; also the content of the document file. Null in a default Document, which
  // every operation reads as an empty tree.
  json::Value Root;

  // The root's live "children" list; a new empty list when it is missing or not a list.
  json::Value Children() const;

  // The node with this id, searched depth first in pre-order through children lists only (not
  // instance overrides): the first match wins. "document" is the root itself. Instance paths
  // ("a/b") never match here.
  Found Find(std::string_view id) const;

  // Calls fn for every object in the children lists, in pre-order. After fn returns, the
  // node's "children" member is read afresh, so a callback that replaces a node's children is
  // followed into the new list; each level walks the entries it held when the walk entered it.
  // Returns the first error of fn.
  base::Status Visit(const VisitFunc& fn) const;

  // A new Document whose root is CopyMap of this root: new objects and lists all the way
  // down, holding JSON kinds only. Fails only on a value that cannot round-trip through JSON.
  base::Result<Document> Clone() const;

  // Everything wrong with the tree, in walk order: nodes without id, duplicate ids, unknown
  // types, text without a fill, then PageProblems. Empty for a sound tree.
  std::vector<std::string> Validate() const;

  // What is wrong with the placement of pages: a top level that mixes pages with anything
  // else, then every page nested below the top level, in walk order.
  std::vector<std::string> PageProblems() const;

  // Pages and the canvas (pages.cpp). A document without pages is one implicit page whose id
  // is "document"; see pages.h.
  std::vector<json::Value> Pages() const;
  std::string ActivePage(std::string_view want) const;
  json::Value Canvas(std::string_view page) const;
  json::Value CanvasLayers() const;
  std::string PageOf(std::string_view id) const;
  std::string PageBackground(std::string_view id) const;
  json::Value PagePrototype(std::string_view id) const;
  json::Value WrapIntoPage(std::string_view name);
};

// A new document: "format" "vantle", "version" "1.1", a fresh "fileToken", empty "variables",
// "themes" and "children", and no "textStyles".
Document NewDocument();

// True when the node's own id ("" when it has none) is id, or any object below it in its
// children lists has it.
bool Contains(const json::Value& node, std::string_view id);

}  // namespace vantle::schema
