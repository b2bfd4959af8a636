// Reading CSS colour texts and moving colours onto a palette. The component's own steps behind
// palette.h; inspection reads a fill's alpha with parseColor.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace vantle::svgx {

// A colour with r, g and b from 0 to 255 and alpha from 0 to 1.
struct rgbaColor {
  double r = 0, g = 0, b = 0, a = 1;

  // "#RRGGBB": each channel to the nearest integer (halves away from zero); alpha dropped.
  std::string hex() const;
  // OKLab L, a, b of the colour (alpha plays no part).
  std::array<double, 3> oklab() const;
};

// One palette colour: its "#RRGGBB" text and its OKLab coordinates.
struct swatch {
  std::string hex;
  std::array<double, 3> lab = {0, 0, 0};
};

// "#" with 3, 4, 6 or 8 hexadecimal digits, rgb() and rgba() with three or four fields
// (separated by commas, slashes or spaces; "%" allowed; channels clamped), and twenty plain
// colour names, in any case and with white space around. Anything else, "none",
// "transparent", "currentColor", hsl() and gradient references included, is not read.
std::optional<rgbaColor> parseColor(std::string_view text);

// The palette entries that parseColor reads, in order, as swatches; each entry's own alpha is
// dropped. Unreadable entries are skipped.
std::vector<swatch> swatchesOf(const std::vector<std::string>& palette);

// The nearest swatch in OKLab (the earlier one on a tie) as "#RRGGBB", with the colour's own
// alpha as two more upper-case digits when it is below 1. A text parseColor does not read, or
// an empty swatch list, leaves the text as it is.
std::string snapColor(std::string_view colour, const std::vector<swatch>& swatches);

// A colour text snapped with snapColor; a gradient paint record with the "color" text of every
// entry of its "colors" snapped in place (positions kept) and returned as the same record; any
// other value, and no value, unchanged.
json::Value snapPaint(const json::Value& paint, const std::vector<swatch>& swatches);

}  // namespace vantle::svgx
