/*
 * Turns a node and its subtree into an SVG document in two stages: drawing fills body and defs,
 * then render puts the header, the definitions and the body together. Drawing recurses from node
 * through boxLike, which calls node again for children, while the other kinds of node draw
 * themselves as a whole. The origin in ox and oy must be set before the first node is drawn,
 * because positions are taken relative to it. Helpers that build markup elsewhere get the writer's
 * id function, so one counter numbers their definitions too.
 */
#include "execute/svgout/svg_writer.h"

#include <algorithm>

#include "base/gofmt.h"
#include "base/utf8.h"
#include "execute/paint/box_values.h"
#include "execute/paint/effects.h"
#include "execute/paint/icon_node.h"
#include "execute/paint/markup.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/stroke.h"
#include "execute/paint/transform.h"
#include "execute/shapes/boolean.h"
#include "execute/shapes/path_markup.h"
#include "execute/shapes/shapes.h"
#include "render/text_css.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// An absent or non-numeric value counts as 0.
double numOf(const json::Value* v) { return v != nullptr && v->IsNumber() ? v->AsNumber() : 0; }

}  // namespace

namespace {

// The document as XML can hold it. Names and texts come from documents and may carry control
// characters or broken UTF-8, which no XML reader accepts: the controls other than tab, line
// feed and carriage return are dropped and broken sequences become U+FFFD. Clean text passes
// through uncopied.
std::string xmlText(std::string& out) {
  // The cast to unsigned matters: where char is signed, bytes of multi-byte characters would be
  // negative and look like controls.
  bool clean = base::utf8::Valid(out);
  for (size_t i = 0; clean && i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    clean = c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
  }
  if (clean) return std::move(out);
  // Repairing comes first because in valid UTF-8 a byte below 0x20 is a control character by
  // itself, never part of a longer one, so the loop can judge single bytes.
  std::string valid = base::utf8::ToValid(out);
  std::string kept;
  kept.reserve(valid.size());
  for (char ch : valid) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') kept += ch;
  }
  return kept;
}

}  // namespace

std::string svgWriter::render(const json::Value& n) {
  // A node without a box keeps this default one and gives an empty document of size 0 × 0.
  layout::Box b;
  if (auto it = boxes.find(schema::StringMember(n, "id")); it != boxes.end()) b = it->second;
  // For a 100 × 50 box at (300, 400) turned by 90 degrees, the size is 50 × 100 and the origin
  // (325, 375). The unturned node is then drawn at (-25, 25), and its turn brings it into view.
  auto [rw, rh] = rotatedSize(n, b.W, b.H);
  // The node sits centred in the turned box, so turning it about its own centre keeps it in.
  ox = b.X - (rw - b.W) / 2;
  oy = b.Y - (rh - b.H) / 2;
  node(n, 1);

  std::string out;
  // 5 is the four blanks and the newline written around each definition; 512 leaves room for the
  // header and the closing tags.
  size_t size = body.size() + 512;
  for (const std::string& d : defs) size += d.size() + 5;
  out.reserve(size);
  fmt::format_to(std::back_inserter(out),
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" "
                 "viewBox=\"0 0 {} {}\" font-family=\"{}\">\n",
                 fnum(rw), fnum(rh), fnum(rw), fnum(rh), esc(render::FontStack("")));
  // The definitions were made while drawing, but they go first.
  if (!defs.empty()) {
    out += "  <defs>\n";
    for (const std::string& d : defs) {
      out += "    ";
      out += d;
      out += '\n';
    }
    out += "  </defs>\n";
  }
  out += body;
  out += "</svg>\n";
  // Done once on the finished document, so it covers definitions and attributes as well as texts.
  return xmlText(out);
}

