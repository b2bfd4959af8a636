/*
 * Decides whether a node may stand where it is about to be written and words the refusal. The
 * check looks at the parent first, then at the node's own members, then recurses into the children
 * with the node as their parent, so one call covers a whole tree of nested booleans.
 */
#include "execute/boolean_check.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "schema/node.h"

namespace vantle::execute {

bool IsBooleanOperation(std::string_view op) {
  return std::ranges::find(BooleanOperations, op) != BooleanOperations.end();
}

bool IsBooleanShape(std::string_view type) {
  return std::ranges::find(booleanShapes, type) != booleanShapes.end();
}

std::string booleanProblem(const json::Value& node, const json::Value& parent) {
  const std::string type = schema::NodeType(node);
  const std::string name = base::Quote(schema::NodeName(node));
  if (schema::NodeType(parent) == "boolean" && !IsBooleanShape(type)) {
    return fmt::format(
        "a boolean combines shapes (rectangle, ellipse, polygon, path or boolean), not a {} like {}",
        type, name);
  }
  // The descent stops at other types, so a boolean inside a frame is not reached from that frame.
  if (type != "boolean") return "";
  const json::Value* op = node.Find("operation");
  if (op == nullptr || !op->IsString() || !IsBooleanOperation(op->AsString())) {
    return fmt::format("boolean {} needs an operation: union, subtract, intersect or exclude", name);
  }
  for (std::string_view size : {"width", "height"}) {
    // Presence alone is refused, even "width": null.
    if (node.Has(size)) {
      return fmt::format("boolean {} takes its size from its shapes; scale them instead of setting {}",
                         name, size);
    }
  }
  const json::Value* kids = node.Find("children");
  if (kids == nullptr) return "";
  const std::vector<json::Value> items = kids->Items();  // a copy of the handles
  for (const json::Value& kid : items) {
    // Entries that are not objects are skipped.
    if (!kid.IsObject()) continue;
    std::string problem = booleanProblem(kid, node);
    if (!problem.empty()) return problem;
  }
  return "";
}

}  // namespace vantle::execute
