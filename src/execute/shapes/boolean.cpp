/*
 * Checks where boolean nodes may stand and turns one into SVG by painting and masking.
 * booleanMarkup makes one booleanWriter, fixes its bounds and margin, then has combined write the
 * filled area and edges the stroke. Both list the kids with shapes, build masks from their regions
 * and recurse when a kid is itself a boolean, until shape writes plain unpainted elements. Each
 * masked call stores a definition in defs and returns markup that refers to it by id, so the body
 * is complete only together with its defs.
 */
#include "execute/shapes/boolean.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/paint/box_values.h"
#include "execute/paint/gradient.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/paint.h"
#include "execute/paint/stroke.h"
#include "execute/paint/transform.h"
#include "execute/shapes/shapes.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// Shapes carry no fill of their own, so the group around them decides whether a mask shows or
// hides them. Later groups paint over earlier ones: black after white cuts a hole.
constexpr std::string_view whiteOpen = "<g fill=\"#fff\">";
constexpr std::string_view blackOpen = "<g fill=\"#000\">";
constexpr std::string_view groupClose = "</g>";

// A member that is a non-empty text, else "".
std::string_view textMember(const json::Value& node, std::string_view key) {
  const json::Value* v = node.Find(key);
  return v != nullptr && v->IsString() ? std::string_view(v->AsString()) : std::string_view();
}

bool isBoolean(const json::Value& node) { return textMember(node, "type") == "boolean"; }

template <class... Args>
void append(std::string& out, fmt::format_string<Args...> f, Args&&... args) {
  fmt::format_to(std::back_inserter(out), f, std::forward<Args>(args)...);
}

// Appends what write adds wrapped in a black group, or nothing when it adds nothing.
template <class Write>
void appendBlack(std::string& out, Write&& write) {
  // Two marks: start rolls everything back, inner tells whether write added anything. write must
  // append to this same out. A subtract with a single kid therefore gets a plain white mask,
  // without an empty black group.
  const size_t start = out.size();
  out += blackOpen;
  const size_t inner = out.size();
  write();
  if (out.size() == inner) {
    out.resize(start);
  } else {
    out += groupClose;
  }
}

}  // namespace

bool IsBooleanOperation(std::string_view op) {
  return std::ranges::find(BooleanOperations, op) != BooleanOperations.end();
}

bool IsBooleanShape(std::string_view type) {
  return std::ranges::find(booleanShapes, type) != booleanShapes.end();
}

std::string booleanProblem(const json::Value& node, const json::Value& parent) {
  const std::string type = schema::NodeType(node);
  const std::string name = base::Quote(schema::NodeName(node));
  // Asked before the node's own checks, so a frame under a boolean is refused for what it is,
  // whatever else it carries.
  if (schema::NodeType(parent) == "boolean" && !IsBooleanShape(type)) {
    return fmt::format(
        "a boolean combines shapes (rectangle, ellipse, polygon, path or boolean), not a {} like {}",
        type, name);
  }
  // Other types end here and their children are not looked at; a boolean inside a frame has to be
  // asked about by its own call.
  if (type != "boolean") return "";
  const json::Value* op = node.Find("operation");
  if (op == nullptr || !op->IsString() || !IsBooleanOperation(op->AsString())) {
    return fmt::format("boolean {} needs an operation: union, subtract, intersect or exclude", name);
  }
  for (std::string_view size : {"width", "height"}) {
    // Presence alone is refused: a width of null fails like a width of 4.
    if (node.Has(size)) {
      return fmt::format("boolean {} takes its size from its shapes; scale them instead of setting {}",
                         name, size);
    }
  }
  const json::Value* kids = node.Find("children");
  if (kids == nullptr) return "";
  const std::vector<json::Value> items = kids->Items();  // a copy of the handles
  for (const json::Value& kid : items) {
    if (!kid.IsObject()) continue;
    // node becomes the parent, so a text two booleans down meets the parent check at its own
    // level. Entries that are not objects are passed over.
    std::string problem = booleanProblem(kid, node);
    if (!problem.empty()) return problem;
  }
  return "";
}

