// Code export: nodes as one HTML text with inline CSS ("html-css") or utility classes
// ("html-tailwind"), optionally inside a whole document that links their web fonts, then
// pretty-printed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"
#include "layout/box.h"

namespace vantle::render {
class FontSet;
}

namespace vantle::execute {

// A step applied to each node copy before it is drawn (it may change the copy in place).
using prepareStep = std::function<void(const json::Value&)>;

// Where each exported node comes from: the copy to draw for an id, or the refusal that ends
// the export.
using nodeSource = std::function<base::Result<json::Value>(const std::string& id)>;

// The ids in order, each taken from source (its refusals are the result's error), prepared, its
// fonts collected and drawn by one writer, so element ids run on across the nodes; the writer's
// warnings are appended to warnings. The bodies are assembled (assembleHTML, with the font
// links, one per line, when webFonts is set) and pretty-printed (formatHTML). names puts each
// node's name on its element as data-layer.
base::Result<std::string> htmlExport(const nodeSource& source, const layout::Boxes& boxes,
                                     const std::vector<std::string>& ids, std::string_view format,
                                     bool scaffold, bool names, bool webFonts,
                                     const prepareStep& prepare,
                                     std::vector<std::string>& warnings);

// Adds the text style of every drawn text at or under node to fonts. A node that is not drawn
// is skipped with everything inside it.
void collectFonts(const json::Value& node, render::FontSet& fonts);

}  // namespace vantle::execute
