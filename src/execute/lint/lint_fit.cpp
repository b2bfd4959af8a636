// Layouts that do not fit: children of rows and columns running past the inside of their
// container, and short texts that the layout broke onto several lines.
#include <cmath>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "execute/lint/design_lint.h"
#include "execute/paint/markup.h"
#include "execute/proto/scroll.h"
#include "layout/layout.h"
#include "layout/measure.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

// Up to this many characters a text is a label that should sit on one line; up to
// numberText when it holds a digit (a price, a date, a count).
constexpr size_t shortText = 24;
// Both limits are inclusive and count characters, not bytes: 24 without a digit is still a label,
// 41 is too long even with a digit.
constexpr size_t numberText = 40;

// Needs the exact string "absolute"; with any other value the child counts as part of the row or
// column.
bool fitAbsolute(const json::Value& node) {
  const json::Value* pos = node.Find("layoutPosition");
  return pos != nullptr && pos->IsString() && pos->AsString() == "absolute";
}

// A flag is set by a JSON true alone. A missing key, a number or the string "true" counts as off.
bool fitFlag(const json::Value& node, std::string_view key) {
  const json::Value* v = node.Find(key);
  return v != nullptr && v->IsBool() && v->AsBool();
}

// The width inside the node's left and right padding.
double innerWidth(const layout::Box& b, const json::Value& node) {
  const layout::Sides pad = layout::PaddingSides(node.Get("padding"));
  return b.W - pad.Left - pad.Right;
}

}  // namespace

// Absolute children are left out because they do not take up room in the row or column, so their
// place says nothing about whether its content fits.
std::vector<json::Value> screenLint::placed(const json::Value& node) const {
  std::vector<json::Value> out;
  for (json::Value& kid : drawn(node)) {
    if (!fitAbsolute(kid)) out.push_back(std::move(kid));
  }
  return out;
}

// Tells whether a reader can notice content spanning left to right leave its container. The
// surface is the nearest painted layer, either the node itself or an ancestor. Running past its
// edge by more than half a pixel always shows; leaving an unpainted node while staying on the
// surface does not.
bool screenLint::shows(double left, double right, const json::Value& node,
                       const json::Value& surface) const {
  const layout::Box sb = boxOf(surface);
  if (left < sb.X - 0.5 || right > sb.X + sb.W + 0.5) return true;
  if (schema::NodeID(surface) != schema::NodeID(node)) return false;
  // A painted container shows content that eats more than half of its side padding.
  const layout::Sides pad = layout::PaddingSides(node.Get("padding"));
  // With 16 px of padding, content reaching 12 px into it is reported, while exactly 8 px is still
  // let pass.
  return (sb.X + pad.Left) - left > pad.Left * 0.5 ||
         right - (sb.X + sb.W - pad.Right) > pad.Right * 0.5;
}

std::vector<std::string> screenLint::rowOverflow(const json::Value& node,
                                                 const json::Value& surface) const {
  const std::vector<json::Value> kids = placed(node);
  if (kids.empty()) return {};
  const double inner = innerWidth(boxOf(node), node);
  double left = 0;
  double right = 0;
  for (size_t i = 0; i < kids.size(); i++) {
    const layout::Box b = boxOf(kids[i]);
    // The first child sets the range, otherwise a row far from x = 0 would seem to start there.
    // Measuring the outer edges takes in the gaps: three 100 px blocks with gaps of 10 span 320.
    left = i == 0 ? b.X : std::min(left, b.X);
    right = i == 0 ? b.X + b.W : std::max(right, b.X + b.W);
  }
  const double by = (right - left) - inner;
  // Less than one pixel over is taken as rounding. The negated form also turns away a value that
  // is not a number.
  if (!(by >= 1) || !shows(left, right, node, surface)) return {};
  return {fmt::format("{} runs {}px past the right edge of {}", base::Quote(layerLabel(kids.back())),
                      fnum(std::round(by)), base::Quote(layerLabel(node)))};
}

