#include "trace/work.h"

#include <algorithm>
#include <cstdint>

namespace vantle::trace {

namespace {

inline uint8_t med3(uint8_t a, uint8_t b, uint8_t c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

namespace {

// Adds one source row into the sums of its work columns: colour times alpha and alpha. S is the
// step when known at compile time (0: use step), so that the common small steps unroll.
template <int S, class Sum>
void addRow(const uint8_t* p, int srcW, int step, Sum* sum) {
  const int n = S > 0 ? S : step;
  const int full = srcW / n;
  for (int bx = 0; bx < full; ++bx, p += 4 * n) {
    uint32_t r = 0, g = 0, b = 0, a = 0;
    for (int i = 0; i < n; ++i) {
      const uint32_t al = p[4 * i + 3];
      r += p[4 * i] * al, g += p[4 * i + 1] * al, b += p[4 * i + 2] * al, a += al;
    }
    Sum* s = sum + size_t(bx) * 4;
    s[0] += r, s[1] += g, s[2] += b, s[3] += a;
  }
  if (const int rest = srcW - full * n; rest > 0) {
    uint32_t r = 0, g = 0, b = 0, a = 0;
    for (int i = 0; i < rest; ++i) {
      const uint32_t al = p[4 * i + 3];
      r += p[4 * i] * al, g += p[4 * i + 1] * al, b += p[4 * i + 2] * al, a += al;
    }
    Sum* s = sum + size_t(full) * 4;
    s[0] += r, s[1] += g, s[2] += b, s[3] += a;
  }
}

template <class Sum>
void shrinkInto(const Image& src, int step, Image& out) {
  // A band of step rows sums at most 255·255·step² per channel: 32 bits hold it up to step 256.
  std::vector<Sum> sum(size_t(out.W) * 4);
  for (int by = 0; by < out.H; ++by) {
    std::fill(sum.begin(), sum.end(), 0);
    const int y0 = by * step, y1 = std::min(src.H, y0 + step);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = src.At(0, y);
      switch (step) {
        case 2: addRow<2>(p, src.W, step, sum.data()); break;
        case 3: addRow<3>(p, src.W, step, sum.data()); break;
        case 4: addRow<4>(p, src.W, step, sum.data()); break;
        default: addRow<0>(p, src.W, step, sum.data()); break;
      }
    }
    const uint64_t rows = uint64_t(y1 - y0);
    for (int bx = 0; bx < out.W; ++bx) {
      const Sum* s = &sum[size_t(bx) * 4];
      uint8_t* o = out.At(bx, by);
      if (s[3] == 0) continue;  // transparent black, as made
      const uint64_t count = rows * uint64_t(std::min(step, src.W - bx * step));
      o[0] = uint8_t(s[0] / s[3]);
      o[1] = uint8_t(s[1] / s[3]);
      o[2] = uint8_t(s[2] / s[3]);
      o[3] = uint8_t(s[3] / count);
    }
  }
}

}  // namespace

Image shrink(const Image& src, int side) {
  const int longest = std::max(src.W, src.H);
  const int step = std::max(1, (longest + side - 1) / side);
  if (step == 1) return src;
  Image out((src.W + step - 1) / step, (src.H + step - 1) / step);
  if (step <= 256) {
    shrinkInto<uint32_t>(src, step, out);
  } else {
    shrinkInto<uint64_t>(src, step, out);
  }
  return out;
}

Image median3(const Image& img) {
  Image out(img.W, img.H);
  if (img.W == 0 || img.H == 0) return out;
  // The median of nine is the median of: the largest of the column minima, the median of the
  // column medians and the smallest of the column maxima, once each column of three is sorted.
  // The sorted columns of a row are computed once for the three windows that share them, with
  // the edge pixel repeated on either side, so both loops run straight through the row.
  const size_t rowLen = size_t(img.W) * 4;
  std::vector<uint8_t> loBuf(rowLen + 8), midBuf(rowLen + 8), hiBuf(rowLen + 8);
  uint8_t* lo = loBuf.data() + 4;
  uint8_t* mid = midBuf.data() + 4;
  uint8_t* hi = hiBuf.data() + 4;
  for (int y = 0; y < img.H; ++y) {
    const uint8_t* up = img.At(0, std::max(0, y - 1));
    const uint8_t* at = img.At(0, y);
    const uint8_t* dn = img.At(0, std::min(img.H - 1, y + 1));
    for (size_t i = 0; i < rowLen; ++i) {
      const uint8_t a = up[i], b = at[i], c = dn[i];
      const uint8_t mn = std::min(a, b), mx = std::max(a, b);
      lo[i] = std::min(mn, c);
      hi[i] = std::max(mx, c);
      mid[i] = std::max(mn, std::min(mx, c));
    }
    for (size_t k = 0; k < 4; ++k) {
      loBuf[k] = lo[k], midBuf[k] = mid[k], hiBuf[k] = hi[k];
      lo[rowLen + k] = lo[rowLen - 4 + k], mid[rowLen + k] = mid[rowLen - 4 + k], hi[rowLen + k] = hi[rowLen - 4 + k];
    }
    uint8_t* o = out.At(0, y);
    for (size_t i = 0; i < rowLen; ++i) {
      const uint8_t maxLo = std::max(std::max(lo[i - 4], lo[i]), lo[i + 4]);
      const uint8_t minHi = std::min(std::min(hi[i - 4], hi[i]), hi[i + 4]);
      const uint8_t medMid = med3(mid[i - 4], mid[i], mid[i + 4]);
      o[i] = med3(maxLo, medMid, minHi);
    }
  }
  return out;
}

Image prepare(const Image& src) {
  Image work = shrink(src, traceSide);
  if (std::max(work.W, work.H) >= smoothSide) return median3(work);
  return work;
}

}  // namespace vantle::trace
