// The standalone SVG writer: one exported node as an SVG document sized to its turned box, with
// one defs block holding every gradient, pattern, filter, mask and clip path the drawing needs,
// and the node's subtree drawn with plain SVG elements in paint order.
//
//   svgWriter w{.boxes = boxes, .measure = &measurer};
//   std::string svg = w.render(node);   // then read w.warnings
//
// A writer serves one export on one thread and is dropped after render. It reads the node and
// never changes it. Drawing never fails: what cannot be drawn is left out, and what is worth
// telling becomes a sentence in warnings.
#pragma once

#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "json/value.h"
#include "layout/box.h"
#include "layout/measure.h"

namespace vantle::execute {

struct svgWriter {
  const layout::Boxes& boxes;                // every laid-out node, absolute canvas coordinates
  const layout::Measurer* measure = nullptr;  // text measurer; none: texts are estimated
  std::vector<std::string> warnings = {};     // what was not drawn, in the order met
  double ox = 0;                              // canvas position of the SVG's origin
  double oy = 0;
  std::vector<std::string> defs = {};  // definition elements, in creation order
  std::string body = {};               // the drawn elements, one per line
  int nextID = 0;                      // the last number id handed out

  // The whole SVG document of the node.
  std::string render(const json::Value& node);

  // Draws one node and its subtree into body and defs, indented by indent levels.
  void node(const json::Value& n, int indent);

  // A text node at (x, y) of the picture.
  void text(const json::Value& n, const layout::Box& box, double x, double y, int indent);

  // The stroke of a box-like node, painted inside its box: one rect for equal widths, else a
  // filled band per side. rx is the corner attribute text of the fill rect ("" or ` rx="…"`).
  void stroke(const json::Value& n, const layout::Box& box, double x, double y,
              std::string_view rx, int indent);

  // ` stroke="…" stroke-width="…"` for an element that SVG strokes itself (centred on the
  // outline); "" without a stroke.
  std::string strokeAttrs(const json::Value& n) const;

  // Registers the filter of the first enabled drop shadow of an effect value and gives its id;
  // "" when there is none.
  std::string shadowFilter(const json::Value& effect);

  // Draws each enabled inner shadow of the node as a filtered copy of the shape. shape is the
  // opening of the shape's element: its name and geometry attributes, unpainted and unclosed.
  void innerShadows(const json::Value& n, std::string_view shape, int indent);

  // The lines of content wrapped at width for characters glyph wide, counted in code points:
  // paragraphs at "\n", words at single blanks, words longer than a line cut. width or glyph
  // of 0 or less: no wrapping.
  static std::vector<std::string> wrapText(std::string_view content, double width, double glyph);

  // A new definition id: the prefix and the next number of the one counter of this writer
  // ("shadow1", "grad2", "clip3").
  std::string id(std::string_view prefix);

  // The SVG paint of a fill value; the definitions it needs go to defs.
  std::string fill(const json::Value& value);

  // Writes two blanks per indent level, the formatted text and a newline to body.
  template <class... Args>
  void line(int indent, fmt::format_string<Args...> format, Args&&... args) {
    body.append(static_cast<size_t>(indent) * 2, ' ');
    fmt::format_to(std::back_inserter(body), format, std::forward<Args>(args)...);
    body += '\n';
  }

 private:
  // A node of no special type: its rect, inner shadows, children (clipped when "clip" is true)
  // and stroke.
  void boxLike(const json::Value& n, const layout::Box& box, double x, double y, int indent);
  void shape(const json::Value& n, const layout::Box& box, double x, double y, int indent);
  void icon(const json::Value& n, const layout::Box& box, double x, double y, int indent);
  void path(const json::Value& n, const layout::Box& box, double x, double y, int indent);
  void boolean(const json::Value& n, int indent);
  void addDefs(std::vector<std::string>& made);
};

}  // namespace vantle::execute
