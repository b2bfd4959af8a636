#include "layout/measure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "base/utf8.h"

namespace vantle::layout {

namespace {

// A weight given as a number, as people write it: the shortest decimal that reads back as the
// same double, never with an exponent.
std::string weightText(double v) {
  char buf[400];  // the longest fixed form of a double is about 330 characters
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace

TextStyle TextStyleOf(const json::Value& node) {
  // Called for every text the layout measures: one scan of the members, not a lookup each.
  TextStyle s;
  double lh = 0;
  for (const json::Member& m : node.Members()) {
    const std::string_view key = m.first;
    const json::Value& v = m.second;
    if (key == "content") {
      s.Content = v.AsString();
    } else if (key == "fontFamily") {
      s.Family = v.AsString();
    } else if (key == "fontStyle") {
      s.Style = v.AsString();
    } else if (key == "fontWeight") {
      if (v.IsString()) {
        s.Weight = v.AsString();
      } else if (v.IsNumber()) {
        s.Weight = weightText(v.AsNumber());
      }
    } else if (key == "fontSize") {
      s.Size = v.AsNumber();
    } else if (key == "letterSpacing") {
      s.LetterSpacing = v.AsNumber();
    } else if (key == "lineHeight") {
      lh = v.AsNumber();
    }
  }
  if (s.Family.empty()) s.Family = "Inter";
  if (!(s.Size > 0)) s.Size = 16;
  // Small values are ratios of the font size and larger ones pixels; nobody sets a line four
  // times as high as its text, while 4 px lines do occur in dense charts.
  if (lh >= 4) {
    s.LineHeight = lh;
  } else if (lh > 0) {
    s.LineHeight = lh * s.Size;
  }
  return s;
}

Extent Estimator::MeasureText(const TextStyle& style, double width) const {
  const double lineHeight = style.LineHeight > 0 ? style.LineHeight : 1.2 * style.Size;
  const double glyph = 0.6 * style.Size;
  const std::string_view text = style.Content;

  // Character counts of the paragraphs, one at a time; an empty text is one empty paragraph.
  size_t paragraphs = 0;
  size_t longest = 0;
  double lines = 0;
  const double perLine = width > 0 ? std::max(std::floor(width / glyph), 1.0) : 1;
  size_t start = 0;
  while (true) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const size_t chars = base::utf8::Count(text.substr(start, end - start));
    paragraphs++;
    longest = std::max(longest, chars);
    if (width > 0) lines += std::max(std::ceil(static_cast<double>(chars) / perLine), 1.0);
    if (end == text.size()) break;
    start = end + 1;
  }

  if (width <= 0) {
    return {std::max(glyph * static_cast<double>(longest), 1.0),
            static_cast<double>(paragraphs) * lineHeight};
  }
  return {width, lines * lineHeight};
}

}  // namespace vantle::layout
