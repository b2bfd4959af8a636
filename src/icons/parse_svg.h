// Reading a downloaded icon's SVG file, which ends up inside the HTML and SVG the daemon writes.
#pragma once

#include <optional>
#include <string_view>

#include "icons/icon.h"

namespace vantle::icons {

// The first svg element of markup (up to its last closing tag): the root's viewBox and fill
// attributes as written and its inner markup, trimmed. Nothing without a viewBox, with an empty
// body, or with a body that holds anything but plain shapes: only path, circle, ellipse, rect,
// line, polyline, polygon and g elements with geometry, paint and transform attributes (no
// script, style, link, event attribute, entity, comment or CDATA, no url() reference).
std::optional<Icon> parseSVG(std::string_view markup);

}  // namespace vantle::icons
