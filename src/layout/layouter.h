// One layout pass over a Tree (internal to the layout component): the measurer, the boxes
// placed so far, and the content sizes measured so far.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "layout/box.h"
#include "layout/measure.h"
#include "layout/tree.h"

namespace vantle::layout::pass {

class Layouter {
 public:
  Layouter(Tree& tree, const Measurer& m) : tree_(tree), m_(m), memo_(tree.nodes.size()) {
    boxes.reserve(tree.nodes.size());
  }

  // Records the node's box and places its children inside it. Every node is placed once: its
  // key moves into the boxes.
  void place(uint32_t i, const Box& b);

  // The node's own size: its fixed sizes, and its content size (measured at its fixed width,
  // or unwrapped) where it has none. Outside a flex parent "fill" behaves as hug.
  Extent outerSize(uint32_t i);

  // The size of what the node holds, laid out at the given width (<= 0: unconstrained).
  Extent measureContent(uint32_t i, double width);

  Boxes boxes;

 private:
  void flexChildren(const Node& n, const Box& b);
  Extent hugFlexSize(const Node& n, double width);
  Extent hugAbsoluteSize(const Node& n);
  // A child filling a width: that width, and its fixed height or its content height there.
  Extent sizeAtWidth(uint32_t i, double width);

  const Node& node(uint32_t i) const { return tree_.nodes[i]; }
  uint32_t kid(const Node& n, uint32_t k) const { return tree_.kids[n.firstKid + k]; }

  // Content sizes are pure functions of the node and the width within a pass, and a nested
  // hug frame is measured again at every level above it, at a few widths; remembering the
  // last few keeps a pass about linear.
  struct Memo {
    std::array<uint64_t, 4> widths{};  // the bits of the widths
    std::array<Extent, 4> sizes{};
    uint8_t count = 0;
    uint8_t next = 0;
  };

  Tree& tree_;
  const Measurer& m_;
  std::vector<Memo> memo_;
};

}  // namespace vantle::layout::pass
