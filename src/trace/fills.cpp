/*
 * Turns the slightly varying fills of traced paths into a small set of real image colours with
 * ids. joinFills counts the opaque pixels with countColors, moves each distinct fill to a frequent
 * pixel colour near it, groups the results by covered area, and asks borderColor which group is
 * the background. Alpha 128 is the opaque limit in both the pixel count and the border check, and
 * joinDist is the limit for each "near enough" test.
 */
#include "trace/fills.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

#include "base/gofmt.h"
#include "base/strings.h"

namespace vantle::trace {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<RGB> parseHex(std::string_view s) {
  s = base::TrimSpace(s);
  if (s.starts_with('#')) s.remove_prefix(1);
  // Checked after a single leading '#' is gone, so the loop below can read exactly s[0] to s[5]. A
  // second '#' makes the text too long or fails as a digit.
  if (s.size() != 6) return std::nullopt;
  uint8_t v[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    v[i] = uint8_t(hi * 16 + lo);
  }
  return RGB{v[0], v[1], v[2]};
}

std::optional<RGB> borderColor(const Image& img) {
  if (img.W <= 0 || img.H <= 0) return std::nullopt;
  std::vector<RGB> seen;  // distinct border colours, in order of first sight
  std::vector<int64_t> count;
  bool transparent = false;
  auto look = [&](int x, int y) {
    const uint8_t* p = img.At(x, y);
    if (p[3] < 128) {
      transparent = true;
      return;
    }
    const RGB c{p[0], p[1], p[2]};
    const auto it = std::find(seen.begin(), seen.end(), c);
    if (it == seen.end()) {
      seen.push_back(c);
      count.push_back(1);
    } else {
      ++count[it - seen.begin()];
    }
  };
  // Row by row from the top, left to right: the whole first row, the two ends of the middle
  // rows, the whole last row.
  for (int y = 0; y < img.H && !transparent; ++y) {
    if (y == 0 || y == img.H - 1) {
      for (int x = 0; x < img.W; ++x) look(x, y);
    } else {
      look(0, y);
      // In an image one pixel wide both ends are the same pixel, which must not be counted twice.
      if (img.W > 1) look(img.W - 1, y);
    }
  }
  if (transparent || seen.empty()) return std::nullopt;
  int best = -1;
  int64_t bestSupport = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    int64_t support = 0;
    for (size_t j = 0; j < seen.size(); ++j) {
      // A colour supports itself too, at distance 0. With greys 100, 110 and 120 on 5, 4 and 5
      // pixels, neighbours are 900 apart and the ends 3600, so the supports are 9, 14 and 9: grey
      // 110 wins though it is the rarest.
      if (distance(seen[i], seen[j]) < joinDist) support += count[j];
    }
    if (best < 0 || support > bestSupport || (support == bestSupport && count[i] > count[best])) {
      best = static_cast<int>(i);
      bestSupport = support;
    }
  }
  return seen[best];
}

std::vector<JoinedFill> joinFills(const Image& work, std::span<const RGB> fills) {
  // Real pixel colours and their counts.
  std::vector<uint32_t> packed;
  packed.reserve(size_t(work.W) * work.H);
  for (size_t i = 0; i + 3 < work.Pix.size(); i += 4) {
    if (work.Pix[i + 3] >= 128) packed.push_back(pack(RGB{work.Pix[i], work.Pix[i + 1], work.Pix[i + 2]}));
  }
  const std::vector<entry> pixels = countColors(packed);

  // The distinct fills in order of first appearance, and each path's fill among them.
  std::vector<RGB> distinct;
  std::vector<int> fillOf(fills.size());
  for (size_t i = 0; i < fills.size(); ++i) {
    auto it = std::find(distinct.begin(), distinct.end(), fills[i]);
    // insert may move the storage, so its returned iterator replaces the old one before the index
    // is taken.
    if (it == distinct.end()) it = distinct.insert(distinct.end(), fills[i]);
    fillOf[i] = static_cast<int>(it - distinct.begin());
  }

  // Each fill takes the most frequent real colour near it.
  std::vector<int64_t> area(distinct.size(), 0), bestCount(distinct.size(), 0);
  std::vector<RGB> exact = distinct;
  // nearest answers 0 for an empty palette, which would index past the end of distinct here.
  if (!distinct.empty()) {
    for (const entry& p : pixels) {
      // Pixels are matched against the original fills, not the colours in exact, so replacing a
      // colour does not affect which pixels later match. On equal counts the smaller packed value
      // stays, since pixels are sorted that way.
      const int k = nearest(distinct, p.c);
      if (distance(distinct[k], p.c) >= joinDist) continue;
      area[k] += p.n;
      if (p.n > bestCount[k]) {
        bestCount[k] = p.n;
        exact[k] = p.c;
      }
    }
  }

  std::vector<int> byArea(distinct.size());
  std::iota(byArea.begin(), byArea.end(), 0);
  // Stable, so fills with equal area, including those with no pixels near them, keep their order
  // of first appearance and the numbering is repeatable.
  std::stable_sort(byArea.begin(), byArea.end(), [&](int a, int b) { return area[a] > area[b]; });

  // Groups, numbered in order of opening: the first holds the largest fill.
  std::vector<RGB> groupColor;
  std::vector<int> groupOf(distinct.size());
  for (int k : byArea) {
    int g = -1;
    for (size_t j = 0; j < groupColor.size(); ++j) {
      // Compared with the colour that opened the group, so joining does not chain: if grey 100
      // opens a group, grey 110 joins it but grey 120, at distance 3600, opens its own. The first
      // match is taken, even when a later group is nearer.
      if (distance(groupColor[j], exact[k]) < joinDist) {
        g = static_cast<int>(j);
        break;
      }
    }
    if (g < 0) {
      g = static_cast<int>(groupColor.size());
      groupColor.push_back(exact[k]);
    }
    groupOf[k] = g;
  }

  // Stays -1, which matches no group, when the border has a transparent pixel or no group is close
  // to its colour.
  int background = -1;
  if (const auto border = borderColor(work); border && !groupColor.empty()) {
    const int g = nearest(groupColor, *border);
    if (distance(groupColor[g], *border) < joinDist) background = g;
  }
  std::vector<std::string> ids(groupColor.size());
  int number = 0;
  for (size_t g = 0; g < groupColor.size(); ++g) {
    // The background uses up no number: if group 0 is the background, group 1 becomes "Color 1".
    if (static_cast<int>(g) != background) ids[g] = fmt::format("Color {}", ++number);
  }

  std::vector<JoinedFill> out(fills.size());
  bool backgroundNamed = false;
  for (size_t i = 0; i < fills.size(); ++i) {
    const int g = groupOf[fillOf[i]];
    out[i].Fill = hexColor(groupColor[g]);
    if (g == background) {
      // Only the first background path in path order gets the plain name.
      out[i].ID = backgroundNamed ? "Background color" : "Background";
      backgroundNamed = true;
    } else {
      out[i].ID = ids[g];
    }
  }
  return out;
}

std::string wrapSize(int w, int h, int W, int H, std::string_view body) {
  // Source size over work size, per axis: 1200 over 800 gives 1.5. A work side of zero or less
  // falls back to 1 to avoid the division.
  const double sx = w > 0 ? double(W) / double(w) : 1, sy = h > 0 ? double(H) / double(h) : 1;
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {} {}\"><g transform=\"scale({},{})\">\n{}</g></svg>",
      W, H, base::FormatFloatG(sx), base::FormatFloatG(sy), body);
}

}  // namespace vantle::trace
