// Placement: boxes for a node and its children, and the pass over the whole canvas.
#include <algorithm>
#include <utility>
#include <vector>

#include "layout/layout.h"
#include "layout/layouter.h"
#include "layout/tree.h"

namespace vantle::layout {

namespace pass {

namespace {

// One child of a flex frame during placement. main < 0 marks an absolutely positioned child.
struct KidInfo {
  uint32_t node;
  double main = 0;
  double cross = 0;
  bool fillMain = false;
  bool fillCross = false;
  bool crossFromMain = false;  // a row child filling the width: its height waits for it
};

}  // namespace

void Layouter::place(uint32_t i, const Box& b) {
  Node& n = tree_.nodes[i];
  boxes.insert_or_assign(std::move(n.key), b);
  if (n.kidCount == 0) return;
  if (n.flex) {
    flexChildren(n, b);
    return;
  }
  for (uint32_t k = 0; k < n.kidCount; k++) {
    const uint32_t ci = kid(n, k);
    const Extent size = outerSize(ci);
    place(ci, {b.X + node(ci).x, b.Y + node(ci).y, size.W, size.H});
  }
}

void Layouter::flexChildren(const Node& n, const Box& b) {
  const bool vertical = n.vertical;
  const Sides& pad = n.pad;
  const double gap = n.gap;
  const double innerX = b.X + pad.Left;
  const double innerY = b.Y + pad.Top;
  const double innerW = std::max(b.W - pad.Left - pad.Right, 0.0);
  const double innerH = std::max(b.H - pad.Top - pad.Bottom, 0.0);
  const double mainExtent = vertical ? innerH : innerW;
  const double crossExtent = vertical ? innerW : innerH;

  std::vector<KidInfo> kids;
  kids.reserve(n.kidCount);
  size_t count = 0;
  size_t flexible = 0;
  double contentMain = 0;
  for (uint32_t k = 0; k < n.kidCount; k++) {
    const uint32_t ci = kid(n, k);
    const Node& c = node(ci);
    KidInfo info{ci};
    if (c.absolute) {
      info.main = -1;
      kids.push_back(info);
      continue;
    }
    const Axis& m = vertical ? c.height : c.width;
    const Axis& x = vertical ? c.width : c.height;
    info.fillMain = m.fill;
    info.fillCross = x.fill;
    if (vertical) {
      // A column child's height depends on the width it wraps at.
      info.cross = x.fill ? innerW : x.size != 0 ? x.size : measureContent(ci, 0).W;
      info.main = m.fill ? 0 : m.size != 0 ? m.size : measureContent(ci, info.cross).H;
    } else {
      info.main = m.fill ? 0 : m.size != 0 ? m.size : measureContent(ci, 0).W;
      if (x.fill) {
        info.cross = innerH;
      } else if (x.size != 0) {
        info.cross = x.size;
      } else if (m.fill) {
        info.crossFromMain = true;
      } else {
        info.cross = measureContent(ci, info.main).H;
      }
    }
    count++;
    contentMain += info.main;
    if (info.fillMain) flexible++;
    kids.push_back(info);
  }

  const double gaps = static_cast<double>(std::max<size_t>(count, 1) - 1);
  const double free = mainExtent - (gap * gaps + contentMain);
  const double dn = static_cast<double>(count);

  // Where the run starts and the step between children. Filling children take the free space
  // first, so "end" and "center" move nothing then; an overflowing run sticks out at the start.
  double cursor = 0;
  double gapEff = gap;
  switch (n.justify) {
    case Justify::End:
      cursor = flexible > 0 && free > 0 ? 0 : free;
      break;
    case Justify::Center:
      cursor = flexible > 0 && free > 0 ? 0 : free / 2;
      break;
    case Justify::SpaceBetween:
      if (count > 1 && flexible == 0 && free > 0) gapEff = gap + free / (dn - 1);
      break;
    case Justify::SpaceAround:
      if (count > 0 && flexible == 0 && free > 0) {
        gapEff = gap + free / dn;
        cursor = free / (2 * dn);
      }
      break;
    case Justify::Start:
      break;
  }

  // Equal shares of what is left, no minimum or maximum.
  double fillSize = 0;
  if (flexible > 0) {
    const double left = mainExtent - contentMain - gaps * gapEff;
    if (left > 0) fillSize = left / static_cast<double>(flexible);
  }

  for (KidInfo& k : kids) {
    const Node& c = node(k.node);
    if (k.main < 0) {
      // Relative to the padding box, and the run does not make room for it.
      const Extent size = outerSize(k.node);
      place(k.node, {innerX + c.x, innerY + c.y, size.W, size.H});
      continue;
    }
    if (k.fillMain) k.main = fillSize;
    if (k.crossFromMain) k.cross = measureContent(k.node, k.main).H;
    double offset = 0;
    if (k.fillCross || (n.align == Align::Stretch && k.cross == 0)) {
      k.cross = crossExtent;
    } else if (n.align == Align::End) {
      offset = crossExtent - k.cross;
    } else if (n.align == Align::Center) {
      offset = (crossExtent - k.cross) / 2;
    }
    if (vertical) {
      place(k.node, {innerX + offset, innerY + cursor, k.cross, k.main});
    } else {
      place(k.node, {innerX + cursor, innerY + offset, k.main, k.cross});
    }
    cursor += k.main + gapEff;
  }
}

}  // namespace pass

namespace {

// Every top node placed at its own position and size, and everything inside it.
Boxes placeAll(pass::Tree tree, const Measurer* m) {
  const Estimator estimator;
  pass::Layouter layouter(tree, m ? *m : estimator);
  for (const uint32_t i : tree.top) {
    const Extent size = layouter.outerSize(i);
    const pass::Node& n = tree.nodes[i];
    layouter.place(i, {n.x, n.y, size.W, size.H});
  }
  return std::move(layouter.boxes);
}

}  // namespace

Boxes ComputeWith(const schema::Document& doc, const Measurer* m) {
  return placeAll(pass::BuildTree(doc), m);
}

Boxes TopBoxesWith(const schema::Document& doc, const std::vector<json::Value>& layers,
                   const Measurer* m) {
  const Estimator estimator;
  pass::Tree tree = pass::BuildTops(doc, layers);
  pass::Layouter layouter(tree, m ? *m : estimator);
  Boxes boxes;
  boxes.reserve(tree.top.size());
  for (const uint32_t i : tree.top) {
    const Extent size = layouter.outerSize(i);
    pass::Node& n = tree.nodes[i];
    boxes.insert_or_assign(std::move(n.key), Box{n.x, n.y, size.W, size.H});
  }
  return boxes;
}

Boxes LayerBoxesWith(const schema::Document& doc, const std::vector<json::Value>& layers,
                     const Measurer* m) {
  return placeAll(pass::BuildLayers(doc, layers), m);
}

}  // namespace vantle::layout
