// Reading SVG markup: the element walk, paint inheritance and the shapes as path data.
#include "execute/svg_read.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "base/gofmt.h"
#include "base/strings.h"

namespace vantle::execute::svgx {

namespace {

// Turns SVG markup into a flat list of shapes and that list into document nodes. ParseDetailed
// loads the XML, finds the svg element and lets a reader walk it; the walk passes paint,
// transform, opacity and named groups down as arguments, so siblings don't affect each other, and
// collects a PathNode per drawn shape. BuildNodes then rebuilds the group nesting from the group
// keys each shape carries. The reader's id index has to be complete before the walk, because a
// fill may refer to an element that comes later. The helpers at the top read numbers and colours
// leniently and fall back instead of failing.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The element name without a namespace prefix ("svg:rect" is a rect).
std::string_view localName(const pugi::xml_node& n) {
  std::string_view name = n.name();
  if (size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name;
}

// The leading number of a length ("12px", "3.5"); nullopt for none or a percentage.
std::optional<double> length(std::string_view s) {
  // Whatever unit follows is ignored, so "12px" and "12" both give 12. The plus sign has to be
  // taken off by hand, as from_chars does not accept one.
  s = trim(s);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  if (end != s.data() + s.size() && *end == '%') return std::nullopt;
  return v;
}

// A missing, unreadable or percentage value counts as 0, so callers that must tell absent from
// zero use length directly.
double attrNum(const pugi::xml_node& n, const char* name) {
  return length(n.attribute(name).value()).value_or(0);
}

// Every number in a list separated by white space and/or commas.
std::vector<double> numbers(std::string_view s) {
  std::vector<double> out;
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    while (p < end && (std::isspace(static_cast<unsigned char>(*p)) || *p == ',')) ++p;
    if (p >= end) break;
    if (*p == '+') ++p;
    double v = 0;
    auto [next, ec] = std::from_chars(p, end, v);
    // Stops at the first thing that isn't a number and keeps what came before: "10 20 x 30" gives
    // 10 and 20. No separator is needed where a sign starts the next number, so "1-2" gives 1 and
    // -2.
    if (ec != std::errc()) break;
    out.push_back(v);
    p = next;
  }
  return out;
}

// Negative zero compares equal to 0 and is replaced by plain 0, so that "-0" does not get into the
// path data.
std::string num(double v) { return base::FormatFloatV(v == 0 ? 0 : v); }

// The clamp keeps each channel at two digits: 300 becomes FF and -5 becomes 00.
std::string hexColour(int r, int g, int b) {
  auto c = [](int v) { return std::clamp(v, 0, 255); };
  return fmt::format("#{:02X}{:02X}{:02X}", c(r), c(g), c(b));
}

// A colour as the document writes it: "#RRGGBB" where the form is known, "none" for no paint,
// else the text as written.
std::string colour(std::string_view raw) {
  std::string s = base::ToLower(trim(raw));
  if (s.empty() || s == "none" || s == "transparent") return "none";
  if (s[0] == '#') {
    std::string h = s.substr(1);
    // Short forms double each digit, so #e11 becomes #EE1111. Only three digits are copied, which
    // drops the alpha digit of a four digit form, just as the resize below cuts eight digits to
    // six.
    if (h.size() == 3 || h.size() == 4) {
      std::string full;
      for (size_t i = 0; i < 3; ++i) full += std::string(2, h[i]);
      h = full;
    }
    if (h.size() == 8) h.resize(6);
    if (h.size() == 6 && std::all_of(h.begin(), h.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      return "#" + base::ToUpper(h);
    }
    // Text that starts with # but isn't a valid hex form goes back trimmed, with its own upper and
    // lower case rather than the lowered copy.
    return std::string(trim(raw));
  }
  if (s.starts_with("rgb(") || s.starts_with("rgba(")) {
    std::string_view inside = s;
    inside.remove_prefix(inside.find('(') + 1);
    inside = inside.substr(0, inside.find(')'));
    std::vector<double> v = numbers(inside);
    if (v.size() >= 3) {
      if (inside.find('%') != std::string_view::npos) {
        for (double& x : v) x = x * 255 / 100;
      }
      // Rounds to the nearest whole channel: rgb(50%, 0%, 100%) is scaled to 127.5, 0 and 255 and
      // ends as #8000FF.
      return hexColour(int(std::lround(v[0])), int(std::lround(v[1])), int(std::lround(v[2])));
    }
  }
  static const std::map<std::string, std::string, std::less<>> named = {
      {"black", "#000000"}, {"white", "#FFFFFF"},  {"red", "#FF0000"},    {"green", "#008000"},
      {"blue", "#0000FF"},  {"yellow", "#FFFF00"}, {"orange", "#FFA500"}, {"purple", "#800080"},
      {"gray", "#808080"},  {"grey", "#808080"},   {"silver", "#C0C0C0"}, {"lime", "#00FF00"},
      {"navy", "#000080"},  {"teal", "#008080"},   {"maroon", "#800000"}, {"olive", "#808000"},
      {"aqua", "#00FFFF"},  {"cyan", "#00FFFF"},   {"fuchsia", "#FF00FF"}, {"magenta", "#FF00FF"},
      {"pink", "#FFC0CB"},  {"brown", "#A52A2A"},  {"gold", "#FFD700"},   {"indigo", "#4B0082"},
      {"violet", "#EE82EE"}};
  if (auto it = named.find(s); it != named.end()) return it->second;
  return std::string(trim(raw));
}

// The paint properties that children inherit.
struct Style {
  // These defaults are what the root starts from when it sets nothing. Opacity is missing here on
  // purpose of the walk: it multiplies down the tree instead of being replaced by a child's value.
  std::string fill = "black";
  std::string fillRule = "nonzero";
  std::string stroke = "none";
  double strokeWidth = 1;
  std::string lineCap = "butt";
  std::string lineJoin = "miter";
  std::string color = "black";
  bool hidden = false;  // visibility: hidden (inherited; a child may show itself again)
};

class reader {
 public:
  // Indexes the whole document and not just the svg element, before read is called, so that
  // references resolve wherever their target stands.
  explicit reader(const pugi::xml_node& root) { index(root); }

  Result read(const pugi::xml_node& svg) {
    std::vector<double> vb = numbers(svg.attribute("viewBox").value());
    if (vb.size() == 4 && vb[2] > 0 && vb[3] > 0) {
      // A view box counts only with exactly four numbers and a positive size. Otherwise the
      // drawing starts at 0,0 and takes its size from width and height, where "100%" or a missing
      // value gives 0.
      res_.ViewBox = {vb[0], vb[1], vb[2], vb[3]};
    } else {
      res_.ViewBox = {0, 0, attrNum(svg, "width"), attrNum(svg, "height")};
    }
    walkChildren(svg, apply(svg, Style{}), "", {}, 1);
    // Moves the result out of the member, so a reader is good for one read only.
    return std::move(res_);
  }

 private:
  void index(const pugi::xml_node& n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      // With emplace the first element in document order keeps an id that occurs twice. The stored
      // nodes are handles into the parsed document, which must outlive the reader.
      if (const char* id = c.attribute("id").value(); *id) ids_.emplace(id, c);
      index(c);
    }
  }

  // The element's declarations: presentation attributes, then style="" over them.
  static std::map<std::string, std::string, std::less<>> declarations(const pugi::xml_node& n) {
    std::map<std::string, std::string, std::less<>> out;
    // Takes in every attribute, not just the paint ones; callers pick out the keys they know. The
    // style declarations are written afterwards into the same map, so fill="red" style="fill:
    // blue" gives blue.
    for (pugi::xml_attribute a : n.attributes()) out[a.name()] = a.value();
    std::string_view style = n.attribute("style").value();
    while (!style.empty()) {
      size_t semi = style.find(';');
      std::string_view decl = style.substr(0, semi);
      style = semi == std::string_view::npos ? std::string_view() : style.substr(semi + 1);
      size_t colon = decl.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view value = trim(decl.substr(colon + 1));
      if (size_t bang = value.find("!important"); bang != std::string_view::npos) value = trim(value.substr(0, bang));
      // Names are lowered so that lookups match whatever the spelling, and a property repeated
      // within the style ends with its last value.
      out[base::ToLower(trim(decl.substr(0, colon)))] = std::string(value);
    }
    return out;
  }

  // Works on its own copy of the parent's style and returns it, so what one element sets reaches
  // its children but not its siblings. A property that is absent or says "inherit" keeps the
  // parent's value, and so does a stroke width that length can't read, such as a percentage.
  Style apply(const pugi::xml_node& n, Style st) const {
    auto d = declarations(n);
    auto take = [&](const char* key, std::string& into) {
      if (auto it = d.find(key); it != d.end() && trim(it->second) != "inherit") into = std::string(trim(it->second));
    };
    take("color", st.color);
    take("fill", st.fill);
    take("fill-rule", st.fillRule);
    take("stroke", st.stroke);
    take("stroke-linecap", st.lineCap);
    take("stroke-linejoin", st.lineJoin);
    if (auto it = d.find("stroke-width"); it != d.end()) {
      if (auto w = length(it->second)) st.strokeWidth = *w;
    }
    if (auto it = d.find("visibility"); it != d.end()) {
      std::string_view v = trim(it->second);
      if (v == "hidden" || v == "collapse") st.hidden = true;
      if (v == "visible") st.hidden = false;
    }
    return st;
  }

  static bool notDisplayed(const pugi::xml_node& n) {
    auto d = declarations(n);
    auto it = d.find("display");
    return it != d.end() && trim(it->second) == "none";
  }

  static double opacityOf(const pugi::xml_node& n) {
    auto d = declarations(n);
    auto it = d.find("opacity");
    if (it == d.end()) return 1;
    std::string_view v = trim(it->second);
    const bool percent = v.ends_with('%');
    // The percent sign is cut off first because length refuses percentages: "50%" is read as 50
    // and then divided to 0.5. Unreadable values count as fully opaque.
    std::optional<double> o = length(percent ? v.substr(0, v.size() - 1) : v);
    if (!o) return 1;
    if (percent) *o /= 100;
    return std::clamp(*o, 0.0, 1.0);
  }

  // The first name that isn't blank wins, so a label or data-name takes precedence over the id. An
  // empty result means unnamed: such a group adds no frame, and such a shape is called "Path" in
  // BuildNodes.
  static std::string nameOf(const pugi::xml_node& n) {
    for (const char* key : {"inkscape:label", "data-name", "id"}) {
      std::string_view v = trim(n.attribute(key).value());
      if (!v.empty()) return std::string(v);
    }
    return "";
  }

  // A paint value as the document writes it: gradients become their first stop's colour.
  std::string paint(std::string_view raw, const Style& st) const {
    std::string_view v = trim(raw);
    if (v == "currentColor" || v == "currentcolor") return colour(st.color);
    if (v.starts_with("url(")) {
      size_t hash = v.find('#');
      size_t close = v.find(')');
      if (hash == std::string_view::npos || close == std::string_view::npos || close < hash) return "none";
      // Takes the text between # and the closing bracket: in "url(#g)" they stand at 4 and 6,
      // which leaves one character, "g".
      std::string id(trim(v.substr(hash + 1, close - hash - 1)));
      auto it = ids_.find(id);
      // The limit on hops ends the search when gradients refer to each other in a circle. A
      // gradient without stops passes the search on to the one its href names.
      for (int hops = 0; it != ids_.end() && hops < 8; ++hops) {
        for (pugi::xml_node stop = it->second.first_child(); stop; stop = stop.next_sibling()) {
          if (localName(stop) != "stop") continue;
          auto d = declarations(stop);
          auto c = d.find("stop-color");
          return colour(c == d.end() ? "black" : c->second);
        }
        // A gradient may borrow its stops from another through href.
        std::string_view href = it->second.attribute("href").value();
        if (href.empty()) href = it->second.attribute("xlink:href").value();
        if (!href.starts_with('#')) break;
        it = ids_.find(href.substr(1));
      }
      // A fallback colour may follow the reference: url(#g) #F00.
      std::string_view after = trim(v.substr(close + 1));
      return after.empty() ? "none" : colour(after);
    }
    return colour(v);
  }

  static std::string geometry(std::string_view el, const pugi::xml_node& n) {
    if (el == "path") return std::string(trim(n.attribute("d").value()));
    if (el == "rect") {
      double x = attrNum(n, "x"), y = attrNum(n, "y"), w = attrNum(n, "width"), h = attrNum(n, "height");
      std::optional<double> rxa = length(n.attribute("rx").value()), rya = length(n.attribute("ry").value());
      double rx = rxa.value_or(rya.value_or(0)), ry = rya.value_or(rxa.value_or(0));
      // A radius given for one axis only serves for both, and neither may exceed half its side: rx
      // 8 on a width of 10 becomes 5. The inner max keeps the upper bound from going below the
      // lower one for a negative width, which std::clamp does not allow.
      rx = std::clamp(rx, 0.0, std::max(0.0, w / 2));
      ry = std::clamp(ry, 0.0, std::max(0.0, h / 2));
      if (rx <= 0 || ry <= 0) {
        return fmt::format("M{} {}H{}V{}H{}Z", num(x), num(y), num(x + w), num(y + h), num(x));
      }
      auto arc = [&](double ex, double ey) { return fmt::format("A{} {} 0 0 1 {} {}", num(rx), num(ry), num(ex), num(ey)); };
      // Runs clockwise from the end of the top left corner. A 10x6 rect at 0,0 with radius 2
      // starts M2 0H8, turns the corner to 10 2, goes on with V4 and closes back at 2 0.
      return fmt::format("M{} {}H{}{}V{}{}H{}{}V{}{}Z", num(x + rx), num(y), num(x + w - rx),
                         arc(x + w, y + ry), num(y + h - ry), arc(x + w - rx, y + h), num(x + rx),
                         arc(x, y + h - ry), num(y + ry), arc(x + rx, y));
    }
    if (el == "circle" || el == "ellipse") {
      double cx = attrNum(n, "cx"), cy = attrNum(n, "cy");
      double rx = el == "circle" ? attrNum(n, "r") : attrNum(n, "rx");
      double ry = el == "circle" ? rx : attrNum(n, "ry");
      // Two half arcs are needed, since an arc that ends where it starts draws nothing. With cx 5,
      // cy 5 and r 4 the path goes from 1 5 to 9 5 and back.
      return fmt::format("M{} {}A{} {} 0 1 0 {} {}A{} {} 0 1 0 {} {}Z", num(cx - rx), num(cy), num(rx),
                         num(ry), num(cx + rx), num(cy), num(rx), num(ry), num(cx - rx), num(cy));
    }
    if (el == "line") {
      return fmt::format("M{} {}L{} {}", num(attrNum(n, "x1")), num(attrNum(n, "y1")), num(attrNum(n, "x2")),
                         num(attrNum(n, "y2")));
    }
    // polyline and polygon
    std::vector<double> pts = numbers(n.attribute("points").value());
    // Fewer than two points give an empty geometry, which makes walk drop the shape. In longer
    // lists an odd number at the end is ignored, as the loop only takes whole pairs.
    if (pts.size() < 4) return "";
    std::string out = fmt::format("M{} {}", num(pts[0]), num(pts[1]));
    for (size_t i = 2; i + 1 < pts.size(); i += 2) out += fmt::format("L{} {}", num(pts[i]), num(pts[i + 1]));
    if (el == "polygon") out += "Z";
    return out;
  }

  void walkChildren(const pugi::xml_node& parent, const Style& st, const std::string& transform,
                    const std::vector<Group>& groups, double opacity) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) walk(c, st, transform, groups, opacity);
    }
  }

  void walk(const pugi::xml_node& n, const Style& inherited, const std::string& transform,
            const std::vector<Group>& groups, double opacity) {
    static const std::set<std::string, std::less<>> containers = {"g", "a", "svg", "switch"};
    static const std::set<std::string, std::less<>> shapes = {"path", "rect", "circle", "ellipse",
                                                              "line", "polyline", "polygon"};
    // Elements that are never drawn where they stand: definitions, metadata and paint servers.
    static const std::set<std::string, std::less<>> silent = {
        "defs", "title", "desc", "metadata", "style", "script", "clipPath", "mask",
        "linearGradient", "radialGradient", "pattern", "symbol", "marker", "filter", "namedview"};
    std::string_view el = localName(n);
    if (silent.contains(el)) return;
    // display: none removes the element with everything in it, so the walk ends here. Hidden
    // visibility is only checked once a shape is reached, because a child may make itself visible
    // again.
    if (notDisplayed(n)) return;
    Style st = apply(n, inherited);
    std::string t = transform;
    if (std::string_view own = trim(n.attribute("transform").value()); !own.empty()) {
      // Transforms are collected as text with the outermost first, such as "translate(2 2)
      // scale(2)", and are not worked into the coordinates.
      if (!t.empty()) t += ' ';
      t += own;
    }
    const double op = opacity * opacityOf(n);
    if (containers.contains(el)) {
      std::vector<Group> inner = groups;
      // Every container uses up a key, but only a named g is added to the list. The key, not the
      // name, identifies a group, so two neighbouring groups with the same name stay apart. Shapes
      // in an unnamed group belong to the nearest named one around it.
      ++groupKey_;
      if (el == "g") {
        if (std::string name = nameOf(n); !name.empty()) inner.push_back({name, groupKey_});
      }
      walkChildren(n, st, t, inner, op);
      return;
    }
    if (!shapes.contains(el)) {
      // Counts the element by its name and does not descend, so nothing inside an unsupported
      // element is drawn or counted.
      ++res_.Skipped[std::string(el)];
      return;
    }
    if (st.hidden) return;
    PathNode p;
    p.Geometry = geometry(el, n);
    if (p.Geometry.empty()) return;
    p.Name = nameOf(n);
    p.Element = std::string(el);
    p.Fill = paint(st.fill, st);
    p.FillRule = st.fillRule == "evenodd" ? "evenodd" : "nonzero";
    std::string stroke = paint(st.stroke, st);
    // Without both a paint and a positive width no stroke is recorded, and BuildNodes takes an
    // empty Stroke as the sign to leave out all stroke properties.
    if (stroke != "none" && st.strokeWidth > 0) {
      p.Stroke = stroke;
      p.StrokeWidth = st.strokeWidth;
    }
    p.LineCap = st.lineCap;
    p.LineJoin = st.lineJoin;
    p.Opacity = op;
    p.Transform = t;
    p.ViewBox = res_.ViewBox;
    p.Groups = groups;
    res_.Nodes.push_back(std::move(p));
  }

  Result res_;
  int64_t groupKey_ = 0;
  std::map<std::string, pugi::xml_node, std::less<>> ids_;
};