std::string_view operationOf(const json::Value& node) {
  const std::string_view op = textMember(node, "operation");
  return IsBooleanOperation(op) ? op : std::string_view("union");
}

booleanDrawing booleanMarkup(const json::Value& node, const layout::Boxes& boxes, double ox,
                             double oy, const idMaker& newID) {
  booleanWriter w(boxes, ox, oy, newID);
  // Has to come before combined and edges: the painted rectangle and each mask area are read from
  // bounds.
  w.bounds = w.contentBounds(node);
  const nodeStroke stroke = strokeOf(node);
  // Set before the first mask is made, because the fill's masks use it too. An unstroked boolean
  // keeps margin 0.
  if (stroke.ok) w.margin = stroke.width.top;

  std::string body;
  const paint fill = paintOf(node.Get("fill"));
  // A colour wins over a gradient, and a gradient over an image. The group is written even when
  // combined adds nothing, which leaves it empty.
  if (!fill.color.empty() && fill.color != "none") {
    append(body, "<g fill=\"{}\">", esc(fill.color));
    w.combined(node, body);
    body += groupClose;
  } else if (!fill.gradient.IsNull()) {
    // The gradient takes its id and its place in defs before combined makes any mask, so with one
    // shared counter the ids run grad1, mask2.
    const std::string id = w.newID("grad");
    w.defs.push_back(gradientDef(id, fill.gradient));
    append(body, "<g fill=\"url(#{})\">", id);
    w.combined(node, body);
    body += groupClose;
  } else if (!fill.image.IsNull()) {
    // Only the fill is dropped; a stroke is still drawn below.
    w.warnings.push_back(fmt::format("boolean {}: image fills are not drawn on booleans yet",
                                     base::Quote(schema::NodeName(node))));
  }

  if (stroke.ok) {
    // Not doubled: the stroke is centred on each outline and the masks leave both halves.
    append(body, "<g fill=\"none\" stroke=\"{}\" stroke-width=\"{}\"", esc(stroke.color),
           fnum(stroke.width.top));
    if (auto cap = textMember(node, "strokeLinecap"); !cap.empty()) {
      append(body, " stroke-linecap=\"{}\"", esc(cap));
    }
    if (auto join = textMember(node, "strokeLinejoin"); !join.empty()) {
      append(body, " stroke-linejoin=\"{}\"", esc(join));
    }
    body += '>';
    w.edges(node, body);
    body += groupClose;
  }
  return {std::move(w.defs), std::move(body), std::move(w.warnings)};
}

std::string roundedRect(double x, double y, double w, double h, const std::vector<double>& radii) {
  const double limit = std::min(w, h) / 2;
  double r[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (radii.size() == 4) {
      r[i] = radii[i];
    } else if (!radii.empty()) {
      r[i] = radii.front();
    }
    // Each corner is held on its own, so two corners on one side cannot overlap. On a 40 by 20
    // rectangle the limit is 10: a radius of 100 becomes 10 and one of -3 becomes 0.
    r[i] = std::max(0.0, std::min(r[i], limit));
  }
  // Compared after clamping: radii 30, 40, 50 and 60 on a 40 by 20 rectangle all become 10 and
  // still give a rect element.
  if (r[0] == r[1] && r[1] == r[2] && r[2] == r[3]) {
    std::string out = fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"", fnum(x),
                                  fnum(y), fnum(w), fnum(h));
    // rx alone is enough, since SVG takes a missing ry from it.
    if (r[0] > 0) append(out, " rx=\"{}\"", fnum(r[0]));
    out += "/>";
    return out;
  }
  auto arc = [](double radius, double ex, double ey) {
    // With radius 0 the straight line before has already reached the corner, so no arc is needed.
    if (radius == 0) return std::string();
    const std::string rs = fnum(radius);
    return fmt::format("A{} {} 0 0 1 {} {}", rs, rs, fnum(ex), fnum(ey));
  };
  // Runs clockwise from the left end of the top side, each line stopping a radius short of its
  // corner. For 100 by 50 at the origin with radii 8, 0, 8, 0: start at 8 0, across to 100, down
  // to 42, arc to 92 50, back to 0, up to 8, arc to 8 0.
  return fmt::format("<path d=\"M{} {}H{}{}V{}{}H{}{}V{}{}Z\"/>", fnum(x + r[0]), fnum(y),
                     fnum(x + w - r[1]), arc(r[1], x + w, y + r[1]), fnum(y + h - r[2]),
                     arc(r[2], x + w - r[2], y + h), fnum(x + r[3]), arc(r[3], x, y + h - r[3]),
                     fnum(y + r[0]), arc(r[0], x + r[0], y));
}

