/*
 * Puts the markup of one node into a complete HTML page. canvasPage and capturePage each set up an
 * htmlWriter and add their own style to the head, then both hand over to writePage, which draws
 * the node and joins the parts. Warnings travel in the writer while it draws and leave with the
 * finished page.
 */
#include "execute/capture/capture_page.h"

#include <utility>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/paint/markup.h"
#include "execute/paint/paint.h"
#include "execute/paint/transform.h"
#include "schema/node.h"

namespace vantle::execute {

writtenPage writePage(htmlWriter& w, const json::Value& node, std::string_view background,
                      std::string_view head) {
  // Drawn before the head is put together, because the writer gathers its warnings while drawing
  // and they are copied on the next line.
  std::string body = w.node(node, json::Value(), 0);
  std::vector<std::string> warnings = w.warnings;
  // Colours come from documents and scripts, and stand in the page's style element as they
  // are: only a text of the colour grammar can neither close the element nor load anything.
  if (!background.empty() && !cssColor(background)) {
    // Quotes the background as it was given, so this has to come before it is replaced.
    warnings.push_back(fmt::format(
        "background {} is not a colour; the page is drawn on a transparent background",
        base::Quote(background)));
    background = "transparent";
  }
  std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  html += head;
  if (w.play) html += "<style>" + w.playStyle() + "</style>\n";
  html += "<style>*{box-sizing:border-box}html,body{margin:0;background:";
  html += background;
  html += "}</style>\n</head>\n<body>\n";
  html += body;
  html += "</body>\n</html>\n";
  return {std::move(html), std::move(warnings)};
}

writtenPage canvasPage(const json::Value& node, const layout::Boxes& boxes,
                       std::string_view background, std::string_view head,
                       const layout::Measurer* measurer) {
  htmlWriter w{.measure = measurer, .nodeIDs = true, .boxes = boxes, .rootID = "vantle-root",
               .play = true};
  std::string full(head);
  full += "<style>html,body{overflow:hidden}</style>\n";
  return writePage(w, node, background, full);
}

writtenPage capturePage(const json::Value& node, const layout::Boxes& boxes,
                        std::string_view background, std::string_view head) {
  htmlWriter w{.boxes = boxes, .rootID = "vantle-root"};
  std::string full(head);
  // A node without a box is left where it is, as there is no size to work from.
  if (auto it = boxes.find(schema::NodeID(node)); it != boxes.end()) {
    // A 100 × 50 box turned by 90 degrees measures 50 × 100, so dx is (50 - 100) / 2 = -25 and dy
    // is (100 - 50) / 2 = 25.
    const auto [rw, rh] = rotatedSize(node, it->second.W, it->second.H);
    const double dx = (rw - it->second.W) / 2, dy = (rh - it->second.H) / 2;
    if (dx != 0 || dy != 0) {
      // Moved without changing the layout: the capture takes the element's turned box.
      full += fmt::format("<style>#vantle-root{{position:relative;left:{};top:{}}}</style>\n",
                          px(dx), px(dy));
    }
  }
  return writePage(w, node, background, full);
}

}  // namespace vantle::execute
