// Text measurement. The layout knows nothing about fonts: it asks a Measurer how large a text
// is. The headless-browser renderer measures for real while it is available; the Estimator
// here needs nothing and is the default, and the renderer's fallback when the browser fails.
#pragma once

#include <string>

#include "json/value.h"

namespace vantle::layout {

// What text measurement needs of a text node (see TextStyleOf).
struct TextStyle {
  std::string Content;
  std::string Family;
  std::string Weight;
  std::string Style;
  double Size = 0;           // pixels
  double LineHeight = 0;     // pixels; 0 means not set
  double LetterSpacing = 0;  // the node's value as stored

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A measured size.
struct Extent {
  double W = 0;
  double H = 0;

  friend bool operator==(const Extent&, const Extent&) = default;
};

// Measures text. The contract every implementation keeps: with width > 0 the text wraps at
// that width and the returned width is the given width; with width <= 0 nothing wraps and the
// returned width is the text's natural width. Implementations may be called from several
// threads and guard their own state.
class Measurer {
 public:
  virtual ~Measurer() = default;
  virtual Extent MeasureText(const TextStyle& style, double width) const = 0;
};

// A font-free estimate: every character (Unicode code point) is 0.6 × the font size wide, and
// every line is the style's line height high, 1.2 × the font size when the style sets none.
// Paragraphs are separated by line feeds; a carriage return counts as a character. Family,
// weight, style and letter spacing do not change the estimate. Unwrapped text is at least 1
// wide, so an empty text still has a box.
class Estimator final : public Measurer {
 public:
  Extent MeasureText(const TextStyle& style, double width) const override;
};

// The measuring style of a text node, so that text is styled and measured alike everywhere:
//   Content        "content" when a string, else ""
//   Family         "fontFamily" when a string; "Inter" when that is missing or empty
//   Weight         "fontWeight" as given when a string; a number as its shortest decimal
//                  without an exponent (700 → "700", 450.5 → "450.5"); else ""
//   Style          "fontStyle" when a string, else ""
//   Size           "fontSize"; 16 when it is not a number above 0
//   LineHeight     "lineHeight" lh: from 4 up it is pixels, above 0 and below 4 a multiple of
//                  the size (1.5 at size 20 → 30), anything else 0 (not set)
//   LetterSpacing  "letterSpacing" when a number, else 0
TextStyle TextStyleOf(const json::Value& node);

}  // namespace vantle::layout
