// Settling a run's working tree before it is committed.
//
// Snippets may write letter spacing in relative units ("-0.02em", "10%"); the canvas and the
// exporters read pixels, so every touched node's text value is turned into a number of pixels
// here. Settling also refits groups, clears the "in progress" flag of screens the actor has
// moved on from, and adds the overlap and design-lint warnings. It looks only at what the run
// touched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "execute/lint/overlap.h"
#include "execute/shapes/group_refit.h"
#include "json/value.h"

namespace vantle::execute {

struct runtimeState;

// Settles st's working tree: letter spacing (whose error fails the run), group refit,
// placeholders, then, unless the run asked for none, overlap and lint warnings.
base::Status settle(runtimeState& st);
// The same with the touched top-level layers (touchedLayers, overlap.h) and the groups to refit
// (groupsTouched) already found in the tree as the run left it: converting letter spacing and
// refitting groups change no layer, id or list, only members of the nodes found.
base::Status settle(runtimeState& st, const canvasLayers& layers,
                    const std::vector<touchedGroup>& groups);

// Converts the "letterSpacing" of every touched node (and everything below it) to pixels.
base::Status settleLetterSpacing(runtimeState& st);

// Fills st.out.screens with the top-level layers that hold a touched node and clears "placeholder"
// on the actor's earlier screens that this run left behind.
void settlePlaceholders(runtimeState& st);

// Converts the "letterSpacing" of every style of styles in place; the first error is returned
// as "SetTextStyles: <name>: <cause>" and the styles before it stay converted.
base::Status textStyleLetterSpacing(runtimeState& st, json::Value styles);

// A letter spacing in pixels: text in "em" scales by fontSize, "%" by fontSize/100, "px" or no
// unit by 1, rounded to 4 decimals. Anything not text, and "$variable" references, come back
// unchanged.
base::Result<json::Value> letterSpacingPx(const json::Value& v, double fontSize);

// The font size to convert with: size when above 0, else 16 with a warning when v is relative.
double sizeOr16(runtimeState& st, double size, const json::Value& v, std::string_view what);

// n rounded to 4 decimal places (half away from zero on the printed digits).
double roundPx(double n);

}  // namespace vantle::execute
