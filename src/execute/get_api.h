// Reading the document from a snippet: the Get global.
//
// Get has two modes. A view is a deep copy of one node whose children are copied down to a
// chosen depth and elided below it (the text "..."), optionally with variables resolved,
// instances expanded and script nodes evaluated; it is plain node data that can be passed back
// to the editing functions. A walk calls a visitor for every node of a subtree, depth first,
// with a view of the node and a context carrying its layout box and how its parent clips it,
// and collects what the visitor returns. Get never changes the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"
#include "layout/box.h"
#include "schema/variables.h"

namespace vantle::execute {

// The options object of one Get call.
struct getOptions {
  int64_t depth = 0;              // "depth": levels of children in a view (truncated number)
  bool resolveVariables = false;  // "resolveVariables"
  bool resolveInstances = false;  // "resolveInstances"; always on in a walk
  bool resolveScripts = false;    // "resolveScripts"
  json::Value theme;              // "theme": theme axis -> chosen value, or null
};

// Reads the options object; unknown members and values of the wrong kind are ignored.
getOptions parseGetOptions(const json::Value& raw);

// How a child's box reaches past its parent's non-scrolling sides: "partially clipped: 40 past
// the top of \"Card\"" or "fully clipped: ..."; "" when it stays inside (overflow below 0.5).
std::string clipping(const layout::Box& parent, const layout::Box& child,
                     std::string_view parentName, bool scrollX, bool scrollY);

// The children stubs {"id", "type", "name"} of node's stored children; inside an instance the
// ids are path, "/" and the child's id.
json::Value childStubs(const json::Value& node, std::string_view path, bool inInstance);

// The state of one Get call.
class treeReader {
 public:
  treeReader(runtimeState& st, getOptions opts);

  // The view of node: a deep copy with children down to depth and "..." below it.
  base::Result<json::Value> materialize(const json::Value& node, std::string_view instancePath,
                                        int64_t depth);
  // The children of the expanded instance (empty when it has none).
  base::Result<json::Value> expandInstanceChildren(const json::Value& refNode,
                                                   std::string_view instancePath);
  // The children to use under parent: the nodes a script node generates when scripts are
  // resolved and it evaluates, else kids. A failed evaluation becomes a warning.
  json::Value materializeScripts(const json::Value& parent, const json::Value& kids);

  runtimeState& state;
  getOptions opts;
  schema::ThemeSelection theme;
  layout::Boxes boxes;  // computed for walks only: a view needs no boxes

 private:
  void resolveVariables(json::Value& v) const;
};

// The reading functions of the design API (Get), in table order.
std::vector<apiFunction> readingAPI();

}  // namespace vantle::execute
