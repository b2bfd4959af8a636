/*
 * Finds what a capture draws and what lies behind it: a copy of one node or, for a page, a new
 * frame around its top-level layers, then the backdrop colour and the font links. The runtime
 * state's tree tells which nodes are pages and which layers a page has, while the drawn content is
 * cloned from the expanded tree, so exportSource needs an id to be found in both.
 */
#include "execute/capture_source.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "execute/engine.h"
#include "execute/paint/node_facts.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// The chain of nodes from a top-level layer down to the node with id, or empty.
bool pathTo(const json::Value& nodes, std::string_view id, std::vector<json::Value>& chain) {
  // Depth-first. On success the chain stays as it stands, with the top-level layer first and the
  // node itself last. A branch without the id pops what it pushed, so an empty chain is empty
  // again after a miss.
  for (const json::Value& n : nodes.Items()) {
    if (!n.IsObject()) continue;
    chain.push_back(n);
    if (schema::StringMember(n, "id") == id) return true;
    if (pathTo(n.Get("children"), id, chain)) return true;
    chain.pop_back();
  }
  return false;
}

// The colour of a fill value: a colour text, a fill object's "color", or the first of a list;
// "" for anything else and for "$" variables.
std::string fillColour(const json::Value& fill) {
  if (fill.IsString()) {
    const std::string& c = fill.AsString();
    return c.empty() || c.starts_with('$') ? std::string() : c;
  }
  if (fill.IsObject()) {
    std::string type = schema::StringMember(fill, "type");
    if (!type.empty() && type != "solid" && type != "color") return {};
    return fillColour(fill.Get("color"));
  }
  // List entries that give no colour are passed over, so a variable ahead of "#FFF" still yields
  // "#FFF".
  for (const json::Value& f : fill.Items()) {
    if (std::string c = fillColour(f); !c.empty()) return c;
  }
  return {};
}

// Families every browser has, so no stylesheet is fetched for them.
bool systemFamily(std::string_view family) {
  static const std::set<std::string, std::less<>> known = {
      "-apple-system", "arial",     "courier new", "cursive", "fantasy",         "georgia",
      "helvetica",     "monospace", "sans-serif",  "serif",   "system-ui",       "tahoma",
      "times",         "times new roman", "ui-monospace", "ui-sans-serif", "ui-serif",
      "verdana"};
  return known.contains(base::ToLower(family));
}

// Adds each web family once, in the order met. A node that is not exportable ends its branch, so a
// font used only below it gets no link.
void collectFamilies(const json::Value& node, std::vector<std::string>& families) {
  if (!node.IsObject() || !exportable(node)) return;
  if (schema::NodeType(node) == "text") {
    std::string family(base::TrimSpace(schema::StringMember(node, "fontFamily")));
    if (!family.empty() && !family.starts_with('$') && !systemFamily(family) &&
        std::find(families.begin(), families.end(), family) == families.end()) {
      families.push_back(family);
    }
  }
  const json::Value list_k = schema::NodeChildren(node);  // held: the list may be a fresh one
  for (const json::Value& k : list_k.Items()) collectFamilies(k, families);
}

}  // namespace

// A flag hides the node only when it is the boolean false. A missing flag, or a value of another
// type such as the text "false", leaves it shown.
bool shown(const json::Value& node) {
  for (std::string_view key : {"enabled", "visible"}) {
    const json::Value* v = node.Find(key);
    if (v != nullptr && v->IsBool() && !v->AsBool()) return false;
  }
  return true;
}

json::Value findByID(const json::Value& nodes, std::string_view id) {
  for (const json::Value& n : nodes.Items()) {
    if (!n.IsObject()) continue;
    if (schema::StringMember(n, "id") == id) return n;
    if (json::Value found = findByID(n.Get("children"), id); !found.IsNull()) return found;
  }
  return {};
}

base::Result<json::Value> exportSource(const runtimeState& st, const json::Value& expanded,
                                       std::string_view id) {
  if (id == "document") {
    return runtimeState::fail("cannot export the document root; export its top-level frames");
  }
  // Asked before expanded is searched, so an unknown id gets the runtime state's own error and a
  // page its own refusal.
  auto ref = st.nodeFor(id);
  if (!ref) return runtimeState::fail(ref.error().Text());
  if (schema::IsPage(ref->node)) {
    return runtimeState::fail("cannot export a page; export its top-level frames");
  }
  json::Value found = findByID(expanded, id);
  if (found.IsNull()) return runtimeState::fail(fmt::format("node {} not found", base::Quote(id)));
  // Cloned because captureSource goes on to set x and y on the result, and those must not reach
  // the expanded tree.
  return found.Clone();
}

