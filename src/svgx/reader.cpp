/*
 * Turns SVG markup into path nodes in paint order, in two passes over one parsed tree. The first
 * pass gathers gradients by id and CSS rules from the whole document, so a shape may use a
 * gradient or match a sheet that stands after it. The second descends from the root, handing
 * style, transform text and enclosing groups down as copies or const references, so siblings
 * cannot affect each other. A shape becomes a node when it has geometry and something to paint it
 * with. Stored gradients are handles into the pugixml document, which must therefore outlive the
 * parser; ParseDetailed keeps both in one scope.
 */
#include "svgx/reader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "base/gofmt.h"
#include "base/strings.h"
#include "svgx/css.h"
#include "svgx/markup.h"
#include "svgx/values.h"

namespace vantle::svgx {

namespace {

// The presentation state that children inherit.
struct style {
  std::string fill = "#000000";
  std::string stroke = "none";
  // Not painted itself: paint() reads it where a fill or stroke says currentColor.
  std::string color = "#000000";
  // A child's fill-opacity or stroke-opacity replaces its parent's, while opacity multiplies with
  // it.
  double fillOpacity = 1, strokeOpacity = 1, opacity = 1;
  double strokeWidth = 1;
  std::string lineCap, lineJoin, fillRule;
};

const style rootStyle{};

// Starts from a copy of the parent and overwrites just the properties that d sets to something
// usable.
style inherit(const style& parent, const declMap& d) {
  using text = std::pair<std::string_view, std::string style::*>;
  using number = std::pair<std::string_view, double style::*>;
  style s = parent;
  for (const auto& [name, field] :
       {text{"color", &style::color}, text{"fill", &style::fill}, text{"stroke", &style::stroke}}) {
    // The word inherit needs no lookup: skipping the assignment leaves the parent's value from the
    // copy.
    if (std::string_view v = d.get(name); !v.empty() && v != "inherit") s.*field = std::string(v);
  }
  for (const auto& [name, field] : {number{"stroke-width", &style::strokeWidth},
                                    number{"fill-opacity", &style::fillOpacity},
                                    number{"stroke-opacity", &style::strokeOpacity}}) {
    // Text that is no number, inherit included, leaves the parent's value in place.
    if (auto v = parseNum(d.get(name))) s.*field = *v;
  }
  // Opacity compounds down the tree. Each value is held to [0, 1] as CSS does, so an
  // out-of-range value can neither turn a faded parent opaque nor go below nothing.
  if (auto v = parseNum(d.get("opacity"))) s.opacity *= std::clamp(*v, 0.0, 1.0);
  for (const auto& [name, field] : {text{"stroke-linecap", &style::lineCap}, text{"stroke-linejoin", &style::lineJoin},
                                    text{"fill-rule", &style::fillRule}}) {
    if (std::string_view v = d.get(name); !v.empty()) s.*field = std::string(v);
  }
  return s;
}

enum class kind { container, shape, ignored, other };

// Expects a lower-case local name, which is why the tables spell clippath and lineargradient that
// way.
kind kindOf(std::string_view name) {
  if (name == "g" || name == "a" || name == "switch") return kind::container;
  static constexpr std::string_view shapes[] = {"rect", "circle", "ellipse", "line", "polyline", "polygon", "path"};
  if (std::find(std::begin(shapes), std::end(shapes), name) != std::end(shapes)) return kind::shape;
  // Definitions, metadata and paint servers: never drawn where they stand, never counted.
  static constexpr std::string_view ignored[] = {"defs",   "desc",    "title",    "style",    "stop",
                                                 "mask",   "filter",  "symbol",   "pattern",  "clippath",
                                                 "metadata", "lineargradient", "radialgradient"};
  if (std::find(std::begin(ignored), std::end(ignored), name) != std::end(ignored)) return kind::ignored;
  // collect() counts these and does not enter them, so a path inside a nested svg is not drawn.
  return kind::other;
}

std::string_view defaultName(std::string_view shape) {
  if (shape == "rect") return "Rect";
  if (shape == "circle") return "Circle";
  if (shape == "ellipse") return "Ellipse";
  if (shape == "line") return "Line";
  if (shape == "polyline") return "Polyline";
  if (shape == "polygon") return "Polygon";
  return "Path";
}

std::string_view trimChars(std::string_view s, std::string_view chars) {
  const size_t start = s.find_first_not_of(chars);
  if (start == std::string_view::npos) return "";
  // The npos check above must come first: substr throws when its start lies past the end.
  return s.substr(start, s.find_last_not_of(chars) - start + 1);
}

bool isNone(const json::Value& paint) { return paint.IsString() && paint.AsString() == "none"; }

// One parse.
class parser {
 public:
  // Fills the gradient and rule tables before collect() runs, because styles and paints are
  // resolved from them during the walk. The result is moved out at the end, so a parser serves one
  // parse.
  Result parse(const pugi::xml_node& root) {
    vb_ = parseViewBox(attr(root, "viewBox"))
              .value_or(std::array<double, 4>{0, 0, atof(attr(root, "width"), 100), atof(attr(root, "height"), 100)});
    res_.ViewBox = vb_;
    for (const pugi::xml_node& el : breadthFirst(root)) {
      const std::string name = lower(localName(el));
      if (name == "lineargradient" || name == "radialgradient") {
        // The last gradient visited with a given id wins.
        if (std::string_view id = attr(el, "id"); !id.empty()) gradients_.insert_or_assign(std::string(id), el);
      } else if (name == "style") {
        // Passing the number of rules so far lets a sheet continue the numbering of the one
        // before, so source order can settle ties between sheets.
        std::vector<cssRule> sheet = parseCSS(elementText(el), static_cast<int>(rules_.size()));
        std::move(sheet.begin(), sheet.end(), std::back_inserter(rules_));
      }
    }
    // The root's own presentation properties start the inheritance; its transform, display and
    // visibility are not read.
    collect(root, inherit(rootStyle, declarations(root)), "", {});
    return std::move(res_);
  }

