// Colours of the tracer and the quantiser: the weighted distance between two colours, nearest
// palette entries and a histogram of exact colours.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantle::trace {

// An opaque colour: three 8-bit channels.
struct RGB {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const RGB&) const = default;
};

// Colours closer than this count as similar when the quantiser prunes its palette.
inline constexpr int similarDist = 14400;
// Fills closer than this are joined into one layer of a vtracer trace.
inline constexpr int joinDist = 1296;

// 2·dr² + 4·dg² + 3·db²: green differences weigh most, as the eye sees them.
inline int distance(RGB a, RGB b) {
  const int dr = int(a.R) - int(b.R), dg = int(a.G) - int(b.G), db = int(a.B) - int(b.B);
  return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

// The index of the palette colour nearest to c (the first on a tie; 0 for an empty palette).
int nearest(std::span<const RGB> palette, RGB c);

// The index of the palette colour nearest to palette[index] other than itself (the first on a
// tie), or -1 when the palette has no other colour.
int nearestOther(std::span<const RGB> palette, int index);

// "#rrggbb" in lower-case hexadecimal.
std::string hexColor(RGB c);

// red·65536 + green·256 + blue, and back.
inline uint32_t pack(RGB c) { return uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B; }
inline RGB unpack(uint32_t v) { return RGB{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// One distinct colour and how many times it occurs.
struct entry {
  RGB c;
  int64_t n = 0;
};

// The distinct colours among packed colours, sorted by their packed value, with their counts.
// When entryOf is given it receives, for each input position, the index of its entry.
std::vector<entry> countColors(std::span<const uint32_t> packed, std::vector<int>* entryOf = nullptr);

}  // namespace vantle::trace
