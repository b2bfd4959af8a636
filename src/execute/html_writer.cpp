/*
 * Draws a node tree as nested div elements with inline styles or arbitrary-property classes.
 * markup starts a tree and write recurses through it, placing each child relative to its parent.
 * writePage wraps one drawn tree in a document, canvasPage sets up a writer for that, and
 * htmlExport draws a list of nodes, with a document around them if asked. The writer gathers
 * warnings and keeps its id counter across calls, so callers read the warnings after drawing.
 */
#include "execute/html_writer.h"

#include <utility>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/capture_source.h"
#include "execute/draw_place.h"
#include "execute/paint/markup.h"
#include "execute/paint/node_facts.h"
#include "execute/runtime.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

using decls = std::vector<std::pair<std::string, std::string>>;

const std::string& text(const json::Value& node, std::string_view key) {
  return schema::StringMember(node, key);
}

double number(const json::Value& node, std::string_view key, double def = 0) {
  return schema::NumberMember(node, key, def);
}

// The declarations as a style attribute or as arbitrary-property utility classes.
std::string styleAttr(const decls& d, bool tailwind) {
  std::string out;
  for (const auto& [prop, value] : d) {
    if (tailwind) {
      std::string v = value;
      for (char& c : v) {
        // A space would split the declaration into several classes.
        if (c == ' ') c = '_';
      }
      if (!out.empty()) out += ' ';
      out += fmt::format("[{}:{}]", prop, v);
    } else {
      out += fmt::format("{}:{};", prop, value);
    }
  }
  // Escaping happens here, once for the whole list, so callers must pass raw values.
  return fmt::format(" {}=\"{}\"", tailwind ? "class" : "style", esc(out));
}

constexpr std::string_view playSheet =
    "<style>img{user-select:none;-webkit-user-drag:none}[data-pid]{cursor:default}</style>";

}  // namespace

// All prefixes share one counter, which is raised before use, so no two ids from one writer carry
// the same number.
std::string htmlWriter::newID(std::string_view prefix) {
  return fmt::format("vantle-{}{}", prefix, ++nextID);
}

std::string htmlWriter::markup(const json::Value& node, int depth) {
  // A node that cannot be drawn leaves the earlier root in place, and the result is then an empty
  // string.
  if (node.IsObject() && exportable(node)) root = node;
  std::string out;
  write(out, node, json::Value(), depth, true);
  return out;
}

void htmlWriter::write(std::string& out, const json::Value& node, const json::Value& parent,
                       int depth, bool top) {
  // A skipped node takes its whole subtree with it, as the children are only reached from here.
  if (!node.IsObject() || !exportable(node)) return;
  const std::string type = schema::NodeType(node);
  const std::string id = schema::NodeID(node);
  auto [w, h] = drawSize(node, boxes);
  auto [x, y] = top ? std::pair{0.0, 0.0} : drawOffset(parent, node, boxes);

  // Relative keeps the top node in the page flow, while both values make the element the reference
  // box for its absolutely placed children.
  decls d = {{"position", top ? "relative" : "absolute"}};
  if (!top) {
    d.emplace_back("left", px(x));
    d.emplace_back("top", px(y));
  }
  d.emplace_back("width", px(w));
  d.emplace_back("height", px(h));
  // A null fill counts as absent, so fills is used then.
  const json::Value fill = node.Get("fill").IsNull() ? node.Get("fills") : node.Get("fill");
  const std::string colour = solidColour(fill);
  // Only the paint is left out: the node still gets its box, text and children.
  if (otherPaint(fill)) {
    warnings.push_back(fmt::format("{} {}: only solid and image fills are drawn", type,
                                   base::Quote(displayName(node))));
  }
  if (type == "text") {
    if (!colour.empty()) d.emplace_back("color", colour);
    d.emplace_back("font-size", px(number(node, "fontSize", 16)));
    if (const std::string& f = text(node, "fontFamily"); !f.empty()) {
      d.emplace_back("font-family", fmt::format("'{}'", f));
    }
    if (const json::Value* fw = node.Find("fontWeight"); fw != nullptr && fw->IsNumber()) {
      d.emplace_back("font-weight", fnum(fw->AsNumber()));
    }
    d.emplace_back("white-space", "pre-wrap");
  } else if (type != "path" && !colour.empty()) {
    d.emplace_back("background", colour);
  }
  if (double r = number(node, "cornerRadius"); r > 0) d.emplace_back("border-radius", px(r));
  // Must follow the corner radius: in a style attribute the later declaration wins, so an ellipse
  // that also has a cornerRadius stays round.
  if (type == "ellipse") d.emplace_back("border-radius", "50%");
  if (double rot = number(node, "rotation"); rot != 0) {
    d.emplace_back("transform", fmt::format("rotate({}deg)", fnum(rot)));
  }
  // Tests for presence and not for a nonzero value, because an opacity of 0 has to be written to
  // hide the node.
  if (const json::Value* o = node.Find("opacity"); o != nullptr && o->IsNumber()) {
    d.emplace_back("opacity", fnum(o->AsNumber()));
  }

  // Two spaces for each level. depth must not be negative, as the cast would turn it into a huge
  // length.
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  out += indent + "<div";
  if (top && !rootID.empty()) out += fmt::format(" id=\"{}\"", esc(rootID));
  if (nodeIDs) {
    out += fmt::format(" data-pid=\"{}\"", esc(id));
    if (type == "path") out += " data-ptype=\"path\"";
  }
  if (layerNames) out += fmt::format(" data-name=\"{}\"", esc(displayName(node)));
  out += styleAttr(d, tailwind);
  out += ">\n";
  const std::string inner(static_cast<size_t>(depth + 1) * 2, ' ');
  // Written ahead of the children, so they paint over the image.
  if (std::string url = imageURL(fill); !url.empty() && type != "text") {
    // The mode is copied because the empty value used for a fill that is no object ends with this
    // statement. Only "fit" gives contain; a missing mode gives cover.
    std::string fit = text(fill.IsObject() ? fill : json::Value(), "mode");
    out += inner + fmt::format("<img src=\"{}\" alt=\"\"", esc(url));
    out += styleAttr({{"position", "absolute"}, {"inset", "0"}, {"width", "100%"},
                      {"height", "100%"}, {"object-fit", fit == "fit" ? "contain" : "cover"}},
                     tailwind);
    out += ">\n";
  }
  if (type == "text") out += inner + esc(text(node, "content")) + "\n";
  if (type == "path") {
    const json::Value vb = node.Get("viewBox");
    // Anything but four entries falls back to the node's own size, so a 40 by 30 path gets "0 0 40
    // 30". With preserveAspectRatio off, the shape stretches to fill the box.
    std::string box = vb.Size() == 4 ? fmt::format("{} {} {} {}", fnum(vb.At(0).AsNumber()),
                                                   fnum(vb.At(1).AsNumber()),
                                                   fnum(vb.At(2).AsNumber()),
                                                   fnum(vb.At(3).AsNumber()))
                                     : fmt::format("0 0 {} {}", fnum(w), fnum(h));
    out += inner + fmt::format(
                       "<svg width=\"100%\" height=\"100%\" viewBox=\"{}\" "
                       "preserveAspectRatio=\"none\"><path d=\"{}\" fill=\"{}\"/></svg>\n",
                       box, esc(text(node, "geometry")),
                       esc(colour.empty() ? "none" : colour));
  }
  const json::Value list_k = schema::NodeChildren(node);  // held: the list may be a fresh one
  // This node is passed as the parent, so offsets are measured from it. Later siblings come later
  // in the text and paint on top.
  for (const json::Value& k : list_k.Items()) write(out, k, node, depth + 1, false);
  out += indent + "</div>\n";
}

