// The problems a tree can have that the rest of the system reports but tolerates.
#include <unordered_set>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "schema/document.h"
#include "schema/node.h"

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

namespace {

// Reports every page in list and below it: list is a child list below the top level. Walks
// the lists in place (nothing here changes them), each node before its children.
void nestedPages(const json::Value& list, std::vector<std::string>& problems) {
  for (const json::Value& node : list.Items()) {
    if (!node.IsObject()) continue;
    if (IsPage(node)) {
      problems.push_back(fmt::format(
          "page {} is inside another layer; pages only sit right under the document",
          base::Quote(NodeID(node))));
    }
    const json::Value* kids = node.Find("children");
    if (kids != nullptr && kids->IsArray()) nestedPages(*kids, problems);
  }
}

}  // namespace

std::vector<std::string> Document::PageProblems() const {
  std::vector<std::string> problems;
  const json::Value* topList = Root.Find("children");
  if (topList == nullptr || !topList->IsArray()) return problems;
  const std::vector<json::Value>& top = topList->Items();
  size_t pages = 0;
  for (const json::Value& entry : top) {
    if (entry.IsObject() && IsPage(entry)) pages++;
  }
  if (pages > 0 && pages != top.size()) {
    problems.push_back("the document has pages, so every top-level layer must be a page");
  }
  for (const json::Value& entry : top) {
    if (!entry.IsObject()) continue;
    const json::Value* kids = entry.Find("children");
    if (kids != nullptr && kids->IsArray()) nestedPages(*kids, problems);
  }
  return problems;
}

}  // namespace vantle::schema
