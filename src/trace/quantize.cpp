/*
 * Reduces an image to a few flat colours on a grid of cells and ranks them in drawing order.
 * Quantize averages pixel blocks into cells, cuts the histogram of the opaque ones into twice the
 * wanted number of colours, refines these by k-means and labels each cell with a palette index. It
 * then drops weak colours one at a time, and mergeSpatially hands their cells to neighbouring
 * colours. Until the final ranking, labels, palette and counts share one index, so removing a
 * colour has to change all three together. Transparent cells keep the label -1 from start to end.
 */
#include "trace/quantize.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <numeric>

namespace vantle::trace {

namespace {

uint8_t channel(RGB c, int ch) { return ch == 0 ? c.R : ch == 1 ? c.G : c.B; }

// The widest channel of a box and its range.
struct Spread {
  int channel = 0;
  int range = 0;
};

Spread spreadOf(std::span<const entry> box) {
  Spread best{0, -1};
  for (int ch = 0; ch < 3; ++ch) {
    int lo = 255, hi = 0;
    for (const entry& e : box) {
      lo = std::min<int>(lo, channel(e.c, ch));
      hi = std::max<int>(hi, channel(e.c, ch));
    }
    // Strictly greater, so a tie goes to the earlier channel, red before green before blue. The
    // starting range of -1 lets red win even in a box of a single colour.
    if (hi - lo > best.range) best = Spread{ch, hi - lo};
  }
  return best;
}

// Sorts a box by one channel, keeping the order of equal values (a counting sort, so that one
// picture always gives the same palette).
void sortByChannel(std::span<entry> box, int ch, std::vector<entry>& scratch) {
  // Counts are stored one slot higher, so that after the running sum start[v] is the first
  // position for value v. For the values 5, 3, 5 this gives start[3] = 0 and start[5] = 1. Value
  // 255 needs slot 256.
  std::array<size_t, 257> start{};
  for (const entry& e : box) ++start[channel(e.c, ch) + 1];
  for (int i = 0; i < 256; ++i) start[i + 1] += start[i];
  scratch.resize(box.size());
  for (const entry& e : box) scratch[start[channel(e.c, ch)]++] = e;
  std::copy(scratch.begin(), scratch.end(), box.begin());
}

// medianCut over a histogram already sorted by packed colour.
std::vector<RGB> medianCutEntries(std::vector<entry> entries, int k) {
  // A half-open range of entries. The boxes stay non-empty, adjacent and in order, and sorting one
  // moves entries only within its range, so the stored spreads of the others remain valid.
  struct Box {
    size_t begin, end;
    Spread spread;
  };
  std::vector<Box> boxes;
  // Without this, an empty histogram would make a box with no cells, and its mean would divide by
  // zero.
  if (entries.empty()) return {};
  boxes.push_back(Box{0, entries.size(), spreadOf(entries)});
  std::vector<entry> scratch;
  while (static_cast<int>(boxes.size()) < k) {
    int chosen = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
      // A single colour cannot be split. When no other kind of box is left, the loop ends with
      // fewer than k colours.
      if (boxes[i].end - boxes[i].begin < 2) continue;
      if (chosen < 0 || boxes[i].spread.range > boxes[chosen].spread.range) chosen = static_cast<int>(i);
    }
    if (chosen < 0) break;
    const Box box = boxes[chosen];
    std::span<entry> all(entries.data() + box.begin, box.end - box.begin);
    sortByChannel(all, box.spread.channel, scratch);
    int64_t total = 0;
    for (const entry& e : all) total += e.n;
    // This start value holds when the last entry alone outweighs the rest. With counts 1, 1, 5 the
    // sums 1 and 2 never reach half of 7, so cut stays 2 and the upper half still gets one entry.
    size_t cut = all.size() - 1;  // entries in the lower half; never all of them
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < all.size(); ++i) {
      sum += all[i].n;
      if (2 * sum >= total) {
        cut = i + 1;
        break;
      }
    }
    const size_t mid = box.begin + cut;
    const Box lower{box.begin, mid, spreadOf(std::span<const entry>(entries.data() + box.begin, cut))};
    const Box upper{mid, box.end, spreadOf(std::span<const entry>(entries.data() + mid, box.end - mid))};
    // The lower half takes the old place and the upper one follows it, which keeps the boxes, and
    // thus the palette, in the order of the entries.
    boxes[chosen] = lower;
    boxes.insert(boxes.begin() + chosen + 1, upper);
  }
  std::vector<RGB> palette;
  palette.reserve(boxes.size());
  for (const Box& b : boxes) {
    int64_t s[3] = {0, 0, 0}, n = 0;
    for (size_t i = b.begin; i < b.end; ++i) {
      const entry& e = entries[i];
      s[0] += int64_t(e.c.R) * e.n;
      s[1] += int64_t(e.c.G) * e.n;
      s[2] += int64_t(e.c.B) * e.n;
      n += e.n;
    }
    // The division cuts off the fraction: red 100 once and 200 twice give 500 / 3 = 166.
    palette.push_back(RGB{uint8_t(s[0] / n), uint8_t(s[1] / n), uint8_t(s[2] / n)});
  }
  return palette;
}

