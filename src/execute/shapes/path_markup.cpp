/*
 * Builds one SVG path element from a node's paint members and a geometry string. The fill is
 * settled first, then the stroke, then the transform, each adding attributes to an element that
 * stays open until the end. Gradients go to a separate list of definitions, and the element refers
 * to them by id.
 */
#include "execute/shapes/path_markup.h"

#include <fmt/format.h>

#include "execute/paint/gradient.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/paint.h"
#include "execute/paint/stroke.h"

namespace vantle::execute {
namespace {

// A member that is a non-empty text, else "".
std::string_view markupText(const json::Value& node, std::string_view key) {
  // A member of another type reads as empty, which the callers take as a sign to leave the
  // attribute out.
  const json::Value* v = node.Find(key);
  return v != nullptr && v->IsString() ? std::string_view(v->AsString()) : std::string_view();
}

}  // namespace

svgMarkup pathMarkup(const json::Value& node, std::string_view geometry, const idMaker& newID) {
  svgMarkup out;
  const paint p = paintOf(node.Get("fill"));
  std::string fill = "none";
  // A colour wins over a gradient. Paint with neither, such as an image, keeps "none".
  if (!p.color.empty() && p.color != "none") {
    fill = esc(p.color);
  } else if (!p.gradient.IsNull()) {
    const std::string id = newID("grad");
    out.defs.push_back(gradientDef(id, p.gradient));
    fill = "url(#" + id + ")";
  }
  std::string& m = out.markup;
  m = fmt::format("<path d=\"{}\" fill=\"{}\" fill-rule=\"{}\"", esc(geometry), fill,
                  fillRule(node));
  // Caps and joins are written only inside this branch, so a node without a usable stroke gets
  // none of them.
  if (const nodeStroke s = strokeOf(node); s.ok) {
    std::string stroke = esc(s.color);
    const json::Value st = node.Get("stroke");
    if (const json::Value* t = st.Find("type"); t != nullptr && t->IsString() &&
                                                t->AsString() == "gradient") {
      const std::string id = newID("grad");
      // Appended after any fill gradient, which keeps the definitions in the order their ids were
      // handed out.
      out.defs.push_back(gradientDef(id, st));
      stroke = "url(#" + id + ")";
    }
    // SVG has one stroke width for the whole path, so the top side stands for all four: [4, 1, 1,
    // 1] gives 4.
    m += fmt::format(" stroke=\"{}\" stroke-width=\"{}\"", stroke, fnum(s.width.top));
    if (auto cap = markupText(node, "strokeLinecap"); !cap.empty()) {
      m += fmt::format(" stroke-linecap=\"{}\"", esc(cap));
    }
    if (auto join = markupText(node, "strokeLinejoin"); !join.empty()) {
      m += fmt::format(" stroke-linejoin=\"{}\"", esc(join));
    }
  }
  if (auto t = markupText(node, "svgTransform"); !t.empty()) {
    m += fmt::format(" transform=\"{}\"", esc(t));
  }
  m += "/>";
  return out;
}

}  // namespace vantle::execute
