// The least HTML writer that lets previews, code exports and captures run: every node is an
// absolutely positioned element at its place and size, with its solid fill as background, its
// text content, an <img> for an image fill and inline SVG for path geometry. Auto layout is
// already resolved into the boxes, so no flex rules are written. What it cannot show (gradients
// and other paints) is listed in its warnings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"
#include "layout/box.h"
#include "layout/measure.h"

namespace vantle::execute {

struct runtimeState;

struct htmlWriter {
  layout::Boxes boxes = {};
  std::string rootID = {};            // the id attribute of the outermost element ("" for none)
  bool playMode = false;          // the preview player's page
  bool nodeIDs = false;           // every element carries data-pid (and data-ptype for paths)
  bool tailwind = false;          // utility classes instead of inline styles
  bool layerNames = false;        // every element carries data-name
  const layout::Measurer* measurer = nullptr;
  std::vector<std::string> warnings = {};

  // The markup of the node and everything below it, indented by depth.
  std::string markup(const json::Value& node, int depth = 0);

 private:
  void write(std::string& out, const json::Value& node, const json::Value& parent, int depth,
             bool top);
};

// A whole HTML document around the node's markup: charset, link tags, the play-mode sheet in
// play mode, extraHead, then "*{box-sizing:border-box}html,body{margin:0;background:<colour>}".
struct writtenPage {
  std::string html = {};
  std::vector<std::string> warnings = {};
};
writtenPage writePage(htmlWriter& w, const json::Value& node, std::string_view background,
                      std::string_view links, std::string_view extraHead = {});

// The web client's preview page: play mode, node ids, root "vantle-root" and
// "html,body{overflow:hidden}" after the link tags.
writtenPage canvasPage(const json::Value& node, const layout::Boxes& boxes,
                       std::string_view background, std::string_view links,
                       const layout::Measurer* measurer);

// The code export of the ids in order: each resolved copy (exportSource), prepared by prep,
// then written; one document with the page scaffold when asked. The writer's warnings go to
// st's warnings after those prep added.
base::Result<std::string> htmlExport(runtimeState& st, const json::Value& expanded,
                                     const layout::Boxes& boxes,
                                     const std::vector<std::string>& ids, std::string_view format,
                                     bool scaffold, bool layerNames,
                                     const std::function<void(const json::Value&)>& prep);

}  // namespace vantle::execute
