// Auto layout: a box for every visible node of a document, computed from scratch on every call
// and never stored in the document.
//
// The pass works on the expanded canvas (expand.h). A node whose effective layout
// (schema::Layout) is "vertical" or "horizontal" is a flex frame: it places its in-flow
// children in one column or one row inside its padding, with "gap" between them, sizes
// children whose "width"/"height" is "fill" (or "fill_container") by equal shares of the free
// space, distributes the run by "justifyContent" ("end", "center", "space-between",
// "space-around"; underscores accepted) and aligns children across by "alignItems" ("end",
// "center", "stretch"). A child with "layoutPosition" "absolute" leaves the flow and sits at
// its "x" and "y" from the top-left of the padding box. Every other node places its children
// at their own "x" and "y" from its own top-left corner; top-level nodes sit at their "x" and
// "y" on the canvas.
//
// A size that is missing, a keyword ("hug", "fit_content", unknown words) or 0 hugs the
// content; "fill" hugs too outside a flex parent. Content sizes: an icon is "size" square (24
// when unset), shapes their stored "width" and "height", text what the measurer says (wrapped
// at a fixed width), a browser 800 × 600 unless sized, and a container what its children need.
// Nothing wraps, shrinks, clips or is rounded: a run longer than its frame sticks out.
#pragma once

#include <vector>

#include "json/value.h"
#include "layout/box.h"
#include "layout/expand.h"
#include "layout/measure.h"
#include "schema/document.h"

namespace vantle::layout {

// Lays out the expanded canvas of the whole document (every page) and returns a box for every
// visible node, keyed by its id, or by its instance path inside an instance; of two nodes with
// one id the later wins. Text is measured by m; without one, by an Estimator. Never fails:
// malformed members read as 0, empty or the defaults.
Boxes ComputeWith(const schema::Document& doc, const Measurer* m = nullptr);

// The boxes ComputeWith gives some top-level layers of the document (entries of a page's
// children or of the root's), with no box for anything inside them, each laid out on its own.
// A top-level layer's box depends only on the layer, what it holds and the document's
// variables, text styles and components; a layer with a fixed width and height is not looked
// into. Keyed and left out (hidden layers) as ComputeWith does. The two agree while no other
// node of the document has one of these layers' keys (of two, ComputeWith keeps the later's
// box): the caller makes sure of that.
Boxes TopBoxesWith(const schema::Document& doc, const std::vector<json::Value>& layers,
                   const Measurer* m = nullptr);

// The boxes ComputeWith gives some top-level layers of the document and everything inside
// them, each layer laid out on its own, for callers that look into a few layers of a large
// document. Keyed and left out as ComputeWith does; given every top-level layer in document
// order it gives exactly what ComputeWith gives. For fewer layers the two agree while no node
// outside them is laid out under a key of a node inside them: the caller makes sure of that.
Boxes LayerBoxesWith(const schema::Document& doc, const std::vector<json::Value>& layers,
                     const Measurer* m = nullptr);

// The four sides of a padding.
struct Sides {
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  double Left = 0;

  friend bool operator==(const Sides&, const Sides&) = default;
};

// A "padding" value, as CSS reads it: a number for all sides; a list of one (all sides), two
// (top and bottom, then right and left), three (top, right and left, bottom) or four (top,
// right, bottom, left) numbers, where entries that are not numbers count 0. Anything else, an
// empty list and a list of five or more included, is no padding.
Sides PaddingSides(const json::Value& v);

}  // namespace vantle::layout
