// Parallel variants: one prompt makes one frame per variant beside the existing design (or one
// copy per variant of the selected frame), starts one agent session per frame, and, once all of
// them have finished, moves the frames apart so that none overlaps another layer. These are the
// placement helpers; the runner itself is AgentService::runVariants (variants.cpp).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.h"

namespace vantle::engine {

// Space between variant frames, and between a moved frame and what it was moved past.
inline constexpr double variantGap = 200;
// The size of an empty variant frame.
inline constexpr double variantWidth = 1440;
inline constexpr double variantHeight = 900;

// Where a top-level layer stands on its page.
struct rect {
  std::string ID;
  std::string Name;
  std::string Type;
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;
};

// One rect per child record of a document overview, in order, placed by its "box" (0 where
// the box or one of its numbers is missing).
std::vector<rect> topRects(const json::Value& overview);

// Whether two rects overlap; touching edges do not.
bool overlaps(const rect& a, const rect& b);

// New positions for the variants, in order, so that none overlaps the others nor the other
// layers: a variant that overlaps nothing placed before it stays; one that does is first put
// gap right of the last placed rect (at that rect's y; not for the first variant), then pushed
// gap right of each placed rect it still overlaps, the first in placed order each time. Only
// moved variants are in the answer.
std::map<std::string, std::pair<double, double>> arrange(const std::vector<rect>& variants,
                                                         const std::vector<rect>& others,
                                                         double gap);

// The base of the variant frames' names: the prompt's first line, cut before its first ".",
// "!" or "?" (unless that is its first character), trimmed, and when longer than 40 code
// points cut at its last blank after byte 20 and ended with "…"; "Design" when nothing is left.
std::string variantBase(std::string_view prompt);

// "<base> — Variant <n>".
std::string variantName(std::string_view base, int n);

}  // namespace vantle::engine
