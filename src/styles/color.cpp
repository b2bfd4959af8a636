// Colour words for palette summaries: an agent choosing among fifty palettes reads "teal accent
// #0F766E on a light ground" faster than nine hexadecimal values.
#include <algorithm>
#include <cmath>

#include "fmt/format.h"
#include "styles/catalog.h"

namespace vantle::styles {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // the catalog's values are checked when it loads; nothing else reaches here
}

double channel(std::string_view hex, size_t at) {
  if (hex.size() < at + 2) return 0;
  return (hexDigit(hex[at]) * 16 + hexDigit(hex[at + 1])) / 255.0;
}

// Chroma below this reads as a grey.
constexpr double kGreyChroma = 0.12;

}  // namespace

HSL hsl(std::string_view hex) {
  const double r = channel(hex, 1), g = channel(hex, 3), b = channel(hex, 5);
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  HSL out;
  out.Chroma = hi - lo;
  out.Light = (hi + lo) / 2;
  if (out.Chroma == 0) return out;
  double sector;
  if (r == hi) {
    sector = std::fmod((g - b) / out.Chroma, 6.0);
  } else if (g == hi) {
    sector = 2 + (b - r) / out.Chroma;
  } else {
    sector = 4 + (r - g) / out.Chroma;
  }
  out.Hue = 60 * sector;
  if (out.Hue < 0) out.Hue += 360;
  return out;
}

std::string colorFamily(const HSL& c) {
  if (c.Chroma < kGreyChroma) {
    if (c.Light < 0.2) return "black";
    if (c.Light > 0.85) return "white";
    return "gray";
  }
  struct Band {
    double below;
    const char* word;
  };
  static constexpr Band kBands[] = {
      {15, "red"},    {45, "orange"}, {65, "yellow"},  {95, "lime"},
      {165, "green"}, {190, "teal"},  {205, "cyan"},   {250, "blue"},
      {290, "violet"}, {320, "magenta"}, {345, "pink"}, {360, "red"},
  };
  for (const Band& band : kBands) {
    if (c.Hue < band.below) {
      const std::string word = band.word;
      // Dark oranges and yellows are browns, dark limes olives.
      if ((word == "orange" || word == "yellow") && c.Light < 0.4) return "brown";
      if (word == "lime" && c.Light < 0.4) return "olive";
      return word;
    }
  }
  return "red";
}

std::string colorFamily(std::string_view hex) { return colorFamily(hsl(hex)); }

std::string groundTone(std::string_view hex) {
  const HSL c = hsl(hex);
  if (c.Chroma >= kGreyChroma) return colorFamily(c);
  return c.Light < 0.5 ? "dark" : "light";
}

std::string Palette::Summary() const {
  std::string_view accent, ground;
  for (const Token& t : Tokens) {
    if (t.Name == "accent.primary") accent = t.Value;
    if (t.Name == "surface.primary") ground = t.Value;
  }
  return fmt::format("{} accent {} on a {} ground", colorFamily(accent), accent,
                     groundTone(ground));
}

}  // namespace vantle::styles
