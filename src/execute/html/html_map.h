// Turning an HTML page or fragment into design layers: the page is parsed as HTML5 (a
// fragment gets the html, head and body elements the parsing algorithm always adds) and the
// elements of its body become an auto-layout frame named "Imported Page". Block elements
// become frames, text elements text nodes with semantic default sizes and colours, images
// placeholder rectangles, buttons small pill frames; a few inline style declarations are
// carried over. Style sheets, scripts and images are neither fetched nor applied.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <gumbo.h>

#include "base/error.h"
#include "execute/html/html_styles.h"
#include "json/value.h"

namespace vantle::execute {

// Font size of the text made from a heading, h1 to h6.
inline constexpr double headingSizes[6] = {32, 28, 24, 20, 18, 16};

// Elements nested deeper than this inside the body are refused: the frames made from them
// would be deeper than scripts can read back, and very deep nesting makes HTML5 parsing slow.
inline constexpr int maxHTMLNesting = 256;

struct htmlMapping {
  std::function<std::string()> newID;  // ids of the new nodes
  // The address the page was fetched from, against which relative image addresses are
  // resolved; "" for HTML passed as text, whose relative image addresses are dropped.
  std::string pageURL = {};
};

// Parses html and maps its body into a new "Imported Page" frame. Errors: "parse html: ..."
// and "html has no body".
base::Result<json::Value> mapHTMLPage(std::string_view html, const htmlMapping& m);

// Maps the children of n into parent (depth 0: n is the body, whose bare text is dropped).
base::Status walkHTML(const htmlMapping& m, json::Value& parent, const GumboNode* n, int depth);

// Gives node its id and name (unless it has a non-empty one: its "content", else its "type")
// and appends it to the parent's "children".
void appendNode(const htmlMapping& m, json::Value& parent, json::Value node);

// The declarations of the element's "style" attribute.
styleDecls parseStyleAttr(const GumboNode* element);

// Every text below the element, script and style elements left out, with white space
// collapsed to single blanks and trimmed.
std::string textContent(const GumboNode* element);

}  // namespace vantle::execute