const layout::Box* booleanWriter::boxOf(const json::Value& node) const {
  const json::Value* id = node.Find("id");
  if (id == nullptr || !id->IsString()) return nullptr;
  auto it = boxes.find(std::string_view(id->AsString()));
  return it == boxes.end() ? nullptr : &it->second;
}

std::vector<json::Value> booleanWriter::shapes(const json::Value& node) {
  std::vector<json::Value> kids;
  const json::Value* children = node.Find("children");
  if (children == nullptr) return kids;
  for (const json::Value& kid : children->Items()) {
    // These are left out silently. Asking for a box here means shape and turned find one for every
    // kid in the list.
    if (!kid.IsObject() || !exportable(kid) || boxOf(kid) == nullptr) continue;
    const std::string_view type = textMember(kid, "type");
    if (IsBooleanShape(type)) {
      kids.push_back(kid);
      continue;
    }
    // combined and edges each list the kids, so a boolean with both fill and stroke reports the
    // same kid twice.
    warnings.push_back(fmt::format("boolean {}: a {} has no outline to combine; it is left out",
                                   base::Quote(schema::NodeName(node)), type));
  }
  return kids;
}

void booleanWriter::combined(const json::Value& node, std::string& out) {
  const std::vector<json::Value> kids = shapes(node);
  // Adding nothing is the signal for an empty area: region passes it on, and appendBlack then
  // drops its group.
  if (kids.empty()) return;
  // The rectangle takes its paint from the enclosing fill group.
  std::string content = fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>",
                                    fnum(bounds.x), fnum(bounds.y), fnum(bounds.w), fnum(bounds.h));
  const std::string_view op = operationOf(node);
  std::string mask;
  if (op == "intersect") {
    // One mask per kid, the first kid's innermost.
    for (const json::Value& kid : kids) {
      mask = whiteOpen;
      region(kid, mask);
      mask += groupClose;
      // Each pass wraps the previous result, so a point shows only where all the masks are white.
      content = masked(content, mask);
    }
    out += content;
    return;
  }
  if (op == "subtract") {
    mask = whiteOpen;
    // The first kid that takes part, not the first child: when the first child is hidden, the
    // others are cut from the next one.
    region(kids.front(), mask);
    mask += groupClose;
    appendBlack(mask, [&] {
      for (size_t i = 1; i < kids.size(); ++i) region(kids[i], mask);
    });
  } else if (op == "exclude") {
    // Where an odd number of kids overlap, the difference leaves white.
    mask = "<g fill=\"#fff\" style=\"isolation:isolate\">";
    region(kids.front(), mask);
    for (size_t i = 1; i < kids.size(); ++i) {
      // White on white differs by nothing and turns black; a third white there turns it white
      // again. The isolated outer group keeps the blending among these kids.
      mask += "<g style=\"mix-blend-mode:difference\">";
      region(kids[i], mask);
      mask += groupClose;
    }
    mask += groupClose;
  } else {
    mask = whiteOpen;
    regions(kids, mask);
    mask += groupClose;
  }
  out += masked(content, mask);
}

