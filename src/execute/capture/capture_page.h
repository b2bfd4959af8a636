// Whole HTML pages around one drawn node: the preview page the web client shows in a sandboxed
// frame, and the page the headless browser captures for image exports, screenshots and
// thumbnails. The top element carries the id "vantle-root" in both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "execute/html/html_writer.h"
#include "json/value.h"
#include "layout/box.h"
#include "layout/measure.h"

namespace vantle::execute {

struct writtenPage {
  std::string html = {};
  std::vector<std::string> warnings = {};
};

// The HTML5 document around w's markup of node:
//   <!DOCTYPE html>, <html>, <head>, <meta charset="utf-8">, head, the play-mode sheet when w
//   plays, <style>*{box-sizing:border-box}html,body{margin:0;background:<background>}</style>,
//   </head>, <body>, the node, </body>, </html>
// each on a line of its own. The background goes inside a style element, so a value holding
// anything but letters, digits, blanks and # ( ) , . % + - / is replaced by "transparent" with
// a warning after the writer's own.
writtenPage writePage(htmlWriter& w, const json::Value& node, std::string_view background,
                      std::string_view head);

// The web client's preview page: node ids on every element, play mode, the root id, and
// "html,body{overflow:hidden}" after head, ahead of the play-mode sheet. measurer gives text
// without a line height of its own the height the layout measured (none: not measured).
writtenPage canvasPage(const json::Value& node, const layout::Boxes& boxes,
                       std::string_view background, std::string_view head,
                       const layout::Measurer* measurer);

// The page the browser captures: the root id only, no node ids, no play mode, no measurer.
// A turned node's box reaches above and left of where the element is laid out, where the
// browser paints nothing; the element is moved by half of what turning adds to each side so
// that its turned box starts at the page's origin.
writtenPage capturePage(const json::Value& node, const layout::Boxes& boxes,
                        std::string_view background, std::string_view head);

}  // namespace vantle::execute
