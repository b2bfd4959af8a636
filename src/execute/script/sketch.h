// Live sketches: an SVG drawing shown on the canvas while its markup is still being written.
//
// While a streamed run waits for an InsertSVG or ReplaceSVG statement to be complete, the text
// after the statements that ran may already begin with the call and part of its markup. The
// sketch closes that markup provisionally, turns it into nodes and shows them as one step of
// the stream's live edit, replacing the previous sketch. When the statement finally runs, the
// stream removes the sketch and hands the call the sketch's ids in the same order, so the
// canvas sees the same nodes updated rather than new ones and the drawing does not flicker.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "schema/document.h"

namespace vantle::execute {

// The draw step found nothing it can draw; the step is dropped.
inline constexpr std::string_view kNothingToSketch = "nothing to sketch";

// The drawing a stream shows for the call being written.
struct sketch {
  std::string fn;       // "InsertSVG" or "ReplaceSVG"
  std::string frameID;  // the frame an InsertSVG sketch added; "" otherwise
  // Every id handed out for this sketch, in the order first asked for; shared by its id sources.
  std::shared_ptr<std::vector<std::string>> ids = std::make_shared<std::vector<std::string>>();
  size_t size = 0;  // length of the closed markup drawn last

  // A fresh id source: hands out ids[0], ids[1], ... and makes new ids only past the end, so
  // every source of one sketch gives the same ids in the same order.
  std::function<std::string()> idSource() const;
};

// The start of an InsertSVG or ReplaceSVG call and its markup so far.
struct svgCallText {
  std::string fn;      // "InsertSVG" or "ReplaceSVG"
  std::string target;  // a name, or a quoted text as written
  std::string markup;  // the literal's text so far, escapes read
  bool ok = false;
};

// s without leading blanks, line ends, semicolons and comments. "" when a comment is unclosed.
std::string_view skipComments(std::string_view s);

// Whether tail (after comments) starts with a sketchable SVG call: an optional declaration and
// assignment, the function, a target (a name or a quoted text without backslashes), a comma and
// the opening quote of the markup. A backquoted literal with a substitution is never sketched.
svgCallText svgCall(std::string_view tail);

// The id a quoted target names, read as the body of a double-quoted string; none when that
// reading fails.
std::optional<std::string> quotedTarget(std::string_view quoted);

// Removes the first node with this id (depth first from the root's children) from its parent.
// Nothing happens for "" or an id not found.
void removeNode(schema::Document& work, std::string_view id);

}  // namespace vantle::execute
