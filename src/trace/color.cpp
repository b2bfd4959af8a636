/*
 * Picks palette colours by a linear scan over distance() and builds the exact colour histogram.
 * Both scans compare with a strict "less than", so an equal distance keeps the earlier index. The
 * histogram sorts first and then merges runs of equal colours in one pass.
 */
#include "trace/color.h"

#include <fmt/format.h>

#include <array>

namespace vantle::trace {

int nearest(std::span<const RGB> palette, RGB c) {
  int best = 0;
  int bestDist = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    const int d = distance(palette[i], c);
    if (bestDist < 0 || d < bestDist) {
      best = static_cast<int>(i);
      bestDist = d;
    }
  }
  return best;
}

// index must be a valid position whenever the palette holds another colour, because palette[index]
// is read for each of the others.
int nearestOther(std::span<const RGB> palette, int index) {
  int best = -1;
  int bestDist = 0;
  for (size_t i = 0; i < palette.size(); ++i) {
    if (static_cast<int>(i) == index) continue;
    const int d = distance(palette[i], palette[index]);
    if (best < 0 || d < bestDist) {
      best = static_cast<int>(i);
      bestDist = d;
    }
  }
  return best;
}

std::string hexColor(RGB c) { return fmt::format("#{:02x}{:02x}{:02x}", c.R, c.G, c.B); }

std::vector<entry> countColors(std::span<const uint32_t> packed, std::vector<int>* entryOf) {
  // A radix sort of (colour, position) pairs over the 24 colour bits: linear in the number of
  // colours, where a comparison sort of a million cells would dominate the quantiser's time.
  const size_t n = packed.size();
  std::vector<uint64_t> a(n), b(n);
  // The colour goes in the high half and the position in the low half, so each sorted value still
  // tells where it came from. The mask drops the top byte of the input.
  for (size_t i = 0; i < n; ++i) a[i] = uint64_t(packed[i] & 0xFFFFFF) << 32 | uint32_t(i);
  for (int shift = 32; shift < 56; shift += 8) {
    // Counts sit one slot up, so the running sum turns them into first positions: two 0 bytes and
    // three 1 bytes give start[1] = 2 and start[2] = 5. The scatter keeps equal bytes in order,
    // which lets later passes preserve the earlier ones.
    std::array<size_t, 257> start{};
    for (uint64_t v : a) ++start[((v >> shift) & 0xFF) + 1];
    for (int i = 0; i < 256; ++i) start[i + 1] += start[i];
    for (uint64_t v : a) b[start[(v >> shift) & 0xFF]++] = v;
    a.swap(b);
  }
  std::vector<entry> out;
  if (entryOf) entryOf->assign(n, 0);
  uint32_t last = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t key = static_cast<uint32_t>(a[i] >> 32);
    if (out.empty() || key != last) {
      out.push_back(entry{unpack(key), 0});
      last = key;
    }
    ++out.back().n;
    if (entryOf) (*entryOf)[static_cast<uint32_t>(a[i])] = static_cast<int>(out.size() - 1);
  }
  return out;
}

}  // namespace vantle::trace