// The palette index of each histogram entry.
std::vector<int> assign(std::span<const entry> entries, std::span<const RGB> palette) {
  std::vector<int> out(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) out[i] = nearest(palette, entries[i].c);
  return out;
}

// Per colour, its cells with at least one side neighbour of another label (or transparent).
std::vector<int64_t> boundaryCounts(const std::vector<int>& labels, int w, int h, size_t colors) {
  std::vector<int64_t> out(colors, 0);
  for (int y = 0; y < h; ++y) {
    const int* row = &labels[size_t(y) * w];
    for (int x = 0; x < w; ++x) {
      const int l = row[x];
      if (l < 0) continue;
      // The rim of the grid itself is no boundary; only an existing neighbour with another label
      // counts. Labels lie row after row, so x - w and x + w reach the rows above and below.
      const bool edge = (x > 0 && row[x - 1] != l) || (x + 1 < w && row[x + 1] != l) ||
                        (y > 0 && row[x - w] != l) || (y + 1 < h && row[x + w] != l);
      if (edge) ++out[l];
    }
  }
  return out;
}

}  // namespace

std::vector<RGB> medianCut(std::span<const RGB> colors, int k) {
  std::vector<uint32_t> packed(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) packed[i] = pack(colors[i]);
  return medianCutEntries(countColors(packed), k);
}

std::vector<int64_t> mergeSpatially(std::vector<int>& labels, std::span<const RGB> cells,
                                    std::span<const RGB> palette, int w, int h, int removed) {
  std::vector<int> pending;
  std::vector<uint8_t> isPending(labels.size(), 0);
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] == removed) {
      pending.push_back(static_cast<int>(i));
      isPending[i] = 1;
    } else if (labels[i] > removed) {
      // The palette has already lost the removed colour, so the later indices have to close the
      // gap.
      --labels[i];
    }
  }
  std::vector<std::pair<int, int>> settled;
  std::vector<int> still;
  while (!pending.empty()) {
    settled.clear();
    still.clear();
    for (int p : pending) {
      const int px = p % w, py = p / w;
      int best = -1, bestDist = 0;
      for (int y = std::max(0, py - 1); y <= std::min(h - 1, py + 1); ++y) {
        for (int x = std::max(0, px - 1); x <= std::min(w - 1, px + 1); ++x) {
          const size_t q = size_t(y) * w + x;
          // A pending cell still carries the removed index, which now belongs to the next colour
          // in the palette, so its label must not be read.
          if (isPending[q] || labels[q] < 0) continue;
          const int d = distance(palette[labels[q]], cells[p]);
          if (best < 0 || d < bestDist) {
            best = labels[q];
            bestDist = d;
          }
        }
      }
      // Choices are collected and applied after the pass. Written at once, they would be seen by
      // cells further on in the same pass, and the result would depend on the scan direction.
      if (best >= 0) {
        settled.emplace_back(p, best);
      } else {
        still.push_back(p);
      }
    }
    // Nothing settled in this pass means that no later pass could settle anything either, so the
    // loop has to end here.
    if (settled.empty()) {
      // Islands with no settled cell around them take the nearest colour by colour alone.
      for (int p : still) {
        labels[p] = nearest(palette, cells[p]);
        isPending[p] = 0;
      }
      break;
    }
    for (const auto& [p, label] : settled) {
      labels[p] = label;
      isPending[p] = 0;
    }
    pending.swap(still);
  }
  std::vector<int64_t> counts(palette.size(), 0);
  for (int l : labels) {
    if (l >= 0) ++counts[l];
  }
  return counts;
}

// Transparent cells, at -1, stay unset for any rank from 0 up. With three layers, a cell of rank 2
// is set in all three masks.
std::vector<uint8_t> Quantized::Mask(int rank) const {
  std::vector<uint8_t> out(Labels.size());
  for (size_t i = 0; i < Labels.size(); ++i) out[i] = Labels[i] >= rank ? 1 : 0;
  return out;
}