void booleanWriter::edges(const json::Value& node, std::string& out) {
  const std::vector<json::Value> kids = shapes(node);
  const std::string_view op = operationOf(node);
  std::string line, mask;
  for (size_t i = 0; i < kids.size(); ++i) {
    line.clear();
    outline(kids[i], line);
    // A shape may have nothing to draw, and then no mask is made for it. Its index still counts,
    // so the first kid keeps its role.
    if (line.empty()) continue;
    // Crossing any kid's outline changes the overlap count by one, odd to even or back, so the
    // whole outline is an edge and needs no mask.
    if (op == "exclude") {
      out += line;
      continue;
    }
    if (op == "intersect") {
      // Shows inside every other kid.
      for (size_t j = 0; j < kids.size(); ++j) {
        // Masked by its own area, a kid would lose the outer half of its centred stroke.
        if (j == i) continue;
        mask = whiteOpen;
        region(kids[j], mask);
        mask += groupClose;
        line = masked(line, mask);
      }
      out += line;
      continue;
    }
    // The first kid goes to the last branch, as its outline must vanish wherever a cut covers it.
    if (op == "subtract" && i > 0) {
      // A cut's outline shows inside the first kid and outside the other cuts.
      mask = whiteOpen;
      region(kids.front(), mask);
      mask += groupClose;
      appendBlack(mask, [&] {
        for (size_t j = 1; j < kids.size(); ++j) {
          if (j != i) region(kids[j], mask);
        }
      });
    } else {
      // Union, and the first kid of a subtract: shows outside every other kid.
      mask = everywhere();
      // With a single kid nothing is added, so its outline shows whole.
      appendBlack(mask, [&] {
        for (size_t j = 0; j < kids.size(); ++j) {
          if (j != i) region(kids[j], mask);
        }
      });
    }
    out += masked(line, mask);
  }
}

void booleanWriter::regions(const std::vector<json::Value>& kids, std::string& out) {
  for (const json::Value& kid : kids) region(kid, out);
}

void booleanWriter::region(const json::Value& kid, std::string& out) {
  if (isBoolean(kid)) {
    std::string markup;
    combined(kid, markup);
    // The masks made inside are in user space, so they turn together with the nested boolean that
    // refers to them.
    out += turned(kid, std::move(markup));
    return;
  }
  // Entries are never refreshed, so the node tree must not change while this writer is in use.
  auto [it, made] = shapeRegions_.try_emplace(kid.Identity());
  if (made) {
    std::string markup;
    shape(kid, markup);
    // An empty result is kept as well. The iterator stays valid because neither shape nor turned
    // touches the map.
    it->second = turned(kid, std::move(markup));
  }
  out += it->second;
}

void booleanWriter::outline(const json::Value& kid, std::string& out) {
  std::string markup;
  if (isBoolean(kid)) {
    edges(kid, markup);
  } else {
    shape(kid, markup);
  }
  out += turned(kid, std::move(markup));
}

void booleanWriter::shape(const json::Value& kid, std::string& out) {
  const layout::Box* b = boxOf(kid);
  const layout::Box box = b != nullptr ? *b : layout::Box{};
  const double x = box.X - ox, y = box.Y - oy, w = box.W, h = box.H;
  // ok with an empty path means the shape draws nothing, as for an ellipse with sweep angle 0;
  // returning here keeps it from being drawn whole below.
  if (const shapeOutline s = shapePath(kid, w, h); s.ok) {
    if (!s.d.empty()) {
      // The path starts from the box's own corner, so it is moved into place: a box at 20, 10 with
      // origin 10, 5 gives translate(10 5).
      append(out, "<path transform=\"translate({} {})\" d=\"{}\"/>", fnum(x), fnum(y), esc(s.d));
    }
    return;
  }
  const std::string_view type = textMember(kid, "type");
  if (type == "path") {
    std::string viewBox;
    const json::Value vb = kid.Get("viewBox");
    // Any other length falls back to the box size, which leaves the geometry unscaled.
    if (vb.IsArray() && vb.Size() == 4) {
      viewBox = fmt::format("{} {} {} {}", fnum(vb.At(0).AsNumber()), fnum(vb.At(1).AsNumber()),
                            fnum(vb.At(2).AsNumber()), fnum(vb.At(3).AsNumber()));
    } else {
      viewBox = fmt::format("0 0 {} {}", fnum(w), fnum(h));
    }
    std::string transform;
    if (auto t = textMember(kid, "svgTransform"); !t.empty()) {
      transform = fmt::format(" transform=\"{}\"", esc(t));
    }
    // Stretched to the box; the stroke keeps its width.
    append(out,
           "<svg x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" viewBox=\"{}\" "
           "preserveAspectRatio=\"none\" overflow=\"visible\"><path d=\"{}\" fill-rule=\"{}\" "
           "vector-effect=\"non-scaling-stroke\"{}/></svg>",
           fnum(x), fnum(y), fnum(w), fnum(h), viewBox, esc(kid.Get("geometry")), fillRule(kid),
           transform);
    return;
  }
  if (type == "ellipse") {
    append(out, "<ellipse cx=\"{}\" cy=\"{}\" rx=\"{}\" ry=\"{}\"/>", fnum(x + w / 2),
           fnum(y + h / 2), fnum(w / 2), fnum(h / 2));
    return;
  }
  // Whatever type gets this far is drawn as a rectangle.
  out += roundedRect(x, y, w, h, cornerRadii(kid));
}