 private:
  // The qualified name is needed: an unqualified call would find this one-argument member first.
  declMap declarations(const pugi::xml_node& el) const { return svgx::declarations(rules_, el); }

  // Recursion depth is bounded because loadMarkup refuses markup nested more than 256 deep before
  // the walk starts.
  void collect(const pugi::xml_node& parent, const style& st, const std::string& transform,
               const std::vector<Group>& groups) {
    for (pugi::xml_node el = parent.first_child(); el; el = el.next_sibling()) {
      if (el.type() != pugi::node_element) continue;
      const declMap d = declarations(el);
      // Tested before the kind and the children are looked at, so a hidden group takes no key,
      // counts nothing as skipped, and cannot be undone by visibility="visible" further down.
      if (lower(d.get("display")) == "none" || lower(d.get("visibility")) == "hidden") continue;
      const style s = inherit(st, d);
      std::string t = transform;
      if (std::string_view own = d.get("transform"); !own.empty()) {
        if (!t.empty()) t += ' ';
        t += own;
      }
      const std::string name = lower(localName(el));
      switch (kindOf(name)) {
        case kind::container:
          // The key is taken on entry, so an outer group has a lower key than those inside it. The
          // groups are copied before the push, which keeps the new one away from later siblings.
          if (std::string_view id = d.get("id"); name == "g" && !id.empty()) {
            std::vector<Group> inner = groups;
            inner.push_back(Group{std::string(id), ++groupCount_});
            collect(el, s, t, inner);
          } else {
            collect(el, s, t, groups);
          }
          break;
        case kind::shape:
          draw(name, d, s, std::move(t), groups);
          break;
        case kind::ignored:
          break;
        case kind::other:
          ++res_.Skipped[name];
          break;
      }
    }
  }

  // A geometry attribute of a drawn shape; a percentage is of ref (a side or the diagonal
  // measure of the view box), so width="100%" covers the drawing.
  static std::optional<double> length(std::string_view text, double ref) {
    std::string_view t = base::TrimSpace(text);
    if (t.ends_with('%')) {
      // For "20%" with ref 10, parseNum sees "20" and the result is 20 / 100 * 10 = 2.
      auto v = parseNum(t.substr(0, t.size() - 1));
      if (!v) return std::nullopt;
      return *v / 100 * ref;
    }
    return parseNum(t);
  }

