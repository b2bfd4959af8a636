// The few inline style declarations an imported HTML element carries over onto the node made
// from it. Class-based style sheets are never applied; only the element's own "style"
// attribute is read, and values are copied without checking except where a number is needed.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace vantle::execute {

// CSS property name -> value, both as written with white space removed at both ends. Names
// keep their letter case: "Color" is not "color".
using styleDecls = std::map<std::string, std::string, std::less<>>;

// The declarations of a "style" attribute's text: pieces between ";" split at their first
// ":"; a piece without ":" is ignored and a later declaration of a property wins.
styleDecls parseStyleText(std::string_view style);

// A CSS length in pixels: an optional "px" after a finite decimal number ("12", " 12.5px ",
// "-1e2px"). Other units, keywords, infinities and not-a-number are errors.
base::Result<double> parsePx(std::string_view v);

// A finite decimal number: optional sign, digits, optional fraction and exponent.
base::Result<double> parseDecimal(std::string_view v);

// Carries the supported declarations onto node: background-color and then color to "fill",
// font-size, font-weight, border-radius, width, height, text-align and opacity. A declaration
// whose number cannot be read is skipped.
void applyInlineStyles(json::Value& node, const styleDecls& decls);

}  // namespace vantle::execute
