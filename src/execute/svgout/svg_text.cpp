// Text nodes: SVG has no line wrapping, so the writer breaks the text into lines itself, at the
// width a character has on average (measured when it can be, else 0.6 × the size).
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/utf8.h"
#include "execute/paint/markup.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/paint.h"
#include "execute/svgout/svg_writer.h"
#include "render/text_css.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// The parts of s between the separators; always at least one (possibly empty) part.
template <class F>
void splitAt(std::string_view s, char sep, F&& each) {
  for (;;) {
    const size_t at = s.find(sep);
    if (at == std::string_view::npos) {
      each(s);
      return;
    }
    each(s.substr(0, at));
    s.remove_prefix(at + 1);
  }
}

// The code points of the longest line, and whether anything but line breaks is there.
struct lineCount {
  size_t longest = 0;
  bool any = false;
};

lineCount countLines(std::string_view content) {
  lineCount c;
  splitAt(content, '\n', [&c](std::string_view l) {
    const size_t n = base::utf8::Count(l);
    c.longest = std::max(c.longest, n);
    c.any = c.any || n > 0;
  });
  return c;
}

}  // namespace

std::vector<std::string> svgWriter::wrapText(std::string_view content, double width,
                                             double glyph) {
  size_t perLine = std::numeric_limits<size_t>::max();
  if (width > 0 && glyph > 0) {
    const double n = std::floor(width / glyph + 1e-9);
    if (n < 1) {
      perLine = 1;
    } else if (n < 1e15) {
      perLine = static_cast<size_t>(n);
    }
  }
  std::vector<std::string> lines;
  splitAt(content, '\n', [&](std::string_view paragraph) {
    std::string current;
    size_t currentLen = 0;
    splitAt(paragraph, ' ', [&](std::string_view word) {
      size_t wordLen = base::utf8::Count(word);
      const size_t candidate = currentLen + wordLen + (current.empty() ? 0 : 1);
      if (candidate > perLine) {
        if (!current.empty()) lines.push_back(std::move(current));
        while (wordLen > perLine) {
          const std::string_view head = base::utf8::CutChars(word, perLine);
          lines.emplace_back(head);
          word.remove_prefix(head.size());
          wordLen -= perLine;
        }
        current.assign(word);
        currentLen = wordLen;
      } else {
        // An empty word (from a run of blanks) keeps its blank once the line has begun.
        if (!current.empty()) {
          current += ' ';
          ++currentLen;
        }
        current += word;
        currentLen += wordLen;
      }
    });
    lines.push_back(std::move(current));
  });
  return lines;
}

void svgWriter::text(const json::Value& n, const layout::Box& box, double x, double y,
                     int indent) {
  const layout::TextStyle style = layout::TextStyleOf(n);
  const double size = style.Size;

  double glyph = 0.6 * size;
  if (const lineCount c = countLines(style.Content); c.any && measure != nullptr) {
    glyph = measure->MeasureText(style, 0).W / static_cast<double>(c.longest);
  }
  const std::string_view mode = axisMode(n.Get("width"));
  const double wrapWidth = mode == "fixed" || mode == "fill" ? box.W : 0;
  const std::vector<std::string> lines = wrapText(style.Content, wrapWidth, glyph);

  const std::string& align = schema::StringMember(n, "textAlign");
  std::string_view anchor = "start";
  double ax = x;
  if (align == "center") {
    anchor = "middle";
    ax = x + box.W / 2;
  } else if (align == "right") {
    anchor = "end";
    ax = x + box.W;
  }

  std::string colour = paintOf(n.Get("fill")).firstColor();
  if (colour.empty()) colour = "none";

  std::string attrs =
      fmt::format("font-size=\"{}\" fill=\"{}\" text-anchor=\"{}\" font-family=\"{}\"", fnum(size),
                  esc(colour), anchor, esc(render::FontStack(style.Family)));
  if (!style.Weight.empty()) attrs += " font-weight=\"" + esc(style.Weight) + "\"";
  if (!style.Style.empty()) attrs += " font-style=\"" + esc(style.Style) + "\"";
  if (style.LetterSpacing != 0) attrs += " letter-spacing=\"" + fnum(style.LetterSpacing) + "\"";

  double lineHeight = style.LineHeight;
  if (lineHeight <= 0) {
    lineHeight = 1.2 * size;
    if (measure != nullptr) {
      layout::TextStyle probe{.Content = "Hg",
                              .Family = style.Family,
                              .Weight = style.Weight,
                              .Style = style.Style,
                              .Size = size};
      lineHeight = measure->MeasureText(probe, 0).H;
    }
  }

  line(indent, "<text {}>", attrs);
  // Each line's baseline sits 0.8 × size below the top of its glyphs, which are centred in
  // the line's height.
  const double first = y + (lineHeight - size) / 2 + 0.8 * size;
  const std::string axText = fnum(ax);
  for (size_t i = 0; i < lines.size(); ++i) {
    line(indent + 1, "<tspan x=\"{}\" y=\"{}\">{}</tspan>", axText,
         fnum(first + static_cast<double>(i) * lineHeight), esc(lines[i]));
  }
  line(indent, "</text>");
}

}  // namespace vantle::execute
