// Sizes: what a node measures on its own, and how much room a container's children need.
#include <algorithm>
#include <bit>
#include <vector>

#include "layout/layout.h"
#include "layout/layouter.h"

namespace vantle::layout {

namespace pass {

Extent Layouter::outerSize(uint32_t i) {
  const Node& n = node(i);
  if (n.width.fixed() && n.height.fixed()) return {n.width.size, n.height.size};
  const Extent content = measureContent(i, n.width.size);
  return {n.width.fixed() ? n.width.size : content.W, n.height.fixed() ? n.height.size : content.H};
}

Extent Layouter::measureContent(uint32_t i, double width) {
  const Node& n = node(i);
  switch (n.kind) {
    case Kind::Icon:
      return n.size > 0 ? Extent{n.size, n.size} : Extent{24, 24};
    case Kind::Shape:
      return {n.width.size, n.height.size};
    case Kind::Browser:
      return {n.width.size > 0 ? n.width.size : 800, n.height.size > 0 ? n.height.size : 600};
    case Kind::Text:
      break;
    case Kind::Other:
      if (!n.flex && n.kidCount == 0) return {n.width.size, n.height.size};
      break;
  }

  Memo& memo = memo_[i];
  const uint64_t bits = std::bit_cast<uint64_t>(width);
  for (uint8_t k = 0; k < memo.count; k++) {
    if (memo.widths[k] == bits) return memo.sizes[k];
  }
  Extent e;
  if (n.kind == Kind::Text) {
    e = m_.MeasureText(tree_.styles[n.style], width);
  } else if (n.flex) {
    e = hugFlexSize(n, width);
  } else {
    e = hugAbsoluteSize(n);
  }
  // The children measured above never reach this node's own slot, and memo_ keeps its size
  // through a pass, so the reference still holds.
  memo.widths[memo.next] = bits;
  memo.sizes[memo.next] = e;
  memo.next = static_cast<uint8_t>((memo.next + 1) % memo.widths.size());
  if (memo.count < memo.widths.size()) memo.count++;
  return e;
}

Extent Layouter::sizeAtWidth(uint32_t i, double width) {
  const Node& n = node(i);
  return {width, n.height.fixed() ? n.height.size : measureContent(i, width).H};
}

Extent Layouter::hugFlexSize(const Node& n, double width) {
  const Sides& pad = n.pad;
  const double inner = width > 0 ? std::max(width - pad.Left - pad.Right, 0.0) : 0;

  // In-flow children with their own sizes; absolutely positioned ones take no room.
  size_t count = 0;
  size_t fillCount = 0;
  double fixedMain = 0;
  for (uint32_t k = 0; k < n.kidCount; k++) {
    const Node& c = node(kid(n, k));
    if (c.absolute) continue;
    count++;
    if (c.width.fill) {
      fillCount++;
    } else {
      fixedMain += outerSize(kid(n, k)).W;
    }
  }
  const double gaps = static_cast<double>(std::max<size_t>(count, 1) - 1) * n.gap;

  // The width a child that fills the width would get.
  double fillWidth = 0;
  if (n.vertical) {
    fillWidth = inner;
  } else if (fillCount > 0) {
    fillWidth = std::max((inner - fixedMain - gaps) / static_cast<double>(fillCount), 0.0);
  }

  double main = 0;
  double cross = 0;
  for (uint32_t k = 0; k < n.kidCount; k++) {
    const uint32_t ci = kid(n, k);
    const Node& c = node(ci);
    if (c.absolute) continue;
    const Extent size = c.width.fill && fillWidth > 0 ? sizeAtWidth(ci, fillWidth) : outerSize(ci);
    if (n.vertical) {
      if (!c.height.fill) main += size.H;
      cross = std::max(cross, size.W);
    } else {
      if (!c.width.fill) main += size.W;
      cross = std::max(cross, size.H);
    }
  }
  if (n.vertical) return {pad.Left + cross + pad.Right, pad.Top + gaps + main + pad.Bottom};
  return {pad.Left + gaps + main + pad.Right, pad.Top + cross + pad.Bottom};
}

Extent Layouter::hugAbsoluteSize(const Node& n) {
  // The children's own sizes, the sizes they are placed with: a container without a size of its
  // own takes in the whole box of every child, so a 160 × 160 frame counts as 160 × 160 whatever
  // it holds, and a text of fixed width by its wrapped height. The group refit relies on it: once
  // a group's children start at (0, 0), the group's box is the extent of theirs.
  Extent e;
  for (uint32_t k = 0; k < n.kidCount; k++) {
    const uint32_t ci = kid(n, k);
    const Extent c = outerSize(ci);
    e.W = std::max(e.W, node(ci).x + c.W);
    e.H = std::max(e.H, node(ci).y + c.H);
  }
  return e;
}

}  // namespace pass

Sides PaddingSides(const json::Value& v) {
  if (v.IsNumber()) {
    const double p = v.AsNumber();
    return {p, p, p, p};
  }
  const std::vector<json::Value>& items = v.Items();
  auto at = [&](size_t i) { return items[i].AsNumber(); };
  switch (items.size()) {
    case 1:
      return {at(0), at(0), at(0), at(0)};
    case 2:
      return {at(0), at(1), at(0), at(1)};
    case 3:
      return {at(0), at(1), at(2), at(1)};
    case 4:
      return {at(0), at(1), at(2), at(3)};
    default:
      return {};
  }
}

}  // namespace vantle::layout