base::Result<drawSource> captureSource(const runtimeState& st, const json::Value& expanded,
                                       const layout::Boxes& boxes, std::string_view id) {
  bool page = id == "document";
  if (!page) {
    schema::Found f = st.tree.Find(id);
    page = f.ok && schema::IsPage(f.node);
  }
  if (!page) return drawSource{TRY(exportSource(st, expanded, id)), boxes};

  const std::string pageID = id == "document" ? st.activePage() : std::string(id);
  struct layer {
    json::Value node;
    layout::Box box;
  };
  std::vector<layer> drawn;
  const json::Value list_n = st.tree.Canvas(pageID);  // held: the list may be a fresh one
  for (const json::Value& n : list_n.Items()) {
    if (!n.IsObject() || !exportable(n)) continue;
    auto box = boxes.find(schema::NodeID(n));
    if (box == boxes.end()) continue;
    drawn.push_back({n, box->second});
  }
  if (drawn.empty()) return runtimeState::fail("the page is empty");

  // The smallest rectangle around all drawn layers. It starts from the first box and not from
  // zero, so a page whose layers span x 500 to 800 gets a width of 300, not 800.
  double x0 = drawn[0].box.X, y0 = drawn[0].box.Y;
  double x1 = x0 + drawn[0].box.W, y1 = y0 + drawn[0].box.H;
  for (const layer& l : drawn) {
    x0 = std::min(x0, l.box.X);
    y0 = std::min(y0, l.box.Y);
    x1 = std::max(x1, l.box.X + l.box.W);
    y1 = std::max(y1, l.box.Y + l.box.H);
  }
  json::Value kids = json::Value::Array();
  for (const layer& l : drawn) {
    json::Value copy = TRY(exportSource(st, expanded, schema::NodeID(l.node)));
    // Shifted so that the top-left corner of the bounds becomes 0, 0: with x0 at -40, a layer at
    // 10 lands at 50.
    copy.Set("x", l.box.X - x0);
    copy.Set("y", l.box.Y - y0);
    kids.Push(copy);
  }
  json::Value frame = json::Value::Object();
  frame.Set("type", "frame");
  frame.Set("id", canvasFrameID);
  frame.Set("layout", "none");
  frame.Set("children", kids);
  layout::Boxes out = boxes;
  // The new frame has no box from the layout, so one is added here to a copy of the map, and the
  // caller's boxes stay unchanged.
  out[std::string(canvasFrameID)] = layout::Box{0, 0, x1 - x0, y1 - y0};
  return drawSource{frame, std::move(out)};
}

std::string backdrop(const runtimeState& st, const json::Value& expanded, std::string_view id) {
  std::vector<json::Value> chain;
  if (pathTo(expanded, id, chain)) {
    chain.pop_back();  // the node itself: only what lies behind it counts
    // Walked from the nearest ancestor outwards, so an inner frame's colour wins over that of the
    // frame around it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (std::string c = fillColour(it->Get("fill")); !c.empty()) return c;
    }
  }
  const std::string pageID = id == "document" ? st.activePage() : st.tree.PageOf(id);
  if (!pageID.empty()) {
    if (std::string bg = st.tree.PageBackground(pageID); !bg.empty()) return bg;
  }
  return "#0A0A0C";
}

// The least form of the font links: one stylesheet link per family from the public web-font
// service; the family list and its weights belong to the page writers.
std::string fontLinks(const runtimeState& st, const json::Value& node) {
  if (st.engine == nullptr || !st.engine->webFonts()) return {};
  std::vector<std::string> families;
  collectFamilies(node, families);
  std::string out;
  for (const std::string& f : families) {
    std::string name;
    for (char c : f) {
      // Spaces become plus signs, and characters other than letters, digits and hyphens are
      // dropped, so a quote or an ampersand in a family name never reaches the link. Open Sans
      // becomes Open+Sans.
      if (c == ' ') name += '+';
      else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') name += c;
    }
    if (name.empty()) continue;
    out += fmt::format(
        "<link rel=\"stylesheet\" href=\"https://fonts.googleapis.com/css2?family={}:wght@100..900&display=swap\">",
        name);
  }
  return out;
}

}  // namespace vantle::execute
