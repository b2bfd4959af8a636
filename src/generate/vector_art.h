// Vector art for a frame: the steps that "svg" and "vectorize-image" generations share. The
// options of a drawing (palette and background) are applied to every parsed drawing, the
// streamed drawing is shown as live sketches on the document's bus, and a raster maker that
// draws art for tracing gets a flat-art prompt.
//
// Only what the SVG reader builds ever leaves these steps: the markup of a service, an agent
// program or a tracer is parsed and dropped, never stored or forwarded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "doc/document.h"
#include "doc/pending.h"
#include "execute/script/svg_options.h"
#include "json/value.h"
#include "providers/anthropic.h"
#include "svgx/reader.h"

namespace vantle::generate {

// Drops the drawing's background when asked (the leading shapes that cover the canvas), then
// snaps every colour to the palette (none: colours stay). Returns how many shapes were dropped.
int apply(const execute::SVGOptions& opts, svgx::Result& res);

// The prompt that asks a raster maker for art that traces well.
std::string flatArt(std::string_view prompt, const std::vector<std::string>& palette);

// One colour text for a sketch: a colour text as it is, a gradient's first colour, else "none".
std::string sketchPaint(const json::Value& paint);

// The "sketch" event data of a parsed drawing: {"pendingId", "nodeId", "viewBox", "paths"}.
json::Value sketchData(const doc::Pending& rec, const svgx::Result& res);

// The on-text callback of one streamed drawing: after text that completed a tag and changed the
// closed markup, it queues a "sketch" with every shape drawn so far (options applied) on d's bus,
// without waiting. It never fails; d and the callback live as long as one provider call.
providers::OnText svgSketcher(doc::Document& d, const doc::Pending& rec,
                              const execute::SVGOptions& opts);

}  // namespace vantle::generate