Quantized Quantize(const Image& img, int maxColors) {
  Quantized q;
  q.SrcW = img.W;
  q.SrcH = img.H;
  const int L0 = std::max(img.W, img.H);
  // A side of 0 would give a step of 0 and a division by zero below.
  if (L0 <= 0) return q;
  // Rounded up, so that the longest side fits into maxWorkSide: 1024 keeps step 1, while 1025
  // takes step 2 and gives 513 cells.
  const int step = (L0 + maxWorkSide - 1) / maxWorkSide;
  const int w = (img.W + step - 1) / step, h = (img.H + step - 1) / step;
  const size_t cellCount = size_t(w) * h;

  // Cell colours: plain means over each block, transparent pixels included.
  std::vector<RGB> cells(cellCount);
  std::vector<uint8_t> opaque(cellCount, 0);
  {
    // Five sums for each cell of one row of blocks: red, green, blue, alpha and the number of
    // pixels. Blocks at the right and lower rim can be smaller, so the divisor is counted, not
    // taken as step squared.
    std::vector<uint64_t> sum(size_t(w) * 5);
    for (int by = 0; by < h; ++by) {
      std::fill(sum.begin(), sum.end(), 0);
      const int y1 = std::min(img.H, (by + 1) * step);
      for (int y = by * step; y < y1; ++y) {
        const uint8_t* p = img.At(0, y);
        if (step == 1) {
          for (int x = 0; x < img.W; ++x, p += 4) {
            uint64_t* s = &sum[size_t(x) * 5];
            s[0] += p[0], s[1] += p[1], s[2] += p[2], s[3] += p[3], s[4] += 1;
          }
          continue;
        }
        for (int x = 0; x < img.W; ++x, p += 4) {
          uint64_t* s = &sum[size_t(x / step) * 5];
          s[0] += p[0], s[1] += p[1], s[2] += p[2], s[3] += p[3], s[4] += 1;
        }
      }
      for (int bx = 0; bx < w; ++bx) {
        const uint64_t* s = &sum[size_t(bx) * 5];
        const size_t i = size_t(by) * w + bx;
        cells[i] = RGB{uint8_t(s[0] / s[4]), uint8_t(s[1] / s[4]), uint8_t(s[2] / s[4])};
        // The mean is cut to a whole number first. In a 2 by 2 block, two opaque and two clear
        // pixels give 510 / 4 = 127 and count as transparent; three opaque ones give 191.
        opaque[i] = s[3] / s[4] > 127;
      }
    }
  }

  std::vector<uint32_t> packed;
  for (size_t i = 0; i < cellCount; ++i) {
    if (opaque[i]) packed.push_back(pack(cells[i]));
  }
  if (packed.empty()) return q;
  const int64_t opaqueCount = static_cast<int64_t>(packed.size());

  // The opaque cells as a histogram of exact colours: the refinement works per distinct colour,
  // weighted by its count, which gives the same means as working cell by cell.
  std::vector<int> entryOf;
  // entryOf holds the histogram index for each element of packed, and packed lists only opaque
  // cells in grid order.
  const std::vector<entry> entries = countColors(packed, &entryOf);
  std::vector<RGB> palette = medianCutEntries(entries, 2 * maxColors);

  for (int round = 0; round < refineRounds; ++round) {
    const std::vector<int> label = assign(entries, palette);
    std::vector<std::array<int64_t, 4>> sums(palette.size(), {0, 0, 0, 0});
    for (size_t e = 0; e < entries.size(); ++e) {
      auto& s = sums[label[e]];
      s[0] += int64_t(entries[e].c.R) * entries[e].n;
      s[1] += int64_t(entries[e].c.G) * entries[e].n;
      s[2] += int64_t(entries[e].c.B) * entries[e].n;
      s[3] += entries[e].n;
    }
    for (size_t k = 0; k < palette.size(); ++k) {
      const auto& s = sums[k];
      // A colour that attracted no entry keeps its old value, as there is no mean to take. Its
      // count of 0 makes it a sure candidate for pruning later.
      if (s[3] > 0) palette[k] = RGB{uint8_t(s[0] / s[3]), uint8_t(s[1] / s[3]), uint8_t(s[2] / s[3])};
    }
  }

  std::vector<int> labels(cellCount, -1);
  std::vector<int64_t> counts(palette.size(), 0);
  {
    // Assigned once more, because the last round moved the palette after its own assignment.
    const std::vector<int> label = assign(entries, palette);
    size_t o = 0;
    for (size_t i = 0; i < cellCount; ++i) {
      if (!opaque[i]) continue;
      // o advances only on opaque cells, in step with the order in which packed was filled.
      labels[i] = label[entryOf[o++]];
      ++counts[labels[i]];
    }
  }

  // Prune: first the least used colours down to maxColors, then colours that are rare, rare
  // and close to another, or only thin edges between shapes.
  while (palette.size() >= 2) {
    // One colour goes per turn, since each merge changes the counts and boundaries on which the
    // next choice rests.
    int drop = -1;
    if (static_cast<int>(palette.size()) > maxColors) {
      for (size_t k = 0; k < palette.size(); ++k) {
        if (drop < 0 || counts[k] < counts[drop]) drop = static_cast<int>(k);
      }
    } else {
      const std::vector<int64_t> boundary = boundaryCounts(labels, w, h, palette.size());
      for (size_t k = 0; k < palette.size(); ++k) {
        // Shares are compared as whole-number products. With 20,000 opaque cells a colour can be
        // thin below 400 cells, is rare below 10, and below 80 goes if it is close to another.
        const int64_t n = counts[k];
        // share < 0.02 and more than 80 % of the cells on a boundary
        const bool thin = n * 50 < opaqueCount && boundary[k] * 5 > n * 4;
        bool small = n * 2000 < opaqueCount;  // share < 0.0005
        if (!small && n * 250 < opaqueCount) {  // share < 0.004
          const int other = nearestOther(palette, static_cast<int>(k));
          small = other >= 0 && distance(palette[k], palette[other]) < similarDist;
        }
        if ((thin || small) && (drop < 0 || n < counts[drop])) drop = static_cast<int>(k);
      }
    }
    if (drop < 0) break;
    // The erase comes first, as mergeSpatially expects the shortened palette together with the old
    // index. The remaining colours are not averaged again, so absorbed cells do not tint them.
    palette.erase(palette.begin() + drop);
    counts = mergeSpatially(labels, cells, palette, w, h, drop);
  }

  // The background is the colour that holds most of an opaque border.
  int background = -1;
  {
    std::vector<int64_t> border(palette.size(), 0);
    bool transparent = false;
    auto see = [&](int x, int y) {
      const int l = labels[size_t(y) * w + x];
      if (l < 0) {
        transparent = true;
      } else {
        ++border[l];
      }
    };
    for (int x = 0; x < w; ++x) {
      see(x, 0);
      if (h > 1) see(x, h - 1);
    }
    // The side columns leave out the corners, which the rows above have counted. The checks for h
    // > 1 and w > 1 keep a grid one cell high or wide from being counted twice.
    for (int y = 1; y + 1 < h; ++y) {
      see(0, y);
      if (w > 1) see(w - 1, y);
    }
    // A single transparent border cell is enough to leave the image without a background; its
    // layers are then ordered by size alone.
    if (!transparent) {
      for (size_t k = 0; k < palette.size(); ++k) {
        if (background < 0 || border[k] > border[background]) background = static_cast<int>(k);
      }
    }
  }

  std::vector<int> order(palette.size());
  std::iota(order.begin(), order.end(), 0);
  // The background leads whatever its size, then the counts fall. The stable sort leaves equal
  // counts in palette order, so the result is repeatable.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if ((a == background) != (b == background)) return a == background;
    return counts[a] > counts[b];
  });
  std::vector<int> rank(palette.size());
  int number = 0;
  for (size_t r = 0; r < order.size(); ++r) {
    const int k = order[r];
    // rank is the inverse of order: an order of 2, 0, 1 gives the ranks 1, 2, 0.
    rank[k] = static_cast<int>(r);
    Layer layer;
    layer.Name = k == background ? std::string("Background") : fmt::format("Color {}", ++number);
    layer.Color = palette[k];
    layer.Count = counts[k];
    q.Layers.push_back(std::move(layer));
  }

  // Small grids are enlarged so that potrace has room to smooth their outlines.
  const int L = L0 / step;
  // The factor is rounded up to reach minWorkSide: 300 cells give 811 / 300 = 2 and a side of 600.
  // Only grids with step 1 get here below the limit, because a larger step leaves at least 512.
  const int up = L < minWorkSide ? (minWorkSide + L - 1) / L : 1;
  q.W = w * up;
  q.H = h * up;
  q.Labels.resize(size_t(q.W) * q.H);
  for (int y = 0; y < q.H; ++y) {
    const int* src = &labels[size_t(y / up) * w];
    int* dst = &q.Labels[size_t(y) * q.W];
    for (int x = 0; x < q.W; ++x) {
      // Each work cell becomes a square of up by up equal labels, now as ranks instead of palette
      // indices. Layer counts stay those of the smaller grid.
      const int l = src[x / up];
      dst[x] = l < 0 ? -1 : rank[l];
    }
  }
  return q;
}

}  // namespace vantle::trace
