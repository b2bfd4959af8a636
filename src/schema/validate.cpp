// The problems a tree can have that the rest of the system reports but tolerates.
#include <unordered_set>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "schema/document.h"
#include "schema/node.h"
#include "schema/tree_walk.h"

namespace vantle::schema {

std::vector<std::string> Document::Validate() const {
  std::vector<std::string> problems;
  std::unordered_set<std::string> seen;
  (void)Visit([&](json::Value node, json::Value, int, int depth) -> base::Status {
    const std::string id = NodeID(node);
    const std::string type = NodeType(node);
    if (id.empty()) {
      problems.push_back(fmt::format("node {} at depth {} has no id", base::Quote(type), depth));
    } else if (seen.contains(id)) {
      problems.push_back(fmt::format("duplicate id {}", base::Quote(id)));
    }
    seen.insert(id);
    if (!IsNodeType(type)) {
      problems.push_back(
          fmt::format("node {} has unknown type {}", base::Quote(id), base::Quote(type)));
    }
    // A null "fill" is still a fill the author chose; only a missing one is reported.
    if (type == "text" && !node.Has("fill")) {
      problems.push_back(fmt::format("text node {} has no fill (text is invisible without one)",
                                     base::Quote(id)));
    }
    return base::Ok();
  });
  for (std::string& p : PageProblems()) problems.push_back(std::move(p));
  return problems;
}

PageProblemVisitor::PageProblemVisitor(const Document& tree) {
  const json::Value* topList = tree.Root.Find("children");
  if (topList == nullptr || !topList->IsArray()) return;
  const std::vector<json::Value>& top = topList->Items();
  size_t pages = 0;
  for (const json::Value& entry : top) {
    if (entry.IsObject() && IsPage(entry)) pages++;
  }
  if (pages > 0 && pages != top.size()) {
    problems_.push_back("the document has pages, so every top-level layer must be a page");
  }
}

// Every page below the top level is out of place.
void PageProblemVisitor::Enter(const json::Value& node, const json::Value*, int depth) {
  if (depth > 0 && IsPage(node)) {
    problems_.push_back(fmt::format(
        "page {} is inside another layer; pages only sit right under the document",
        base::Quote(NodeID(node))));
  }
}

std::vector<std::string> Document::PageProblems() const {
  PageProblemVisitor pages(*this);
  WalkTree(*this, {&pages});
  return pages.Take();
}

}  // namespace vantle::schema
