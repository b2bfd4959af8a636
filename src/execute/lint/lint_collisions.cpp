// Text collisions: blocks placed by x and y whose texts lie over each other, a layout that
// breaks as soon as a line wraps. Overlapping layers alone are fine; only text over text is
// reported.
#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/lint/design_lint.h"
#include "execute/paint/node_facts.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

bool collidesAbsolute(const json::Value& node) {
  const json::Value* pos = node.Find("layoutPosition");
  return pos != nullptr && pos->IsString() && pos->AsString() == "absolute";
}

}  // namespace

std::vector<layout::Box> screenLint::texts(const json::Value& n) const {
  if (schema::NodeType(n) == "text") return {boxOf(n)};
  std::vector<layout::Box> out;
  for (const json::Value& k : drawn(n)) {
    for (const layout::Box& b : texts(k)) out.push_back(b);
  }
  return out;
}

bool screenLint::textsMeet(const json::Value& a, const json::Value& b) const {
  const std::vector<layout::Box> as = texts(a);
  if (as.empty()) return false;
  const std::vector<layout::Box> bs = texts(b);
  for (const layout::Box& x : as) {
    for (const layout::Box& y : bs) {
      if (overlaps(x, y)) return true;
    }
  }
  return false;
}

std::vector<lintFinding> screenLint::collisions() const {
  std::vector<std::string> pairs;
  auto check = [&](const json::Value& n) {
    const std::vector<json::Value> kids = drawn(n);
    const bool flex = isFlexNode(n);
    for (size_t i = 0; i < kids.size(); i++) {
      for (size_t j = i + 1; j < kids.size(); j++) {
        const json::Value& a = kids[i];
        const json::Value& b = kids[j];
        // Flowed children are placed by the frame and cannot lie over each other.
        if (flex && !collidesAbsolute(a) && !collidesAbsolute(b)) continue;
        if (overlaps(boxOf(a), boxOf(b)) && textsMeet(a, b)) {
          pairs.push_back(fmt::format("{} runs into {}", base::Quote(layerLabel(a)),
                                      base::Quote(layerLabel(b))));
        }
      }
    }
  };
  check(screen);
  walk([&](const json::Value& child, const json::Value&) { check(child); });
  if (pairs.empty()) return {};
  return {lintFinding{
      lintCollision,
      fmt::format("in {}, {}: text placed by x/y lies over other text; put the blocks in one "
                  "vertical or horizontal frame with a gap so a line that wraps pushes the next "
                  "block along",
                  base::Quote(name()), listOf(pairs, "; "))}};
}

}  // namespace vantle::execute