// Searches depth first in document order and checks a child before going into it, so the outer svg
// is found before one nested in it. An empty node stands for not found.
pugi::xml_node findSVG(const pugi::xml_node& n) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (localName(c) == "svg") return c;
    if (pugi::xml_node inner = findSVG(c)) return inner;
  }
  return {};
}

}  // namespace

// Input without any element gets the same message as a document without an svg, so that case is
// tested ahead of the general parse error, which adds the parser's description and offset. The
// document is a local here and outlives the temporary reader, whose index points into it.
base::Result<Result> ParseDetailed(std::string_view markup) {
  pugi::xml_document xml;
  pugi::xml_parse_result parsed =
      xml.load_buffer(markup.data(), markup.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (parsed.status == pugi::status_no_document_element) return base::Fail("no <svg> element found");
  if (!parsed) {
    return base::Failf("parse svg: {} at offset {}", parsed.description(), parsed.offset);
  }
  pugi::xml_node svg = findSVG(xml);
  if (!svg) return base::Fail("no <svg> element found");
  return reader(xml).read(svg);
}

std::vector<json::Value> BuildNodes(const Result& res, double w, double h,
                                    const std::function<std::string()>& newID) {
  std::vector<json::Value> top;
  // The frames of the groups the previous shape stood in, outermost first.
  std::vector<std::pair<int64_t, json::Value>> open;
  auto place = [&](json::Value node) {
    if (open.empty()) {
      top.push_back(node);
    } else {
      // Relies on Get handing back a value that shares its array with the frame: pushed onto a
      // separate copy, the node would be lost.
      json::Value kids = open.back().second.Get("children");
      kids.Push(std::move(node));
    }
  };
  const json::Value viewBox = json::Value::Array(
      {json::Value(res.ViewBox[0]), json::Value(res.ViewBox[1]), json::Value(res.ViewBox[2]), json::Value(res.ViewBox[3])});
  for (const PathNode& p : res.Nodes) {
    size_t same = 0;
    while (same < open.size() && same < p.Groups.size() && open[same].first == p.Groups[same].Key) ++same;
    // Keeps the frames this shape shares with the previous one and closes the rest. For shapes
    // with the keys [1, 2], [1] and [3], the first opens two frames, the second goes straight into
    // frame 1, and the third closes that and opens a new one at the top.
    open.resize(same);
    for (size_t i = same; i < p.Groups.size(); ++i) {
      json::Value frame = json::Value::Object();
      frame.Set("type", "frame");
      // Ids are asked for from the outer frame inwards and for the shape last, so they follow
      // document order.
      frame.Set("id", newID());
      frame.Set("name", p.Groups[i].Name);
      frame.Set("layout", "none");
      frame.Set("width", w);
      frame.Set("height", h);
      frame.Set("children", json::Value::Array());
      place(frame);
      // The frame is placed in its parent before it becomes the innermost open one; the other way
      // round it would be placed into itself.
      open.emplace_back(p.Groups[i].Key, frame);
    }
    json::Value node = json::Value::Object();
    node.Set("type", "path");
    node.Set("id", newID());
    node.Set("name", p.Name.empty() ? std::string("Path") : p.Name);
    // Each shape gets the full size and the whole view box instead of its own bounds, so all
    // layers lie exactly on top of each other and keep their places in the drawing.
    node.Set("width", w);
    node.Set("height", h);
    node.Set("geometry", p.Geometry);
    node.Set("viewBox", viewBox.Clone());
    node.Set("fill", p.Fill);
    if (p.FillRule == "evenodd") node.Set("fillRule", "evenodd");
    if (!p.Stroke.empty()) {
      node.Set("stroke", p.Stroke);
      node.Set("strokeWidth", p.StrokeWidth);
      node.Set("strokeLinecap", p.LineCap);
      node.Set("strokeLinejoin", p.LineJoin);
    }
    if (p.Opacity > 0 && p.Opacity < 1) node.Set("opacity", p.Opacity);
    if (!p.Transform.empty()) node.Set("svgTransform", p.Transform);
    place(std::move(node));
  }
  return top;
}

}  // namespace vantle::execute::svgx
