#include "execute/svg_writer.h"

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/capture_source.h"
#include "execute/draw_place.h"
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
    if (std::string f = firstFamily(k); !f.empty()) return f;
  }
  return {};
}

}  // namespace

std::string svgWriter::render(const json::Value& node) {
  auto [w, h] = drawSize(node, boxes);
  auto [rw, rh] = rotatedSize(node, w, h);
  std::string family = firstFamily(node);
  std::string out = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" viewBox=\"{} {} {} {}\""
      " font-family=\"{}\">\n",
      num(rw), num(rh), num(-(rw - w) / 2), num(-(rh - h) / 2), num(rw), num(rh),
      escapeMarkup(family.empty() ? "sans-serif" : family + ", sans-serif"));
  write(out, node, json::Value(), true, 1);
  out += "</svg>\n";
  return out;
}

void svgWriter::write(std::string& out, const json::Value& node, const json::Value& parent,
                      bool top, int depth) {
  if (!node.IsObject() || !shown(node) || undrawnKind(schema::NodeType(node))) return;
  const std::string type = schema::NodeType(node);
  auto [w, h] = drawSize(node, boxes);
  auto [x, y] = top ? std::pair{0.0, 0.0} : drawOffset(parent, node, boxes);
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  const std::string inner(static_cast<size_t>(depth + 1) * 2, ' ');

  std::string transform = fmt::format("translate({} {})", num(x), num(y));
  if (double rot = number(node, "rotation"); rot != 0) {
    transform += fmt::format(" rotate({} {} {})", num(rot), num(w / 2), num(h / 2));
  }
  out += indent + fmt::format("<g transform=\"{}\"", transform);
  if (const json::Value* o = node.Find("opacity"); o != nullptr && o->IsNumber()) {
    out += fmt::format(" opacity=\"{}\"", num(o->AsNumber()));
  }
  out += ">\n";

  const json::Value fill = node.Get("fill").IsNull() ? node.Get("fills") : node.Get("fill");
  const std::string colour = solidColour(fill);
  const std::string paint = escapeMarkup(colour.empty() ? "none" : colour);
  if (otherPaint(fill)) {
    warnings.push_back(fmt::format("{} {}: only solid and image fills are drawn", type,
                                   base::Quote(displayName(node))));
  }
  if (type == "text") {
    double size = number(node, "fontSize", 16);
    out += inner + fmt::format("<text y=\"{}\" font-size=\"{}\" fill=\"{}\"", num(size),
                               num(size), colour.empty() ? "#000" : paint);
    if (const std::string& f = text(node, "fontFamily"); !f.empty()) {
      out += fmt::format(" font-family=\"{}\"", escapeMarkup(f));
    }
    out += ">" + escapeMarkup(text(node, "content")) + "</text>\n";
  } else if (type == "path") {
    const json::Value vb = node.Get("viewBox");
    std::string scale;
    if (vb.Size() == 4 && vb.At(2).AsNumber() > 0 && vb.At(3).AsNumber() > 0) {
      scale = fmt::format(" transform=\"scale({} {}) translate({} {})\"",
                          num(w / vb.At(2).AsNumber()), num(h / vb.At(3).AsNumber()),
                          num(-vb.At(0).AsNumber()), num(-vb.At(1).AsNumber()));
    }
    out += inner + fmt::format("<path d=\"{}\" fill=\"{}\"{}/>\n",
                               escapeMarkup(text(node, "geometry")), paint, scale);
  } else if (type == "ellipse") {
    if (!colour.empty()) {
      out += inner + fmt::format("<ellipse cx=\"{}\" cy=\"{}\" rx=\"{}\" ry=\"{}\" fill=\"{}\"/>\n",
                                 num(w / 2), num(h / 2), num(w / 2), num(h / 2), paint);
    }
  } else if (!colour.empty()) {
    out += inner + fmt::format("<rect width=\"{}\" height=\"{}\"", num(w), num(h));
    if (double r = number(node, "cornerRadius"); r > 0) out += fmt::format(" rx=\"{}\"", num(r));
    out += fmt::format(" fill=\"{}\"/>\n", paint);
  }
  if (std::string url = imageURL(fill); !url.empty() && type != "text") {
    out += inner + fmt::format(
                       "<image href=\"{}\" width=\"{}\" height=\"{}\" "
                       "preserveAspectRatio=\"xMidYMid slice\"/>\n",
                       escapeMarkup(url), num(w), num(h));
  }
  const json::Value list_k = schema::NodeChildren(node);  // held: the list may be a fresh one
  for (const json::Value& k : list_k.Items()) {
    write(out, k, node, false, depth + 1);
  }
  out += indent + "</g>\n";
}

}  // namespace vantle::execute
