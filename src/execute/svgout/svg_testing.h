// Test helpers: a node written by a fresh writer, with the document checked to be well-formed
// XML, and its elements found by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "execute/paint/paint_testing.h"
#include "execute/svgout/svg_writer.h"
#include "layout/box.h"
#include "layout/measure.h"

namespace vantle::execute::testing {

// The end of every root element: its font family (the default stack) and the closing bracket.
inline constexpr std::string_view kFontFamilyAttr =
    " font-family=\"&quot;Inter&quot;, system-ui, -apple-system, &quot;Segoe UI&quot;, "
    "sans-serif\">\n";

struct written {
  std::string svg;
  std::vector<std::string> warnings;
  std::vector<std::string> defs;
  std::string body;
};

// The document of the node (JSON text) over boxes; a failed XML parse fails the test.
inline written writeSVG(std::string_view node, const layout::Boxes& boxes,
                        const layout::Measurer* measure = nullptr) {
  svgWriter w{.boxes = boxes, .measure = measure};
  written out;
  out.svg = w.render(parsed(node));
  pugi::xml_document doc;
  const pugi::xml_parse_result ok = doc.load_string(out.svg.c_str());
  EXPECT_TRUE(ok) << ok.description() << " at " << ok.offset << " in\n" << out.svg;
  EXPECT_STREQ(doc.document_element().name(), "svg") << out.svg;
  out.warnings = w.warnings;
  out.defs = w.defs;
  out.body = w.body;
  return out;
}

// A parsed document and its elements of one name, in document order.
struct svgDoc {
  explicit svgDoc(const std::string& svg) { EXPECT_TRUE(doc.load_string(svg.c_str())) << svg; }
  std::vector<pugi::xml_node> all(const char* name) const {
    std::vector<pugi::xml_node> found;
    for (const pugi::xpath_node& n : doc.select_nodes((std::string("//") + name).c_str())) {
      found.push_back(n.node());
    }
    return found;
  }
  pugi::xml_document doc;
};

}  // namespace vantle::execute::testing
