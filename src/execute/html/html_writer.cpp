#include "execute/html/html_writer.h"

#include <utility>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/markup.h"
#include "base/strings.h"
#include "execute/html/tailwind.h"
#include "execute/paint/icon_node.h"
#include "execute/paint/markup.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/paint.h"
#include "execute/proto/scroll.h"
#include "execute/shapes/boolean.h"
#include "execute/shapes/path_markup.h"
#include "execute/shapes/shapes.h"
#include "render/text_css.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

void appendDefs(std::string& out, const std::vector<std::string>& defs) {
  if (defs.empty()) return;
  out += "<defs>";
  for (const std::string& d : defs) out += d;
  out += "</defs>";
}

void appendIndent(std::string& out, int indent) {
  if (indent > 0) out.append(static_cast<size_t>(indent) * 2, ' ');
}

bool isTrue(const json::Value& node, std::string_view key) {
  const json::Value* v = node.Find(key);
  return v != nullptr && v->IsBool() && v->AsBool();
}

}  // namespace

std::string htmlWriter::newID(std::string_view prefix) {
  return fmt::format("vantle-{}{}", prefix, ++nextID);
}

idMaker htmlWriter::ids() {
  return [this](std::string_view prefix) { return newID(prefix); };
}

std::vector<decl> htmlWriter::boxDecls(const json::Value& node, const json::Value& parent) const {
  return execute::boxDecls(node, parent, boxes, scrolls);
}

std::string htmlWriter::attr(const std::vector<decl>& decls) const {
  std::string out;
  appendAttr(out, decls);
  return out;
}

void htmlWriter::appendAttr(std::string& out, const std::vector<decl>& decls) const {
  if (decls.empty()) return;
  out += tailwind ? " class=\"" : " style=\"";
  bool first = true;
  for (const decl& d : decls) {
    // Values carry document text; one that would reach past its declaration is dropped.
    if (!render::ContainedValue(d.val)) continue;
    if (tailwind) {
      if (!first) out += ' ';
      base::AppendEscapedMarkup(out, tailwindClass(d));
    } else {
      if (!first) out += ';';
      base::AppendEscapedMarkup(out, d.prop);
      out += ':';
      base::AppendEscapedMarkup(out, d.val);
    }
    first = false;
  }
  out += '"';
}

std::vector<decl> htmlWriter::textDecls(const json::Value& node) const {
  layout::TextStyle style = layout::TextStyleOf(node);
  if (style.LineHeight <= 0 && measure != nullptr) {
    // The font's own line height as the measurer sees it, so the element is as tall as the
    // layout measured it.
    const layout::TextStyle probe{.Content = "Hg",
                                  .Family = style.Family,
                                  .Weight = style.Weight,
                                  .Style = style.Style,
                                  .Size = style.Size};
    style.LineHeight = measure->MeasureText(probe, 0).H;
  }
  const json::Value* width = node.Find("width");
  const bool wrap = (width != nullptr ? axisMode(*width) : "hug") != "hug";
  std::vector<decl> out;
  for (render::Decl& d : render::TextDecls(style, wrap)) {
    out.push_back({std::move(d.Prop), std::move(d.Val)});
  }
  if (const json::Value* fill = node.Find("fill"); fill != nullptr) {
    if (std::string c = paintOf(*fill).firstColor(); !c.empty()) {
      out.push_back({"color", std::move(c)});
    }
  }
  if (const std::string& align = schema::StringMember(node, "textAlign"); !align.empty()) {
    out.push_back({"text-align", align});
  }
  const bool underline = isTrue(node, "underline");
  const bool strike = isTrue(node, "strikethrough");
  if (underline || strike) {
    out.push_back({"text-decoration", underline && strike ? "underline line-through"
                                      : underline         ? "underline"
                                                          : "line-through"});
  }
  return out;
}

std::string htmlWriter::node(const json::Value& node, const json::Value& parent, int indent) {
  std::string out;
  write(out, node, parent, indent);
  return out;
}

