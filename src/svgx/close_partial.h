// Closing SVG markup that is still arriving.
//
// While a drawing streams in, the text so far ends mid-tag or with elements still open. To show
// it as it grows, ClosePartial keeps everything up to the last complete tag and closes what is
// open, so the SVG reader gets well-formed markup.
#pragma once

#include <string>
#include <string_view>

namespace vantle::svgx {

struct ClosedSVG {
  std::string text;  // empty when ok is false
  bool ok = false;
};

// Starts at the first "<svg", cuts after the last complete construct (tag, comment, CDATA
// section, declaration or processing instruction) and appends a closing tag for every element
// still open, innermost first. A "style" or "script" element counts only once its closing tag
// has arrived, so a "<" inside it is never taken for a tag. ok is false when there is no "<svg"
// or no complete construct after it.
ClosedSVG ClosePartial(std::string_view markup);

}  // namespace vantle::svgx