std::string booleanWriter::turned(const json::Value& kid, std::string markup) {
  // Empty stays empty, without a wrapper, because edges and appendBlack test for it.
  if (markup.empty()) return markup;
  const layout::Box* b = boxOf(kid);
  const layout::Box box = b != nullptr ? *b : layout::Box{};
  const std::string t = svgTransform(kid, box.X - ox + box.W / 2, box.Y - oy + box.H / 2);
  if (t.empty()) return markup;
  std::string out;
  // 20 is the length of the group markup around t and the content.
  out.reserve(t.size() + markup.size() + 20);
  append(out, "<g transform=\"{}\">", t);
  out += markup;
  out += groupClose;
  return out;
}

std::string booleanWriter::masked(std::string_view content, std::string_view mask) {
  // Taken once the mask text is finished, so masks used inside it have earlier ids and stand
  // earlier in defs.
  const std::string id = newID("mask");
  // Nothing shows outside a mask's area, so it must hold the stroke's outer half. Bounds of 150 by
  // 50 with stroke width 4 give m = 5 and an area from -5, -5 of 160 by 60.
  const double m = 1 + margin;
  std::string def;
  def.reserve(mask.size() + 120);
  append(def, "<mask id=\"{}\" maskUnits=\"userSpaceOnUse\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\">",
         id, fnum(bounds.x - m), fnum(bounds.y - m), fnum(bounds.w + 2 * m), fnum(bounds.h + 2 * m));
  def += mask;
  def += "</mask>";
  defs.push_back(std::move(def));
  std::string out;
  out.reserve(content.size() + id.size() + 20);
  append(out, "<g mask=\"url(#{})\">", id);
  out += content;
  out += groupClose;
  return out;
}

std::string booleanWriter::everywhere() const {
  // Must match the area in masked: a smaller rectangle would hide outlines near the rim.
  const double m = 1 + margin;
  return fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"#fff\"/>",
                     fnum(bounds.x - m), fnum(bounds.y - m), fnum(bounds.w + 2 * m),
                     fnum(bounds.h + 2 * m));
}

booleanWriter::rect booleanWriter::contentBounds(const json::Value& node) const {
  const layout::Box* own = boxOf(node);
  const layout::Box box = own != nullptr ? *own : layout::Box{};
  double minX = box.X - ox, minY = box.Y - oy;
  double maxX = minX + box.W, maxY = minY + box.H;
  // Depth first through the drawn, laid-out descendants; the rest are not entered.
  auto walk = [&](auto& self, const json::Value& parent) -> void {
    const json::Value* children = parent.Find("children");
    if (children == nullptr) return;
    for (const json::Value& child : children->Items()) {
      // Skips the whole subtree, so a visible child of a hidden node does not widen the bounds.
      if (!child.IsObject() || !exportable(child)) continue;
      const layout::Box* b = boxOf(child);
      if (b == nullptr) continue;
      // Turning keeps the centre, so the turned size is laid around it. A 100 by 100 box at the
      // origin turned 45 degrees measures 141.42 and reaches from -20.71 to 120.71.
      const double cx = b->X - ox + b->W / 2, cy = b->Y - oy + b->H / 2;
      const auto [w, h] = rotatedSize(child, b->W, b->H);
      minX = std::min(minX, cx - w / 2);
      maxX = std::max(maxX, cx + w / 2);
      minY = std::min(minY, cy - h / 2);
      maxY = std::max(maxY, cy + h / 2);
      self(self, child);
    }
  };
  walk(walk, node);
  return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace vantle::execute
