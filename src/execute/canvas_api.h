// Script helpers that place and check work without changing the document: a free spot on the
// canvas (FindEmptySpace), a log line (Print), pictures of nodes (TakeScreenshot) and the icon
// sets (SearchIcons).
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"

namespace vantle::execute {

// FindEmptySpace({width, height, padding?, direction?, nodeId?}) -> {x, y, parentId}.
base::Result<json::Value> findEmptySpace(runtimeState& st, const json::Value& request);

// The log line Print writes for these values: texts as they are, every other value as compact
// JSON (a value JSON cannot hold in its plain text form), joined by single spaces.
std::string printLine(const std::vector<json::Value>& values);

// TakeScreenshot(ids, options?): pictures of nodes, pages or "document" as PNG parts in the
// run's images. Options give the scale, from 0.0625 to 1 (default 1).
base::Result<json::Value> takeScreenshot(runtimeState& st, const json::Value& ids, const json::Value& options);

// SearchIcons(query, library?, limit?) -> [{library, name, variants}].
base::Result<json::Value> searchIcons(runtimeState& st, const json::Value& query, const json::Value& library,
                                      const json::Value& limit);

std::vector<apiFunction> canvasAPI();

}  // namespace vantle::execute
