// The layout pass's view of the expanded canvas (internal to the layout component).
//
// Expand builds the expanded canvas as JSON: shallow copies of every node, and with variables
// or text styles a resolved deep copy of all of it. The pass needs a dozen members per node,
// so it reads them once, resolved, into a compact tree that points into the document itself
// and copies only what expansion must make anew (instances, and text nodes whose style or
// font members need resolving). The tree holds the same nodes, keys and member values as
// Expand's result; the tests hold the two to the same boxes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "json/value.h"
#include "layout/layout.h"
#include "layout/measure.h"
#include "schema/document.h"

namespace vantle::layout::pass {

// What a node's type makes of its content size.
enum class Kind : uint8_t { Other, Icon, Shape, Text, Browser };
enum class Justify : uint8_t { Start, End, Center, SpaceBetween, SpaceAround };
enum class Align : uint8_t { Start, End, Center, Stretch };

// A "width" or "height" value: a number is a fixed size, "fill" or "fill_container" fills,
// anything else hugs. A size of 0 always means the content is measured.
struct Axis {
  double size = 0;
  bool fill = false;

  // A size the node sets itself, so its content need not be measured for it.
  bool fixed() const { return !fill && size != 0; }
};

struct Node {
  // The node's members: the document's own node, an expanded instance, or for a text node
  // whose font members need resolving a copy with its text style applied and them resolved.
  const json::Value* json = nullptr;
  std::string key;  // its id in the expanded canvas: the key of its box
  Kind kind = Kind::Other;
  bool flex = false;  // lays its children out in a row or a column
  bool vertical = false;
  bool absolute = false;  // "layoutPosition" "absolute"
  Justify justify = Justify::Start;
  Align align = Align::Start;
  Axis width;
  Axis height;
  double x = 0;
  double y = 0;
  double size = 0;  // of an icon
  double gap = 0;
  Sides pad;
  uint32_t firstKid = 0;  // the children are kids[firstKid, firstKid + kidCount)
  uint32_t kidCount = 0;
  int32_t style = -1;  // of a text node: its TextStyle in Tree::styles
};

struct Tree {
  std::vector<Node> nodes;
  std::vector<uint32_t> kids;
  std::vector<uint32_t> top;      // the top-level nodes, in order
  std::vector<TextStyle> styles;  // read while the text node's members are at hand
  std::deque<json::Value> owned;  // the copies that nodes point into
};

// The expanded canvas of the document (the rules of Expand) as a Tree.
Tree BuildTree(const schema::Document& doc);

// The same for some top-level layers of the document alone (in top, in their order), where a
// layer with a fixed width and height holds no children: its size needs none.
Tree BuildTops(const schema::Document& doc, const std::vector<json::Value>& layers);

// The same with every layer whole: what each holds is there whatever its size.
Tree BuildLayers(const schema::Document& doc, const std::vector<json::Value>& layers);

}  // namespace vantle::layout::pass
