// The colour quantiser of the potrace road: reduces an image to a few flat colour layers on a
// work grid, each of which potrace traces as one bitmap.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "trace/color.h"
#include "trace/image.h"

namespace vantle::trace {

// Longest side of the work grid before enlarging.
inline constexpr int maxWorkSide = 1024;
// A grid whose longest side is below this is enlarged so that potrace gets enough pixels.
inline constexpr int minWorkSide = 512;
// k-means passes that refine the median-cut palette.
inline constexpr int refineRounds = 6;

struct Layer {
  std::string Name;  // "Background" or "Color <n>"
  RGB Color;
  int64_t Count = 0;  // cells of the work grid before enlarging

  // "#rrggbb" in lower-case hexadecimal.
  std::string Hex() const { return hexColor(Color); }
};

struct Quantized {
  int W = 0, H = 0;        // the final grid
  int SrcW = 0, SrcH = 0;  // the source image
  // Per cell of the final grid, row by row: the rank of its layer in Layers, -1 when transparent.
  std::vector<int> Labels;
  std::vector<Layer> Layers;  // in drawing order, the background first

  // One flag (0 or 1) per cell: set where the label is rank or greater, so a layer's mask also
  // covers every layer drawn after it.
  std::vector<uint8_t> Mask(int rank) const;
};

// At most maxColors layers of img. Never fails: an empty image, or one without an opaque cell,
// gives no layers and a grid of 0 by 0.
Quantized Quantize(const Image& img, int maxColors);

// A palette of at most k colours for colors: boxes of the colour histogram split at the
// count-weighted median of their widest channel, each giving its count-weighted mean.
std::vector<RGB> medianCut(std::span<const RGB> colors, int k);

// Gives the cells labelled removed (just dropped from the palette) to neighbouring colours,
// pass by pass from the edges inwards, each cell choosing among its settled 3-by-3 neighbours
// the colour nearest its own; labels above removed move down by one. palette is the palette
// without the removed colour; cells holds every cell's own colour; transparent cells are
// labelled -1. Returns the new number of cells of each palette colour.
std::vector<int64_t> mergeSpatially(std::vector<int>& labels, std::span<const RGB> cells,
                                    std::span<const RGB> palette, int w, int h, int removed);

}  // namespace vantle::trace
