// The HTML writer: a node and everything inside it as nested elements whose inline CSS (or
// utility classes) reproduces the design. Frames with auto layout become flex containers,
// children of groups and other free containers sit absolutely at their coordinates, shapes that
// CSS cannot draw, paths, booleans and icons become inline SVG, text becomes spans. The
// preview route, capture pages and code export all draw through it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "execute/html/box_css.h"
#include "execute/paint/markup.h"
#include "json/value.h"
#include "layout/box.h"
#include "layout/measure.h"

namespace vantle::execute {

// The options and running state of one writing job: one page or one export, never reused.
// Code export writes all its nodes with one writer, so ids and warnings run on across them.
struct htmlWriter {
  // Which way a written node scrolls.
  using axes = scrollingAxes;

  // Measures the line height of text whose style gives none; none: no text is measured.
  const layout::Measurer* measure = nullptr;
  bool tailwind = false;              // utility classes instead of style attributes
  bool layerNames = false;            // every element carries the node's name as data-layer
  bool nodeIDs = false;               // every element carries data-pid (and data-ptype for paths)
  layout::Boxes boxes = {};           // the laid-out boxes of the tree being written
  std::string rootID = {};            // the id attribute of the top element ("" for none)
  std::vector<std::string> warnings = {};  // what could not be drawn, in order
  int nextID = 0;                     // the last number newID handed out
  bool play = false;                  // the interactive preview: marks of scrolling and fixed layers
  json::Value root = {};              // the node most recently written as a top node
  scrollMap scrolls = {};             // node id → axes, for every written node that scrolls

  // A new element id for a definition: "vantle-" + prefix + the next number, so the first id
  // of a writer ends in 1 and no two ids of one writer are alike. Shapes, paths and boolean
  // nodes get it as their idMaker.
  std::string newID(std::string_view prefix);

  // What play mode adds to one element: attribute text (with its leading blank) and
  // declarations that go after the element's own.
  struct marks {
    std::string attrs = {};
    std::vector<decl> decls = {};

    friend bool operator==(const marks&, const marks&) = default;
  };

  // The play-mode marks of a node whose parent is given (not an object for the top node): a
  // frame in `scrolls` gets data-scroll ("x", "y" or "both"); a direct child of a frame `root`
  // with "scrollPosition" "fixed" gets data-fixed ("top" or "bottom") with --fixed-pos
  // ("sticky" in a row or column unless "layoutPosition" is "absolute", else "fixed") and its
  // distance to that edge of the root's box as --fixed-top or --fixed-bottom. Anything else
  // gets nothing.
  marks scrollMarks(const json::Value& node, const json::Value& parent) const;

  // The style sheet that makes the marks scroll and pin while the page's html element has the
  // class "play"; when `root` has "clip" true and `rootID` is set, the top element then clips.
  std::string playStyle() const;

  // The markup of the node and everything below it, two spaces per indent level, every element
  // ending with a line feed; "" for a node that is not drawn. parent is null for the top node,
  // which gets rootID and becomes root.
  std::string node(const json::Value& node, const json::Value& parent, int indent);

  // The declarations as one attribute with its leading blank: utility classes when tailwind is
  // set, else a style attribute ("prop:val" joined by ";"); "" for no declarations.
  std::string attr(const std::vector<decl>& decls) const;

  // The text CSS of a text node: its font, size and line height (the measured height of "Hg"
  // when the node gives none and the writer has a measurer), weight, style, letter spacing and
  // wrapping (none when its width hugs), then colour, alignment and decoration.
  std::vector<decl> textDecls(const json::Value& node) const;

  // The box, layout and effect declarations of the node under parent (null at the top).
  std::vector<decl> boxDecls(const json::Value& node, const json::Value& parent) const;

 private:
  void appendAttr(std::string& out, const std::vector<decl>& decls) const;
  void write(std::string& out, const json::Value& node, const json::Value& parent, int indent);
  // The id maker handed to shapes, paths and booleans.
  idMaker ids();
};

}  // namespace vantle::execute
