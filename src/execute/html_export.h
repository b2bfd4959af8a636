// Code export: nodes as one HTML text with inline CSS ("html-css") or utility classes
// ("html-tailwind"), optionally inside a whole document that links their web fonts, then
// pretty-printed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"
#include "layout/box.h"
#include "schema/variables.h"

namespace vantle::execute {

// A step applied to each node copy before it is drawn (it may change the copy in place).
using prepareStep = std::function<void(const json::Value&)>;

// The ids in order, each taken with exportSource for theme (its refusals are the result's
// error), prepared, its fonts collected and drawn by one writer, so element ids run on across
// the nodes; the writer's warnings go to st's warnings. The bodies are assembled (assembleHTML,
// with the font links, one per line, when the engine's web fonts are on) and pretty-printed
// (formatHTML). names puts each node's name on its element as data-layer.
base::Result<std::string> htmlExport(runtimeState& st, const json::Value& expanded,
                                     const layout::Boxes& boxes,
                                     const std::vector<std::string>& ids, std::string_view format,
                                     const schema::ThemeSelection& theme, bool scaffold,
                                     bool names, const prepareStep& prepare);

}  // namespace vantle::execute
