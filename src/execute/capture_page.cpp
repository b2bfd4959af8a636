#include "execute/capture_page.h"

#include <utility>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/paint/markup.h"
#include "execute/paint/transform.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// Whether a background can stand in the page's style element as it is. Colours come from
// documents and scripts; a value able to close the style element could put script into a page
// that the browser opens with file access.
bool plainColour(std::string_view c) {
  for (char ch : c) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == ' ' || ch == '#' || ch == '(' ||
                    ch == ')' || ch == ',' || ch == '.' || ch == '%' || ch == '+' || ch == '-' ||
                    ch == '/';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

writtenPage writePage(htmlWriter& w, const json::Value& node, std::string_view background,
                      std::string_view head) {
  std::string body = w.node(node, json::Value(), 0);
  std::vector<std::string> warnings = w.warnings;
  if (!plainColour(background)) {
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
  if (auto it = boxes.find(schema::NodeID(node)); it != boxes.end()) {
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
