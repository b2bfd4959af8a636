// Steps shared by the tracing roads: reading and joining the fill colours of traced paths,
// the border colour of a work image, and the SVG wrapper that scales a trace to its source.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trace/color.h"
#include "trace/image.h"

namespace vantle::trace {

// A fill written as "#rrggbb" or "rrggbb" (either case, white space around it ignored); none
// for anything else, three-digit forms and names such as "none" included.
std::optional<RGB> parseHex(std::string_view s);

// The colour that dominates the border pixels of img (first and last row and column), none
// when any of them has alpha below 128. Each distinct border colour is supported by every
// border pixel closer than joinDist to it; the best supported wins, then the more frequent,
// then the first seen.
std::optional<RGB> borderColor(const Image& img);

// The fill text and id of one traced path.
struct JoinedFill {
  std::string Fill;  // "#rrggbb"
  std::string ID;    // "Background", "Background color" or "Color <n>"
};

// Joins the fills of traced paths that vtracer gave slightly different colours: each fill
// takes the most frequent real pixel colour of work near it, fills closer than joinDist form
// one group under the largest one's colour, and the group matching the border colour becomes
// the background. Returns one fill and id per path, in path order.
std::vector<JoinedFill> joinFills(const Image& work, std::span<const RGB> fills);

// An svg root of the source's size (viewBox 0 0 W H) holding one g that scales the work
// grid's coordinates (w by h) up to it, with a line break and then body inside.
std::string wrapSize(int w, int h, int W, int H, std::string_view body);

}  // namespace vantle::trace