// Unlike a row, a column stacks its children, so each is measured against the inner width alone
// and each that is too wide gets its own entry.
std::vector<std::string> screenLint::columnOverflow(const json::Value& node,
                                                    const json::Value& surface) const {
  const double inner = innerWidth(boxOf(node), node);
  std::vector<std::string> out;
  for (const json::Value& kid : placed(node)) {
    const layout::Box b = boxOf(kid);
    const double by = b.W - inner;
    if (by >= 1 && shows(b.X, b.X + b.W, node, surface)) {
      out.push_back(fmt::format("{} is {}px wider than the inside of {}",
                                base::Quote(layerLabel(kid)), fnum(std::round(by)),
                                base::Quote(layerLabel(node))));
    }
  }
  return out;
}

std::vector<lintFinding> screenLint::overflow() const {
  std::vector<std::string> texts;
  std::function<void(const json::Value&, const json::Value&, bool)> visit =
      [&](const json::Value& node, const json::Value& above, bool top) {
        // A painted node becomes the surface for itself and for what it holds; an unpainted one
        // passes on the surface it was given.
        const json::Value& surface = paintKey(node).second ? node : above;
        // Content that is clipped or can be scrolled sideways is not reported. This spares just
        // the node's own children: the descent below goes on regardless.
        if (!fitFlag(node, "clip") && !scrollAxes(node, top).x) {
          const std::string lay = schema::Layout(node);
          std::vector<std::string> more;
          if (lay == "vertical") more = columnOverflow(node, surface);
          if (lay == "horizontal") more = rowOverflow(node, surface);
          for (std::string& t : more) texts.push_back(std::move(t));
        }
        for (const json::Value& kid : drawn(node)) visit(kid, surface, false);
      };
  // The screen starts as its own surface, so even an unpainted screen gives the edge that content
  // must not pass.
  visit(screen, screen, true);
  if (texts.empty()) return {};
  return {lintFinding{
      lintOverflow,
      fmt::format("in {}, content runs past its container: {}; let text wrap with width: "
                  "\"fill_container\", shorten it, or make room with a smaller gap, padding or "
                  "font",
                  base::Quote(name()), listOf(texts, "; "))}};
}

std::vector<lintFinding> screenLint::wrapped() const {
  std::vector<std::string> texts;
  walk([&](const json::Value& node, const json::Value&) {
    if (schema::NodeType(node) != "text") return;
    const json::Value* content = node.Find("content");
    if (content == nullptr || !content->IsString()) return;
    const std::string_view trimmed = base::TrimSpace(content->AsString());
    // A text with a line break of its own is meant to take several lines.
    if (trimmed.empty() || trimmed.find_first_of("\n\r") != std::string_view::npos) return;
    // With a height set, the box no longer tells how many lines the text needs. A null height
    // counts as not set.
    if (const json::Value* h = node.Find("height"); h != nullptr && !h->IsNull()) return;
    // Counts code points, so accented letters do not make a label seem longer than it reads.
    const size_t n = base::utf8::Count(trimmed);
    if (n > numberText) return;
    if (n > shortText && trimmed.find_first_of("0123456789") == std::string_view::npos) return;
    const layout::TextStyle style = layout::TextStyleOf(node);
    const double line = style.LineHeight > 0 ? style.LineHeight : 1.2 * style.Size;
    const layout::Box b = boxOf(node);
    // The line count is derived from the height of the box and rounded: at a line height of 20, a
    // height of 29 is one line and 30 is two.
    const double lines = std::round(b.H / line);
    if (lines >= 2) {
      texts.push_back(fmt::format("{} {} on {} lines in {}px", base::Quote(layerLabel(node)),
                                  base::Quote(trimmed), static_cast<long long>(lines),
                                  fnum(b.W)));
    }
  });
  if (texts.empty()) return {};
  return {lintFinding{
      lintWrapped,
      fmt::format("in {}, short text breaks onto more lines than it should: {}; let it hug its "
                  "text with textGrowth: \"auto\", give it more width, or shorten it",
                  base::Quote(name()), listOf(texts, ", "))}};
}

}  // namespace vantle::execute
