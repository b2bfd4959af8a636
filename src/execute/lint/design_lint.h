// The design lint: after a run, the screens it touched are checked against design rules and
// what is wrong comes back as warning sentences of the run's result, never as a failure.
//
// A screen is a top-level frame that is no component, no component set and has square
// corners. The working tree is laid out and expanded once per call, only when a screen was
// chosen; every check of every screen reads the same boxes and expanded copies. The findings of
// all screens are ordered by kind (the lower kind first, findings of one kind in the order they
// were made) and the first lintLimit of them are shown, plus one line counting the rest.
//
// The checks live beside this file, one group per file (lint_fit.cpp, lint_collisions.cpp,
// lint_colour.cpp, lint_blocks.cpp, lint_margins.cpp, lint_fixed.cpp, lint_links.cpp).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "execute/lint/overlap.h"
#include "json/value.h"
#include "layout/box.h"

namespace vantle::execute {

// The kinds of findings; the value is the sort key.
inline constexpr int lintOverflow = 0;     // content runs past its container
inline constexpr int lintCollision = 1;    // text placed by x/y lies over other text
inline constexpr int lintEmptyImage = 2;   // an image fill with no image
inline constexpr int lintBrokenLink = 3;   // a link to a screen that is gone or on another page
inline constexpr int lintLoop = 4;         // screens moving on after a delay for ever
inline constexpr int lintFixed = 5;        // fixed layers that scroll away
inline constexpr int lintTouching = 6;     // blocks that touch with no space between them
inline constexpr int lintEdgeToEdge = 7;   // rounded cards running edge to edge
inline constexpr int lintContrast = 8;     // text hard to read against its background
inline constexpr int lintWrapped = 9;      // short text broken onto more lines than it should
inline constexpr int lintMargins = 10;     // blocks off the screen's usual side margin
inline constexpr int lintSmallText = 11;   // text too small to read on a phone

// How many findings one run shows.
inline constexpr size_t lintLimit = 5;

// A screen at most this wide is a phone screen, where text under minMobileText px is too small.
inline constexpr double mobileWidth = 500;
inline constexpr double minMobileText = 10;

// One finding: its kind and the whole warning sentence.
struct lintFinding {
  int kind = 0;
  std::string text;

  friend bool operator==(const lintFinding&, const lintFinding&) = default;
};

// A colour of the checks: red, green, blue and alpha from 0 to 1, not premultiplied.
struct rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;

  friend bool operator==(const rgba&, const rgba&) = default;
};

// A hex colour: "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" in either case, blanks around it
// allowed. Anything else gives all zeros and false.
std::pair<rgba, bool> parseRGBA(std::string_view text);

// c composed over below; the result is opaque.
rgba over(const rgba& c, const rgba& below);
// "#RRGGBB" of c, each channel rounded half away from zero; alpha is not printed.
std::string hex(const rgba& c);
// The WCAG 2 relative luminance of c; alpha is ignored.
double luminance(const rgba& c);
// The WCAG 2 contrast ratio of two colours, 1 and up.
double contrastRatio(const rgba& a, const rgba& b);

// The node's fill as one plain colour, its alpha multiplied by the node's opacity; false for a
// gradient, an image or a colour that is no hex colour.
std::pair<rgba, bool> solidFill(const json::Value& node);
// The node's font weight: a number, a numeric string, "bold" (700) or "semibold" (600) in any
// case; 400 otherwise.
double fontWeightOf(const json::Value& node);
// Whether outer covers inner, half a pixel short on any side allowed.
bool covers(const layout::Box& outer, const layout::Box& inner);
// The node's "opacity" when it is a number from 0 up to but not including 1; else 1.
double opacityOf(const json::Value& node);

// True when a and b are less than half a pixel apart: the tolerance of every position and size
// the checks compare.
bool near(double a, double b);

// The distinct items in first-seen order, at most three, each repeated one followed by " (n×)",
// joined by sep; more distinct items add sep and "and n more". Empty for no items.
std::string listOf(const std::vector<std::string>& items, std::string_view sep);

// The sides of a block, as the touching check names them.
inline constexpr int sideTop = 0;
inline constexpr int sideRight = 1;
inline constexpr int sideBottom = 2;
inline constexpr int sideLeft = 3;

// A painted surface and the paint key it shows (paintKey).
struct ink {
  layout::Box box;
  std::string paint;
};
struct namedInk : ink {
  json::Value node;
};

// A block of the side-margin check: a layer and its left inset, its box's X minus the screen's
// X in canvas pixels.
struct block {
  json::Value node;
  double inset = 0;
};

// What the checks of one screen read; no check changes it.
struct screenLint {
  json::Value screen;           // the expanded copy of the screen
  layout::Box box;              // the screen's box
  const layout::Boxes& boxes;   // the boxes of every laid-out node of the screen (and maybe more)
  rgba canvas;                  // the colour behind the screen
  bool canvasOk = true;         // false when the page's background is no hex colour

  // The screen's label (layerLabel).
  std::string name() const;
  // The node's box; a zero box when it has none.
  layout::Box boxOf(const json::Value& node) const;
  // The node's object children, in order, that have a box of positive width and height.
  std::vector<json::Value> drawn(const json::Value& node) const;
  // visitor(child, parent) for every node reached from the screen through drawn, depth first,
  // each before its own children; never for the screen itself.
  void walk(const std::function<void(const json::Value& child, const json::Value& parent)>&
                visitor) const;

