// The CSS of one text style, the same wherever text is drawn or measured: in the HTML writer's
// text elements, in the hidden elements of the browser's text measurement and, for the font
// family, in the SVG writer. Plain functions; any thread may call them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "layout/measure.h"

namespace vantle::render {

// One CSS declaration.
struct Decl {
  std::string Prop;
  std::string Val;

  friend bool operator==(const Decl&, const Decl&) = default;
};

// The declarations of a text style, in this order: font-family, font-size, line-height
// ("normal" without one), font-weight and font-style when given, letter-spacing when not 0,
// then white-space "pre-wrap" with overflow-wrap "break-word" when wrapping, else "pre".
std::vector<Decl> TextDecls(const layout::TextStyle& style, bool wrap);

// The CSS font-family value of a comma-separated family list: each family trimmed of blanks and
// then of quotes, empty entries dropped, each written in double quotes, followed by system-ui,
// -apple-system, "Segoe UI" and sans-serif. An empty list means Inter.
std::string FontStack(std::string_view families);

// A CSS length rounded to three decimals (half away from zero), written without an exponent:
// 16 → "16px", 1.23456 → "1.235px", 0.0004 → "0px".
std::string px(double v);

// Whether a declaration value stays inside its declaration, whatever document text went into
// it: outside strings no ";", "{", "}", "!" or comment, brackets balanced; strings closed; no
// control character anywhere.
bool ContainedValue(std::string_view value);

// The declarations as one style attribute: "prop:val" joined by ";", no trailing ";". A
// declaration whose value is not contained is left out.
std::string declString(const std::vector<Decl>& decls);

}  // namespace vantle::render