writtenPage writePage(htmlWriter& w, const json::Value& node, std::string_view background,
                      std::string_view links, std::string_view extraHead) {
  // Drawing comes first, since it fills the warnings returned at the end.
  std::string body = w.markup(node, 0);
  std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  html += links;
  if (w.play) html += playSheet;
  html += extraHead;
  // The doubled braces are fmt's way to write a literal brace.
  html += fmt::format("<style>*{{box-sizing:border-box}}html,body{{margin:0;background:{}}}</style>\n",
                      background);
  html += "</head>\n<body>\n" + body + "</body>\n</html>\n";
  // The page is moved out, but the warnings are copied, so the writer still holds them.
  return {std::move(html), w.warnings};
}

writtenPage canvasPage(const json::Value& node, const layout::Boxes& boxes,
                       std::string_view background, std::string_view links,
                       const layout::Measurer* measurer) {
  // Designated initialisers must keep the order in which the members are declared.
  htmlWriter w{.measure = measurer, .nodeIDs = true, .boxes = boxes, .rootID = "vantle-root",
               .play = true};
  return writePage(w, node, background, links, "<style>html,body{overflow:hidden}</style>\n");
}

base::Result<std::string> htmlExport(runtimeState& st, const json::Value& expanded,
                                     const layout::Boxes& boxes,
                                     const std::vector<std::string>& ids, std::string_view format,
                                     bool scaffold, bool layerNames,
                                     const std::function<void(const json::Value&)>& prep) {
  htmlWriter w{.tailwind = format == "html-tailwind", .layerNames = layerNames, .boxes = boxes};
  std::string bodies;
  json::Value all = json::Value::Array();
  for (const std::string& id : ids) {
    // A failing id returns at once: no partial text comes back and st receives none of the
    // warnings gathered so far.
    json::Value node = TRY(exportSource(st, expanded, id));
    // Has to run before the node is stored for the font links and drawn, so that both use the
    // prepared node.
    if (prep) prep(node);
    all.Push(node);
    // Inside the scaffold the bodies start one level deeper, under the body tag.
    bodies += w.markup(node, scaffold ? 1 : 0);
  }
  // Done before the early return, so an export without the scaffold reports its warnings too.
  for (std::string& warning : w.warnings) st.warn(std::move(warning));
  if (!scaffold) return bodies;
  std::string head = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  head += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // The classes have no rules of their own; this script generates them in the browser.
  if (w.tailwind) head += "<script src=\"https://cdn.tailwindcss.com\"></script>\n";
  // fontLinks takes a single tree, so the drawn nodes are hung under one holder and their fonts
  // are linked together.
  json::Value holder = json::Value::Object();
  holder.Set("children", all);
  if (std::string links = fontLinks(st, holder); !links.empty()) head += links + "\n";
  head += "<style>*{box-sizing:border-box}body{margin:0}</style>\n</head>\n<body>\n";
  return head + bodies + "</body>\n</html>\n";
}

}  // namespace vantle::execute