  // Returns "" when there is nothing to draw, which makes draw() drop the shape.
  std::string geometry(std::string_view shape, const declMap& d) const {
    const double w = vb_[2], h = vb_[3], diag = std::sqrt((w * w + h * h) / 2);
    // A missing or unreadable length counts as 0.
    auto num = [&](const char* name, double ref) { return length(d.get(name), ref).value_or(0); };
    if (shape == "rect") {
      const double width = num("width", w), height = num("height", h);
      if (width <= 0 || height <= 0) return "";
      // Kept optional so that a missing radius can copy the other, while an explicit 0 stays 0 and
      // gives square corners. The copy is the resolved length, not the percentage.
      std::optional<double> rx = length(d.get("rx"), w), ry = length(d.get("ry"), h);
      if (!rx) rx = ry;
      if (!ry) ry = rx;
      return rectToPath(num("x", w), num("y", h), width, height, rx.value_or(0), ry.value_or(0));
    }
    if (shape == "circle") {
      const double r = num("r", diag);
      if (r <= 0) return "";
      return ellipseToPath(num("cx", w), num("cy", h), r, r);
    }
    if (shape == "ellipse") {
      const double rx = num("rx", w), ry = num("ry", h);
      if (rx <= 0 || ry <= 0) return "";
      return ellipseToPath(num("cx", w), num("cy", h), rx, ry);
    }
    if (shape == "line") {
      // This text is not empty even for a line of zero length; a line without a stroke is dropped
      // by the paint test in draw().
      return fmt::format("M{},{} L{},{}", base::FormatFloatG(num("x1", w)), base::FormatFloatG(num("y1", h)),
                         base::FormatFloatG(num("x2", w)), base::FormatFloatG(num("y2", h)));
    }
    if (shape == "polyline" || shape == "polygon") return pointsToPath(d.get("points"), shape == "polygon");
    // Path data is passed on as written and not checked here.
    return std::string(base::TrimSpace(d.get("d")));
  }

  void draw(std::string_view shape, const declMap& d, const style& s, std::string transform,
            const std::vector<Group>& groups) {
    PathNode p;
    p.Geometry = geometry(shape, d);
    if (p.Geometry.empty()) return;
    std::string_view id = d.get("id");
    p.Name = std::string(id.empty() ? defaultName(shape) : id);
    // A line has no inside: only its stroke can show.
    p.Fill = shape == "line" ? json::Value("none") : paint(s.fill, s.color, s.fillOpacity);
    if (s.strokeWidth > 0) {
      json::Value stroke = paint(s.stroke, s.color, s.strokeOpacity);
      if (!isNone(stroke)) {
        p.Stroke = std::move(stroke);
        p.StrokeWidth = s.strokeWidth;
      }
    }
    // Asks for a paint, not for visibility: a shape with opacity 0 or a colour with zero alpha
    // still becomes a node.
    if (isNone(p.Fill) && !p.Stroke) return;
    p.FillRule = s.fillRule;
    p.LineCap = s.lineCap;
    p.LineJoin = s.lineJoin;
    p.Opacity = s.opacity;
    p.Transform = std::move(transform);
    p.ViewBox = vb_;
    p.Groups = groups;
    res_.Nodes.push_back(std::move(p));
  }

  // A fill or stroke value as a paint: "none", a colour text, or a fresh gradient record.
  json::Value paint(std::string_view value, std::string_view current, double opacity) const {
    const std::string_view v = base::TrimSpace(value);
    if (v.empty() || base::EqualFold(v, "none") || base::EqualFold(v, "transparent")) return json::Value("none");
    if (base::EqualFold(v, "currentColor")) return json::Value(withAlpha(current, opacity));
    if (v.starts_with("url(")) {
      // For url( "#g" ) #00f the first word after the bracket is "#g" with its quotes, and
      // trimChars reduces it to g. For url(#missing) #00f it is missing) and the bracket goes the
      // same way.
      std::string_view ref = v.substr(4);
      if (ref.starts_with('#')) ref.remove_prefix(1);
      if (ref.ends_with(')')) ref.remove_suffix(1);
      const std::vector<std::string_view> words = base::Fields(ref);
      const std::string_view id = words.empty() ? "" : trimChars(words[0], "\"'#)");
      if (auto it = gradients_.find(id); !id.empty() && it != gradients_.end()) return gradient(it->second, opacity);
      // A fallback colour may follow the reference: url(#missing) #00f.
      const std::vector<std::string_view> all = base::Fields(v);
      if (all.size() < 2) return json::Value("none");
      return json::Value(withAlpha(all.back(), opacity));
    }
    return json::Value(withAlpha(v, opacity));
  }

