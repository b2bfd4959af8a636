// The XML side of the SVG reader: loading markup as one well-formed document and the few ways
// the reader looks at elements (local names, attributes by plain or prefixed name, an
// element's own text, every element breadth first). Only the component's files use it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "base/error.h"

namespace vantle::svgx {

// How far below the root an element may stand. The reader walks nested containers by
// recursion, and the document nodes it builds nest as deep, so deeper markup is refused
// before anything walks it.
inline constexpr int kMaxDepth = 256;

// Loads markup into doc and returns its root element, or a null node when the markup holds no
// element at all. pugixml is lenient, so the checks a well-formed document needs are added:
// one top-level element, no text outside it, no attribute twice on one element, and no element
// more than kMaxDepth levels below the root. Entities stay as pugixml reads them (the five
// predefined ones and character references); document type declarations are never processed.
// Errors carry pugixml's description or the broken rule, without a prefix.
base::Result<pugi::xml_node> loadMarkup(pugi::xml_document& doc, std::string_view markup);

// The element's name without its namespace prefix ("svg:rect" is "rect").
std::string_view localName(const pugi::xml_node& n);

// The value of the first attribute whose local name is name, in any namespace; "" when none.
std::string_view attr(const pugi::xml_node& n, std::string_view name);

// The value of the attribute prefix:name ("xlink", "href"); "" when none.
std::string_view prefixedAttr(const pugi::xml_node& n, std::string_view prefix, std::string_view name);

// The character data and CDATA sections directly inside n, joined, up to its first child
// element; comments are skipped.
std::string elementText(const pugi::xml_node& n);

// root and every element below it, level by level, each level in document order.
std::vector<pugi::xml_node> breadthFirst(const pugi::xml_node& root);

// Lower case as Go's strings.ToLower, with a fast path for ASCII names.
std::string lower(std::string_view s);

}  // namespace vantle::svgx