void htmlWriter::write(std::string& out, const json::Value& node, const json::Value& parent,
                       int indent) {
  if (!node.IsObject() || !exportable(node)) return;
  const bool top = !parent.IsObject();
  const std::string& id = schema::StringMember(node, "id");
  const std::string& type = schema::StringMember(node, "type");

  std::string attrs;
  if (top && !rootID.empty()) attrs += " id=\"" + esc(rootID) + "\"";
  if (nodeIDs) {
    attrs += " data-pid=\"" + esc(id) + "\"";
    if (type == "path") attrs += " data-ptype=\"path\"";
  }
  if (layerNames) {
    if (const std::string& name = schema::StringMember(node, "name"); !name.empty()) {
      attrs += " data-layer=\"" + esc(name) + "\"";
    }
  }
  if (top) root = node;

  // Recorded before any declaration is built: the node's own clipping and its children's sizes
  // depend on it.
  if (scrollInfo s = scrollAxes(node, top); s.ok) scrolls[id] = {s.x, s.y};

  layout::Box box;
  if (auto it = boxes.find(id); it != boxes.end()) box = it->second;
  // Polygons and cut ellipses: their outline is worked out once, for the CSS and the SVG.
  shapeOutline shape = shapePath(node, box.W, box.H);
  const bool svg = shape.ok || type == "path" || type == "boolean";
  std::vector<decl> decls = execute::boxDecls(node, parent, boxes, scrolls, svg);
  if (play) {
    marks m = scrollMarks(node, parent);
    attrs += m.attrs;
    for (decl& d : m.decls) decls.push_back(std::move(d));
  }

  // An inline svg as large as the box; what it draws may reach outside it. At the top of the
  // page it is a block: as an inline element it would sit on the baseline of an empty line of
  // the page's font, some 13 px down, and a box lower than that (a horizontal line is 1 px
  // high) would show nothing of it in a frame of the box's size. Placed children are blocks
  // already, as absolutely placed elements and as flex items.
  auto svgElement = [&](std::string_view viewBox, const std::vector<std::string>& defs,
                        std::string_view body) {
    if (top) decls.push_back({"display", "block"});
    appendIndent(out, indent);
    out += "<svg";
    out += attrs;
    appendAttr(out, decls);
    out += " width=\"" + fnum(box.W) + "\" height=\"" + fnum(box.H) + "\" viewBox=\"";
    out += viewBox;
    out += "\" preserveAspectRatio=\"none\" overflow=\"visible\">";
    appendDefs(out, defs);
    out += body;
    out += "</svg>\n";
  };
  auto addWarnings = [&](std::vector<std::string>& more) {
    for (std::string& w : more) warnings.push_back(std::move(w));
  };

  if (shape.ok) {
    svgMarkup drawn = shapeMarkup(node, shape.d, 0, 0, ids());
    auto rewritten = shapeEffectDecls(node, std::move(decls));
    decls = std::move(rewritten.decls);
    addWarnings(rewritten.warnings);
    svgElement("0 0 " + fnum(box.W) + " " + fnum(box.H), drawn.defs, drawn.markup);
    return;
  }

  if (type == "text") {
    for (decl& d : textDecls(node)) decls.push_back(std::move(d));
    // At the top of the page a text takes its own width, and it sits at the top of its line: on
    // the baseline of the page's font, a text smaller than that font would start some pixels
    // down and lose its bottom in a frame of its own height.
    if (top) {
      decls.push_back({"display", "inline-block"});
      decls.push_back({"vertical-align", "top"});
    }
    appendIndent(out, indent);
    out += "<span";
    out += attrs;
    appendAttr(out, decls);
    out += '>';
    out += esc(node.Get("content"));
    out += "</span>\n";
    return;
  }

  if (type == "path") {
    const std::string& geometry = schema::StringMember(node, "geometry");
    std::string viewBox;
    if (const json::Value* vb = node.Find("viewBox"); vb != nullptr && vb->IsArray() &&
                                                      vb->Size() == 4) {
      for (const json::Value& v : vb->Items()) {
        if (!viewBox.empty()) viewBox += ' ';
        viewBox += fnum(v.AsNumber());
      }
    } else {
      viewBox = "0 0 " + fnum(box.W) + " " + fnum(box.H);
    }
    svgMarkup drawn = pathMarkup(node, geometry, ids());
    auto rewritten = shapeEffectDecls(node, std::move(decls));
    decls = std::move(rewritten.decls);
    addWarnings(rewritten.warnings);
    svgElement(viewBox, drawn.defs, drawn.markup);
    return;
  }

  if (type == "icon") {
    auto icon = lookupIcon(node);
    appendIndent(out, indent);
    if (!icon) {
      warnings.push_back(icon.error().Text());
      out += "<span";
      out += attrs;
      appendAttr(out, decls);
      out += " data-icon=\"" + esc(node.Get("icon")) + "\"></span>\n";
      return;
    }
    // The icon's shapes fill with the current colour, so the CSS colour paints them.
    if (std::string c = iconColor(node, *icon); !c.empty()) decls.push_back({"color", std::move(c)});
    decls.push_back({"display", "block"});
    std::string extra = attrs;
    appendAttr(extra, decls);
    if (!extra.empty()) extra.erase(0, 1);
    out += icon->SVG("", extra, box.W, box.H);
    out += '\n';
    return;
  }

  if (type == "boolean") {
    booleanDrawing drawn = booleanMarkup(node, boxes, box.X, box.Y, ids());
    addWarnings(drawn.warnings);
    auto rewritten = shapeEffectDecls(node, std::move(decls));
    decls = std::move(rewritten.decls);
    addWarnings(rewritten.warnings);
    svgElement("0 0 " + fnum(box.W) + " " + fnum(box.H), drawn.defs, drawn.body);
    return;
  }

  if (type == "browser") {
    const std::string src = loadableURL(schema::StringMember(node, "url"), true);
    if (src.empty()) {
      warnings.push_back(fmt::format("browser {}: only http and https pages are shown",
                                     base::Quote(schema::StringMember(node, "name"))));
    }
    appendIndent(out, indent);
    out += "<iframe";
    out += attrs;
    appendAttr(out, decls);
    out += " src=\"" + esc(src) + "\"></iframe>\n";
    return;
  }

  appendIndent(out, indent);
  out += "<div";
  out += attrs;
  appendAttr(out, decls);
  out += ">\n";
  if (const json::Value* kids = node.Find("children"); kids != nullptr && kids->IsArray()) {
    const json::Value held = *kids;  // the list stays alive while its items are written
    for (const json::Value& k : held.Items()) write(out, k, node, indent + 1);
  }
  appendIndent(out, indent);
  out += "</div>\n";
}

}  // namespace vantle::execute