  static std::vector<pugi::xml_node> stopsOf(const pugi::xml_node& el) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = el.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element && localName(c) == "stop") out.push_back(c);
    }
    return out;
  }

  // el is taken by value because the loop moves it to the lending gradient, whose kind and
  // coordinates are then used below.
  json::Value gradient(pugi::xml_node el, double opacity) const {
    std::vector<pugi::xml_node> stops = stopsOf(el);
    // A gradient without stops borrows those of the one it references, a few hops at most.
    for (int hops = 0; stops.empty() && hops < 8; ++hops) {
      std::string_view ref = prefixedAttr(el, "xlink", "href");
      if (ref.empty()) ref = attr(el, "href");
      ref = base::TrimSpace(ref);
      if (ref.starts_with('#')) ref.remove_prefix(1);
      auto it = gradients_.find(ref);
      // A reference that leads nowhere still yields a gradient record, with an empty colour list.
      if (it == gradients_.end()) break;
      el = it->second;
      stops = stopsOf(el);
    }
    json::Value colors = json::Value::Array();
    for (const pugi::xml_node& stop : stops) {
      const declMap d = declarations(stop);
      const double offset = parseNum(d.get("offset")).value_or(0);
      const double stopOpacity = parseNum(d.get("stop-opacity")).value_or(1);
      std::string_view colour = d.get("stop-color");
      if (colour.empty()) colour = "#000000";
      json::Value c = json::Value::Object();
      // The shape's opacity goes into each stop: 0.5 on the stop and 0.5 on the fill give 0.25, so
      // #000 becomes #00000040.
      c.Set("color", withAlpha(colour, stopOpacity * opacity));
      c.Set("position", std::clamp(offset, 0.0, 1.0));
      colors.Push(std::move(c));
    }
    json::Value g = json::Value::Object();
    g.Set("type", "gradient");
    g.Set("colors", std::move(colors));
    if (base::EqualFold(localName(el), "radialGradient")) {
      g.Set("gradientType", "radial");
      return g;
    }
    g.Set("gradientType", "linear");
    // The defaults run from (0, 0) to (1, 0), left to right.
    const double x1 = percent(attr(el, "x1"), 0), y1 = percent(attr(el, "y1"), 0);
    const double x2 = percent(attr(el, "x2"), 1), y2 = percent(attr(el, "y2"), 0);
    // The angle is 0 when the gradient points down the y axis. The default direction gives
    // atan2(-1, 0), which is -90 degrees, and (0, 0) to (1, 1) gives -45.
    const double degrees = std::atan2(-(x2 - x1), y2 - y1) * 180 / std::numbers::pi;
    g.Set("rotation", std::round(degrees * 100) / 100 + 0.0);  // + 0.0: never "-0"
    return g;
  }

  std::array<double, 4> vb_{};
  // The transparent comparator lets find() take a string_view without building a string.
  std::map<std::string, pugi::xml_node, std::less<>> gradients_;
  std::vector<cssRule> rules_;
  Result res_;
  int64_t groupCount_ = 0;
};

}  // namespace

base::Result<Result> ParseDetailed(std::string_view markup) {
  pugi::xml_document doc;
  auto root = loadMarkup(doc, markup);
  if (!root) return base::Fail(base::Wrap("parse svg", root.error()));
  // An empty or comment-only document has no root and ends here too. The local name is compared,
  // so a prefixed s:svg passes.
  if (!*root || !base::EqualFold(localName(*root), "svg")) return base::Fail("no <svg> element found");
  return parser().parse(*root);
}

}  // namespace vantle::svgx