void svgWriter::node(const json::Value& n, int indent) {
  if (!n.IsObject() || !exportable(n)) return;
  auto it = boxes.find(schema::StringMember(n, "id"));
  // Returning here drops the whole subtree, even children that have boxes, and happens before a
  // shadow could register a filter.
  if (it == boxes.end()) return;
  const layout::Box box = it->second;
  const double x = box.X - ox;
  const double y = box.Y - oy;

  // Opacity, transform and filter share one g element, so they apply to the node and its children
  // together. It is left out when none of them is needed.
  std::string group;
  if (const json::Value* o = n.Find("opacity"); o != nullptr && o->IsNumber() && o->AsNumber() < 1) {
    group += fmt::format(" opacity=\"{}\"", fnum(o->AsNumber()));
  }
  if (std::string t = svgTransform(n, x + box.W / 2, y + box.H / 2); !t.empty()) {
    group += " transform=\"" + esc(t) + "\"";
  }
  if (const json::Value* e = n.Find("effect"); e != nullptr) {
    if (std::string f = shadowFilter(*e); !f.empty()) group += " filter=\"url(#" + f + ")\"";
  }
  const int inner = group.empty() ? indent : indent + 1;
  if (!group.empty()) line(indent, "<g{}>", group);

  const std::string& type = schema::StringMember(n, "type");
  if (type == "icon") {
    icon(n, box, x, y, inner);
  } else if (type == "path") {
    path(n, box, x, y, inner);
  } else if (type == "text") {
    text(n, box, x, y, inner);
  } else if (type == "boolean") {
    // No box is passed on: booleanMarkup gets the box table and the origin instead.
    boolean(n, inner);
  } else if (type == "ellipse" || type == "polygon") {
    shape(n, box, x, y, inner);
  } else {
    boxLike(n, box, x, y, inner);
  }

  if (!group.empty()) line(indent, "</g>");
}

void svgWriter::boxLike(const json::Value& n, const layout::Box& box, double x, double y,
                        int indent) {
  std::string rx;
  if (std::vector<double> radii = cornerRadii(n); !radii.empty()) {
    // A rect has one rx, so the first radius serves for the four corners. It is held to half the
    // shorter side: 100 on a 100 × 50 box becomes 25.
    rx = fmt::format(" rx=\"{}\"", fnum(std::min(radii[0], std::min(box.W, box.H) / 2)));
  }
  // Left unclosed so that the fill and the inner shadows can each finish the same geometry with
  // their own attributes.
  const std::string open = fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"{}",
                                       fnum(x), fnum(y), fnum(box.W), fnum(box.H), rx);
  const json::Value* fillValue = n.Find("fill");
  if (std::string paint = fill(fillValue != nullptr ? *fillValue : json::Value()); paint != "none") {
    line(indent, "{} fill=\"{}\"/>", open, paint);
  }
  innerShadows(n, open, indent);

  const json::Value* kids = n.Find("children");
  if (kids != nullptr && kids->IsArray()) {
    const std::vector<json::Value>& items = kids->Items();
    const bool any = std::any_of(items.begin(), items.end(),
                                 [](const json::Value& k) { return k.IsObject(); });
    if (any && n.Get("clip").AsBool()) {
      // The id is taken and the definition stored before the children are drawn, which keeps defs
      // in number order.
      const std::string clip = id("clip");
      defs.push_back(fmt::format(
          "<clipPath id=\"{}\"><rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/></clipPath>",
          clip, fnum(x), fnum(y), fnum(box.W), fnum(box.H)));
      line(indent, "<g clip-path=\"url(#{})\">", clip);
      for (const json::Value& k : items) node(k, indent + 1);
      line(indent, "</g>");
    } else {
      for (const json::Value& k : items) node(k, indent);
    }
  }
  // After the children, so the stroke is painted over them.
  stroke(n, box, x, y, rx, indent);
}

void svgWriter::stroke(const json::Value& n, const layout::Box& box, double x, double y,
                       std::string_view rx, int indent) {
  const nodeStroke s = strokeOf(n);
  if (!s.ok) return;
  const std::string colour = esc(s.color);
  const sides& w = s.width;
  if (w.top == w.right && w.top == w.bottom && w.top == w.left) {
    // Half the width in from every edge: the whole stroke lies inside the box.
    const double sw = w.top;
    // A stroke wider than the box would give a negative size, which SVG does not allow, so the
    // size stops at 0.
    line(indent,
         "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"{} fill=\"none\" stroke=\"{}\" "
         "stroke-width=\"{}\"/>",
         fnum(x + sw / 2), fnum(y + sw / 2), fnum(std::max(box.W - sw, 0.0)),
         fnum(std::max(box.H - sw, 0.0)), rx, colour, fnum(sw));
    return;
  }
  auto band = [&](double bx, double by, double bw, double bh) {
    line(indent, "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"/>", fnum(bx),
         fnum(by), fnum(bw), fnum(bh), colour);
  };
  if (w.top > 0) band(x, y, box.W, w.top);
  if (w.right > 0) band(x + box.W - w.right, y, w.right, box.H);
  if (w.bottom > 0) band(x, y + box.H - w.bottom, box.W, w.bottom);
  if (w.left > 0) band(x, y, w.left, box.H);
}

std::string svgWriter::strokeAttrs(const json::Value& n) const {
  const nodeStroke s = strokeOf(n);
  if (!s.ok) return {};
  // An SVG element has a single stroke width, so the top one stands for the outline.
  return fmt::format(" stroke=\"{}\" stroke-width=\"{}\"", esc(s.color), fnum(s.width.top));
}