  // Children of auto-layout rows and columns that run visibly past the inside of their
  // container: at most one finding of kind lintOverflow.
  std::vector<lintFinding> overflow() const;
  // The drawn children of node that take part in its flow (not "absolute").
  std::vector<json::Value> placed(const json::Value& node) const;
  // The row's children running past its inside, as one text; none when they fit or it cannot
  // be seen against surface.
  std::vector<std::string> rowOverflow(const json::Value& node, const json::Value& surface) const;
  // One text per child of the column wider than its inside and seen against surface.
  std::vector<std::string> columnOverflow(const json::Value& node,
                                          const json::Value& surface) const;
  // Whether content spanning left to right inside node shows as overflow against surface, the
  // nearest painted node at or above node.
  bool shows(double left, double right, const json::Value& node,
             const json::Value& surface) const;
  // Short single-line texts that the layout broke onto two or more lines: at most one finding
  // of kind lintWrapped.
  std::vector<lintFinding> wrapped() const;

  // Layers with an image fill that has no image: at most one finding of kind lintEmptyImage.
  std::vector<lintFinding> emptyImages() const;
  // Text that does not stand out from what is composed beneath it: at most one finding of kind
  // lintContrast.
  std::vector<lintFinding> contrast() const;
  // The problem of one text, path being its ancestors from the screen down to its parent;
  // empty when it passes or cannot be judged.
  std::string textContrast(const json::Value& text, const std::vector<json::Value>& path) const;
  // Text under minMobileText px on a phone screen: at most one finding of kind lintSmallText.
  std::vector<lintFinding> smallText() const;

  // Text placed by x/y over other text: at most one finding of kind lintCollision.
  std::vector<lintFinding> collisions() const;
  // The pairs that finding lists, "a" runs into "b", in the order they are met.
  std::vector<std::string> collidingPairs() const;
  // Whether a text box inside a overlaps a text box inside b.
  bool textsMeet(const json::Value& a, const json::Value& b) const;
  // The boxes of the texts in n: n's own when it is a text, else those of its drawn children.
  std::vector<layout::Box> texts(const json::Value& n) const;

  // Neighbours of a row or column whose surfaces sit flush: at most one finding of kind
  // lintTouching.
  std::vector<lintFinding> touching() const;
  // The surfaces n shows on side: n itself when it paints, else those of its children in the
  // flow whose edge lies on that side of n.
  std::vector<namedInk> inks(const json::Value& n, int side) const;
  // The first pair of as and bs that meet along an edge without reading as one block,
  // as "a" touches "b"; empty when none does. vertical: as lie above bs, else left of them.
  std::string meet(const std::vector<namedInk>& as, const std::vector<namedInk>& bs,
                   bool vertical) const;

  // Blocks whose left inset differs a little from the one most blocks share, or that touch
  // the screen's left edge: at most one finding of kind lintMargins.
  std::vector<lintFinding> margins() const;
  // The blocks of n in the order the walk down the screen's spine finds them: full-width bands
  // are looked into, anything else that starts a line of content is a block.
  std::vector<block> spine(const json::Value& n) const;
  // Whether the box spans the screen's width, within half a pixel on both edges.
  bool full(const layout::Box& b) const;
  // Whether no other of kids sharing kid's vertical band lies more than half a pixel to its
  // left.
  bool leftmost(const json::Value& kid, const std::vector<json::Value>& kids) const;

  // Fixed layers that the browser pins to a rotated, flipped or blurred screen instead of the
  // viewport, so that they scroll away in Present: at most one finding of kind lintFixed.
  std::vector<lintFinding> unfixed() const;
};

// Whether one of the node's object children has an instance-path id ("/" in it): the node is
// an expanded component instance.
bool instanceContent(const json::Value& node);

// What the node visibly paints as a comparable key: its fill's colour in lower case, "image "
// and the image's address, or a key of its own for any other visible fill; else its stroke's
// colour in lower case when a side of it is wider than 0. Icons, texts, groups and booleans
// paint no surface: false.
std::pair<std::string, bool> paintKey(const json::Value& node);

// Whether a fill value shows anything: a paint object unless disabled, a list when any layer
// shows, a colour unless empty, "none", "transparent" or a hex colour of zero alpha.
bool visibleFill(const json::Value& fill);

// All corners rounded: the corner radii are given and every one is above 0.
bool roundedAllRound(const json::Value& node);

// Filled blocks rounded all round that span the screen's width but not its height, found in
// the screen as stored (instances are not entered, nor cards in cards): at most one finding of
// kind lintEdgeToEdge.
std::vector<lintFinding> edgeToEdgeCards(const json::Value& screen, const layout::Box& sb,
                                         const layout::Boxes& boxes);

// The warning lines of findings: ordered by kind (stably), the first lintLimit texts as they
// are, and for more "n more design issue(s) not shown; fix these and run again to see them".
std::vector<std::string> lintLines(std::vector<lintFinding> findings);

// Lints the screens the run touched (layers: touchedLayers of the run's working tree) and adds
// the lines to its warnings. Lays out and expands nothing when no screen qualifies; lays out
// and expands the chosen screens alone when their groups allow it (canvasLayers::alone).
void lintScreens(const lintView& run, const canvasLayers& layers);

}  // namespace vantle::execute
