// The CSS of an element's box: where it sits, how large it is, the flexbox that reproduces the
// node's auto layout, and its background, stroke, corners, clipping, opacity and transform. The
// HTML writer builds one declaration list per node from here and appends text, icon and preview
// declarations of its own.
//
// Auto layout has already been computed into the boxes; the CSS still states it as flexbox so
// that the browser arranges (and the exported code keeps) the same rows and columns.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "execute/paint/markup.h"
#include "execute/paint/paint.h"
#include "json/value.h"
#include "layout/box.h"

namespace vantle::execute {

// The axes along which a written frame scrolls.
struct scrollingAxes {
  bool x = false;
  bool y = false;

  friend bool operator==(const scrollingAxes&, const scrollingAxes&) = default;
};

// Node id → its scrolling axes, for every written node that scrolls.
using scrollMap = std::map<std::string, scrollingAxes, std::less<>>;

// The declarations of the node's box, in writing order: position, size (width then height),
// grow, flex layout, background, stroke, corners, clipping, opacity, transform, effects. parent
// is null for the node at the top of the written tree. boxes gives the node's laid-out size
// (a zero box when it has none); scrolls must already hold the node and its parent when they
// scroll.
std::vector<decl> boxDecls(const json::Value& node, const json::Value& parent,
                           const layout::Boxes& boxes, const scrollMap& scrolls);
// The same for a caller that already knows whether the node is drawn as inline SVG
// (drawnAsPath of the node and its box), which paints its own fill and stroke.
std::vector<decl> boxDecls(const json::Value& node, const json::Value& parent,
                           const layout::Boxes& boxes, const scrollMap& scrolls, bool drawnAsSVG);

// Whether the node has a drawn child that the CSS places absolutely: any child when the node
// does not lay its children out in a flow, else a child whose "layoutPosition" is "absolute".
bool hasAbsoluteChild(const json::Value& node);

// The CSS padding of the node's "padding" in its shortest form; "" for none.
std::string cssPadding(const json::Value& node);

// "justify-content" for a "justifyContent" value; "" for the browser's default.
std::string_view cssJustify(const json::Value& value);
// "align-items" for an "alignItems" value; "flex-start" unless another one is asked for.
std::string_view cssAlign(const json::Value& value);

// The CSS background of a fill value: its visible layers, topmost first; "" when nothing is
// painted.
std::string cssBackground(const json::Value& fill);

// One background layer of a paint. Only the bottom layer may be a bare colour in CSS, so a
// colour above it is written as a one-colour gradient. "" when the layer cannot be drawn (an
// image whose URL may not be loaded, a gradient without stops).
std::string css(const paint& p, bool bottom);

}  // namespace vantle::execute
