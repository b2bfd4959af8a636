// The answers of the preview render, the code export and the image export, and the limits and
// error values that the image export refuses with.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/proto/prototype_data.h"
#include "json/value.h"
#include "layout/box.h"
#include "schema/reactions.h"

namespace vantle::execute {

// A refusal the caller should show as the user's mistake.
inline const base::Error ErrBadExport{"invalid export"};
// The node to export does not exist.
inline const base::Error ErrNoNode{"node not found"};

// The highest image-export scale (a scale of 0 means 1).
inline constexpr double MaxExportScale = 4;
// The largest capture in pixels (32 × 1024 × 1024).
inline constexpr double maxExportPixels = 33554432;

// Image export formats and their content types; any other format is code.
const std::map<std::string, std::string, std::less<>>& ImageTypes();

// The preview page of a node, its boxes and the prototype data of the screen.
struct Rendered {
  std::string html = {};
  layout::Box box = {};
  std::map<std::string, layout::Box, std::less<>> boxes = {};
  std::vector<Hotspot> hotspots = {};
  std::optional<struct AfterDelay> afterDelay = {};
  std::string flowStart = {};
  std::map<std::string, std::string, std::less<>> names = {};  // node id -> name path
  std::vector<std::string> warnings = {};

  // {"html", "box", "boxes", "hotspots"?, "afterDelay"?, "flowStart"?, "names"?, "warnings"?}
  json::Value ToJSON() const;
};

// Exported HTML code.
struct Code {
  std::string html = {};
  std::vector<std::string> warnings = {};

  json::Value ToJSON() const;  // {"html", "warnings"?}
};

// An exported image file; kept in memory only.
struct Image {
  std::string data = {};
  std::string contentType = {};
  std::vector<std::string> warnings = {};
};

}  // namespace vantle::execute
