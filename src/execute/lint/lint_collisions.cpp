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

namespace {

bool textBoxesMeet(const std::vector<layout::Box>& as, const std::vector<layout::Box>& bs) {
  for (const layout::Box& x : as) {
    for (const layout::Box& y : bs) {
      if (overlaps(x, y)) return true;
    }
  }
  return false;
}

}  // namespace

bool screenLint::textsMeet(const json::Value& a, const json::Value& b) const {
  const std::vector<layout::Box> as = texts(a);
  if (as.empty()) return false;
  return textBoxesMeet(as, texts(b));
}

std::vector<std::string> screenLint::collidingPairs() const {
  std::vector<std::string> pairs;
  auto check = [&](const json::Value& n) {
    const std::vector<json::Value> kids = drawn(n);
    if (kids.size() < 2) return;
    const bool flex = isFlexNode(n);
    // Only children that hold text can run into each other. Those are filed by their boxes
    // once, so that each meets only the children whose boxes overlap its own rather than
    // every other child.
    std::vector<std::vector<layout::Box>> inside(kids.size());
    std::vector<size_t> texty;
    std::vector<layout::Box> boxes;
    for (size_t i = 0; i < kids.size(); i++) {
      inside[i] = texts(kids[i]);
      if (inside[i].empty()) continue;
      texty.push_back(i);
      boxes.push_back(boxOf(kids[i]));
    }
    if (texty.size() < 2) return;
    const boxIndex index(boxes);
    for (size_t k = 0; k < texty.size(); k++) {
      const json::Value& a = kids[texty[k]];
      for (size_t m : index.overlapping(boxes[k])) {
        if (m <= k) continue;
        const json::Value& b = kids[texty[m]];
        // Flowed children are placed by the frame and cannot lie over each other.
        if (flex && !collidesAbsolute(a) && !collidesAbsolute(b)) continue;
        if (textBoxesMeet(inside[texty[k]], inside[texty[m]])) {
          pairs.push_back(fmt::format("{} runs into {}", base::Quote(layerLabel(a)),
                                      base::Quote(layerLabel(b))));
        }
      }
    }
  };
  check(screen);
  walk([&](const json::Value& child, const json::Value&) { check(child); });
  return pairs;
}

std::vector<lintFinding> screenLint::collisions() const {
  const std::vector<std::string> pairs = collidingPairs();
  if (pairs.empty()) return {};
  return {lintFinding{
      lintCollision,
      fmt::format("in {}, {}: text placed by x/y lies over other text; put the blocks in one "
                  "vertical or horizontal frame with a gap so a line that wraps pushes the next "
                  "block along",
                  base::Quote(name()), listOf(pairs, "; "))}};
}

}  // namespace vantle::execute