void svgWriter::shape(const json::Value& n, const layout::Box& box, double x, double y,
                      int indent) {
  if (shapeOutline o = shapePath(n, box.W, box.H); o.ok) {
    svgMarkup m = shapeMarkup(n, o.d, x, y, [this](std::string_view p) { return id(p); });
    addDefs(m.defs);
    // Leaves before the inner shadows, which would otherwise register filters for a shape that is
    // not drawn.
    if (m.markup.empty()) return;
    line(indent, "{}", m.markup);
    // The outline is built from the size alone and starts at (0, 0), so the shadow copy needs a
    // translate to reach the node's place.
    innerShadows(n,
                 fmt::format("<path transform=\"translate({} {})\" d=\"{}\"", fnum(x), fnum(y),
                             esc(o.d)),
                 indent);
    return;
  }
  const std::string open =
      fmt::format("<ellipse cx=\"{}\" cy=\"{}\" rx=\"{}\" ry=\"{}\"", fnum(x + box.W / 2),
                  fnum(y + box.H / 2), fnum(box.W / 2), fnum(box.H / 2));
  const json::Value* fillValue = n.Find("fill");
  // Written even when the fill is "none", since the stroke is on the same element.
  line(indent, "{} fill=\"{}\"{}/>", open, fill(fillValue != nullptr ? *fillValue : json::Value()),
       strokeAttrs(n));
  innerShadows(n, open, indent);
}

void svgWriter::icon(const json::Value& n, const layout::Box& box, double x, double y,
                     int indent) {
  auto found = lookupIcon(n);
  if (!found) {
    warnings.push_back(found.error().Text());
    return;
  }
  // The markup goes in as an argument and not as the format, so braces in it are not read as
  // placeholders.
  line(indent, "{}",
       found->SVG(iconColor(n, *found), fmt::format("x=\"{}\" y=\"{}\"", fnum(x), fnum(y)), box.W,
                  box.H));
}

void svgWriter::path(const json::Value& n, const layout::Box& box, double x, double y,
                     int indent) {
  std::string viewBox;
  // Needs exactly four entries; one that is not a number becomes 0, so [0, "x", 24, 12.345] gives
  // "0 0 24 12.35". Anything else falls back to the box size, where one path unit is one unit of
  // the picture.
  if (const json::Value* vb = n.Find("viewBox"); vb != nullptr && vb->IsArray() && vb->Size() == 4) {
    for (const json::Value& v : vb->Items()) {
      if (!viewBox.empty()) viewBox += ' ';
      viewBox += fnum(numOf(&v));
    }
  } else {
    viewBox = fmt::format("0 0 {} {}", fnum(box.W), fnum(box.H));
  }
  svgMarkup m = pathMarkup(n, schema::StringMember(n, "geometry"),
                           [this](std::string_view p) { return id(p); });
  addDefs(m.defs);
  // Without an aspect ratio the view box is stretched to fill the box, and visible overflow keeps
  // geometry that reaches beyond it.
  line(indent,
       "<svg x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" viewBox=\"{}\" "
       "preserveAspectRatio=\"none\" overflow=\"visible\">{}</svg>",
       fnum(x), fnum(y), fnum(box.W), fnum(box.H), viewBox, m.markup);
}

void svgWriter::boolean(const json::Value& n, int indent) {
  booleanDrawing d = booleanMarkup(n, boxes, ox, oy, [this](std::string_view p) { return id(p); });
  addDefs(d.defs);
  for (std::string& w : d.warnings) warnings.push_back(std::move(w));
  if (const json::Value* e = n.Find("effect");
      e != nullptr && !shadowEffects(*e, true).empty()) {
    warnings.push_back(fmt::format("boolean {}: inner shadows are not drawn on booleans",
                                   base::Quote(schema::StringMember(n, "name"))));
  }
  if (!d.body.empty()) line(indent, "{}", d.body);
}

std::string svgWriter::id(std::string_view prefix) {
  return fmt::format("{}{}", prefix, ++nextID);
}

std::string svgWriter::fill(const json::Value& value) {
  svgPaintValue p = svgPaint(value, [this](std::string_view prefix) { return id(prefix); });
  addDefs(p.defs);
  // The move is spelled out because a member of a local is not moved on return by itself.
  return std::move(p.paint);
}

void svgWriter::addDefs(std::vector<std::string>& made) {
  // Moves the strings out, so the caller's list must not be read afterwards.
  for (std::string& d : made) defs.push_back(std::move(d));
}

}  // namespace vantle::execute
