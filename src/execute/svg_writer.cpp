/*
 * Turns a document node and its descendants into one standalone SVG text. The root's size sets the
 * document header, then each exportable node becomes a group that carries its place, rotation and
 * opacity and holds its own shape followed by its children. Sizes and places are worked out from
 * `boxes`, so these must be set before render is called. Paints that can't be drawn add a line to
 * `warnings`, which is never cleared here, so a writer used twice keeps the lines of both runs.
 */
#include "execute/svg_writer.h"

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/capture_source.h"
#include "execute/draw_place.h"
#include "execute/paint/markup.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/transform.h"
#include "execute/runtime.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

const std::string& text(const json::Value& node, std::string_view key) {
  return schema::StringMember(node, key);
}

double number(const json::Value& node, std::string_view key, double def = 0) {
  return schema::NumberMember(node, key, def);
}

// The first font family of a text at or under the node.
std::string firstFamily(const json::Value& node) {
  if (schema::NodeType(node) == "text" && !text(node, "fontFamily").empty()) {
    return text(node, "fontFamily");
  }
  const json::Value list_k = schema::NodeChildren(node);  // held: the list may be a fresh one
  for (const json::Value& k : list_k.Items()) {
    // The search goes depth first, so a text deep inside the first child wins over one that is
    // itself the second child. The result is empty when no text names a family.
    if (std::string f = firstFamily(k); !f.empty()) return f;
  }
  return {};
}

}  // namespace

// The view box is centred on the unrotated box, because write turns the node about that centre.
// For example, a 100 x 50 node turned by 90 degrees needs 50 x 100, so the origin is (100 - 50) /
// 2 = 25 and (50 - 100) / 2 = -25, and the centre stays at 50,25.
std::string svgWriter::render(const json::Value& node) {
  auto [w, h] = drawSize(node, boxes);
  auto [rw, rh] = rotatedSize(node, w, h);
  std::string family = firstFamily(node);
  std::string out = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" viewBox=\"{} {} {} {}\""
      " font-family=\"{}\">\n",
      fnum(rw), fnum(rh), fnum((w - rw) / 2), fnum((h - rh) / 2), fnum(rw), fnum(rh),
      esc(family.empty() ? "sans-serif" : family + ", sans-serif"));
  write(out, node, json::Value(), true, 1);
  out += "</svg>\n";
  return out;
}

// Appends the node's group to `out` and calls itself for the children before closing it, so they
// inherit its transform and opacity. With `top` set the node is placed at 0,0 and `parent` is not
// consulted, which is why render can pass a null value.
void svgWriter::write(std::string& out, const json::Value& node, const json::Value& parent,
                      bool top, int depth) {
  // Returning here drops the whole subtree, since children are reached only through their parent.
  if (!node.IsObject() || !exportable(node)) return;
  const std::string type = schema::NodeType(node);
  auto [w, h] = drawSize(node, boxes);
  auto [x, y] = top ? std::pair{0.0, 0.0} : drawOffset(parent, node, boxes);
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  const std::string inner(static_cast<size_t>(depth + 1) * 2, ' ');

  std::string transform = fmt::format("translate({} {})", fnum(x), fnum(y));
  // SVG applies the last transform in the list first, so the node turns about its own centre
  // before it is moved into place.
  if (double rot = number(node, "rotation"); rot != 0) {
    transform += fmt::format(" rotate({} {} {})", fnum(rot), fnum(w / 2), fnum(h / 2));
  }
  out += indent + fmt::format("<g transform=\"{}\"", transform);
  if (const json::Value* o = node.Find("opacity"); o != nullptr && o->IsNumber()) {
    out += fmt::format(" opacity=\"{}\"", fnum(o->AsNumber()));
  }
  out += ">\n";

  const json::Value fill = node.Get("fill").IsNull() ? node.Get("fills") : node.Get("fill");
  const std::string colour = solidColour(fill);
  // `colour` stays beside `paint` because an empty colour means different things below: black for
  // a text, "none" for a path, and no shape at all for ellipses and boxes.
  const std::string paint = esc(colour.empty() ? "none" : colour);
  if (otherPaint(fill)) {
    warnings.push_back(fmt::format("{} {}: only solid and image fills are drawn", type,
                                   base::Quote(displayName(node))));
  }
  if (type == "text") {
    // The y of an SVG text is its baseline, so it is set one font size down to bring the letters
    // below the top of the box.
    double size = number(node, "fontSize", 16);
    out += inner + fmt::format("<text y=\"{}\" font-size=\"{}\" fill=\"{}\"", fnum(size),
                               fnum(size), colour.empty() ? "#000" : paint);
    if (const std::string& f = text(node, "fontFamily"); !f.empty()) {
      out += fmt::format(" font-family=\"{}\"", esc(f));
    }
    out += ">" + esc(text(node, "content")) + "</text>\n";
  } else if (type == "path") {
    // Maps the view box onto the node's box, moving its origin to 0 first and then scaling. With a
    // view box of 10 10 20 20 in a 40 x 60 node, the scale is 2 and 3, so the point 30,30 lands on
    // 40,60. A view box without four members or with a size that is not positive gives no
    // transform, which also avoids dividing by zero.
    const json::Value vb = node.Get("viewBox");
    std::string scale;
    // 0 - v rather than -v: an origin at 0 prints "0", not "-0".
    if (vb.Size() == 4 && vb.At(2).AsNumber() > 0 && vb.At(3).AsNumber() > 0) {
      scale = fmt::format(" transform=\"scale({} {}) translate({} {})\"",
                          fnum(w / vb.At(2).AsNumber()), fnum(h / vb.At(3).AsNumber()),
                          fnum(0 - vb.At(0).AsNumber()), fnum(0 - vb.At(1).AsNumber()));
    }
    out += inner + fmt::format("<path d=\"{}\" fill=\"{}\"{}/>\n",
                               esc(text(node, "geometry")), paint, scale);
  } else if (type == "ellipse") {
    if (!colour.empty()) {
      out += inner + fmt::format("<ellipse cx=\"{}\" cy=\"{}\" rx=\"{}\" ry=\"{}\" fill=\"{}\"/>\n",
                                 fnum(w / 2), fnum(h / 2), fnum(w / 2), fnum(h / 2), paint);
    }
  } else if (!colour.empty()) {
    out += inner + fmt::format("<rect width=\"{}\" height=\"{}\"", fnum(w), fnum(h));
    if (double r = number(node, "cornerRadius"); r > 0) out += fmt::format(" rx=\"{}\"", fnum(r));
    out += fmt::format(" fill=\"{}\"/>\n", paint);
  }
  // Written after the solid shape and before the children, so the image lies between them. "slice"
  // fills the box and crops what overhangs.
  if (std::string url = imageURL(fill); !url.empty() && type != "text") {
    out += inner + fmt::format(
                       "<image href=\"{}\" width=\"{}\" height=\"{}\" "
                       "preserveAspectRatio=\"xMidYMid slice\"/>\n",
                       esc(url), fnum(w), fnum(h));
  }
  const json::Value list_k = schema::NodeChildren(node);  // held: the list may be a fresh one
  for (const json::Value& k : list_k.Items()) {
    write(out, k, node, false, depth + 1);
  }
  out += indent + "</g>\n";
}

}  // namespace vantle::execute
