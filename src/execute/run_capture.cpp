/*
 * Works out what to draw for an id, the colour behind it and the font links it needs. exportSource
 * looks the id up in the working tree first, then copies the node out of the expanded canvas, or
 * out of a fresh themedCanvas when a theme is given. captureSource calls it once for each layer of
 * a page and gathers the copies under one frame; another id goes straight through. Values are
 * deep-copied before they are resolved or moved, so the working tree and the caller's canvas keep
 * their contents.
 */
#include "execute/run_capture.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/engine.h"
#include "execute/html/html_export.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/paint.h"
#include "layout/expand.h"
#include "layout/measure.h"
#include "render/fonts.h"
#include "schema/copy.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// Finds id depth first, leaving in chain the nodes from the top-level layer down to its parent.
bool ancestorsOf(const json::Value& nodes, std::string_view id, std::vector<json::Value>& chain) {
  for (const json::Value& n : nodes.Items()) {
    if (!n.IsObject()) continue;
    const json::Value* nid = n.Find("id");
    if (nid != nullptr && nid->IsString() && nid->AsString() == id) return true;
    const json::Value* kids = n.Find("children");
    if (kids == nullptr || !kids->IsArray()) continue;
    // Pushed before the descent and popped when it finds nothing, so on success chain holds just
    // the path, parent last. A match at the top level returns true with chain still empty.
    chain.push_back(n);
    const json::Value held = *kids;  // the list stays alive while it is searched
    if (ancestorsOf(held, id, chain)) return true;
    chain.pop_back();
  }
  return false;
}

// exportSource on an expanded canvas that was resolved for the same theme (or for none).
base::Result<json::Value> resolvedCopy(const runtimeState& st, const json::Value& expanded,
                                       std::string_view id, const schema::ThemeSelection& theme) {
  if (id == "document") {
    return runtimeState::fail("cannot export the document root; export its top-level frames");
  }
  // The working tree is asked before the canvas, so an unknown id gets the lookup's own error,
  // while an id that is known but was not expanded gets the one below.
  auto ref = st.nodeFor(id);
  if (!ref) return runtimeState::fail(ref.error().Text());
  if (schema::IsPage(ref->node)) {
    return runtimeState::fail("cannot export a page; export its top-level frames");
  }
  const json::Value found = findByID(expanded, id);
  if (found.IsNull()) return runtimeState::fail(fmt::format("node {} not found", base::Quote(id)));
  // The resolver writes into the node it is given, so it must get a copy; otherwise the shared
  // expanded canvas would change for later exports.
  json::Value copy = schema::deepCopyNode(found);
  schema::NewResolver(st.tree, theme).ResolveTreeInPlace(copy);
  return copy;
}

}  // namespace

json::Value findByID(const json::Value& nodes, std::string_view id) {
  for (const json::Value& n : nodes.Items()) {
    if (!n.IsObject()) continue;
    const json::Value* nid = n.Find("id");
    if (nid != nullptr && nid->IsString() && nid->AsString() == id) return n;
    const json::Value* kids = n.Find("children");
    if (kids == nullptr || !kids->IsArray()) continue;
    const json::Value held = *kids;
    // A null result means this branch had no match, and the search goes on with the next sibling.
    if (json::Value found = findByID(held, id); !found.IsNull()) return found;
  }
  return {};
}

json::Value themedCanvas(const runtimeState& st, const schema::ThemeSelection& theme) {
  // Resolving the stored layers for the theme before the expansion leaves the expansion's own
  // resolution nothing to change: instances expand from components already resolved.
  schema::Document copy(schema::deepCopyValue(st.tree.Root));
  const schema::ResolvedVariables vars = schema::NewResolver(copy, theme);
  const json::Value kids = copy.Children();
  for (const json::Value& k : kids.Items()) vars.ResolveTreeInPlace(k);
  return layout::Expand(copy);
}

base::Result<json::Value> exportSource(const runtimeState& st, const json::Value& expanded,
                                       std::string_view id, const schema::ThemeSelection& theme) {
  // A bad id is refused before anything is expanded for the theme.
  if (!theme.empty() && id != "document") {
    // An unknown id or a page falls through to the call below, which looks it up again and reports
    // the refusal.
    if (auto ref = st.nodeFor(id); ref && !schema::IsPage(ref->node)) {
      return resolvedCopy(st, themedCanvas(st, theme), id, theme);
    }
  }
  return resolvedCopy(st, expanded, id, theme);
}

base::Result<drawSource> captureSource(const runtimeState& st, const json::Value& expanded,
                                       const layout::Boxes& boxes, std::string_view id) {
  std::string pageID;
  if (id == "document") {
    pageID = st.activePage();
  } else if (schema::Found f = st.tree.Find(id); f.ok && schema::IsPage(f.node)) {
    pageID = std::string(id);
  }
  // When no page is active, "document" also lands here, and exportSource refuses it as the root.
  if (pageID.empty()) return drawSource{TRY(exportSource(st, expanded, id)), boxes};

  std::set<std::string, std::less<>> tops;
  const json::Value layers = st.tree.Canvas(pageID);  // held: the list may be a fresh one
  for (const json::Value& n : layers.Items()) {
    if (n.IsObject()) tops.insert(schema::NodeID(n));
  }

  struct taken {
    std::string id;
    layout::Box box;
  };
  std::vector<taken> drawn;
  // With the bounds started at opposite infinities, the first box sets all four. They stay
  // infinite when nothing is drawn, so the empty check must come before any subtraction.
  constexpr double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  for (const json::Value& n : expanded.Items()) {
    if (!n.IsObject() || !exportable(n)) continue;
    const json::Value* nid = n.Find("id");
    // Matches against the page's own layers, which leaves out layers of other pages that the
    // expanded canvas also lists.
    if (nid == nullptr || !nid->IsString() || !tops.contains(nid->AsString())) continue;
    auto box = boxes.find(nid->AsString());
    if (box == boxes.end()) continue;
    const layout::Box& b = box->second;
    x0 = std::min(x0, b.X);
    y0 = std::min(y0, b.Y);
    x1 = std::max(x1, b.X + b.W);
    y1 = std::max(y1, b.Y + b.H);
    drawn.push_back({nid->AsString(), b});
  }
  if (drawn.empty()) return runtimeState::fail("the page is empty");

  json::Value kids = json::Value::Array();
  for (const taken& t : drawn) {
    // One layer that cannot be exported fails the whole capture.
    json::Value copy = TRY(exportSource(st, expanded, t.id));
    // The offset comes from the measured box, not from the layer's stored x and y. With boxes at
    // (100, 50) and (400, 300), the second layer lands at (300, 250).
    copy.Set("x", t.box.X - x0);
    copy.Set("y", t.box.Y - y0);
    kids.Push(copy);
  }
  json::Value frame = json::Value::Object();
  frame.Set("type", "frame");
  frame.Set("id", canvasFrameID);
  frame.Set("layout", "none");
  frame.Set("children", kids);
  // The layers' entries keep their canvas coordinates; only the entry for the new frame starts at
  // 0, 0.
  layout::Boxes out = boxes;
  out[std::string(canvasFrameID)] = layout::Box{0, 0, x1 - x0, y1 - y0};
  return drawSource{std::move(frame), std::move(out)};
}

std::string canvasColor(const runtimeState& st, std::string_view id) {
  return canvasColor(st.tree, st.in.page, id);
}

std::string ancestorBackground(const json::Value& expanded, std::string_view id,
                               std::string_view base) {
  std::vector<json::Value> chain;
  if (!ancestorsOf(expanded, id, chain)) return std::string(base);
  // The chain runs from the top down, so it is read backwards to meet the parent first. The node's
  // own fill is not in it and never counts.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const json::Value* fill = it->Find("fill");
    if (fill == nullptr) continue;
    const paint p = paintOf(*fill);
    if (!p.color.empty() && !p.color.starts_with('$')) return p.color;
  }
  return std::string(base);
}

std::string backdrop(const runtimeState& st, const json::Value& expanded, std::string_view id) {
  return ancestorBackground(expanded, id, canvasColor(st, id));
}

std::string fontLinks(const runtimeState& st, const json::Value& node) {
  if (st.in.engine == nullptr || !st.in.engine->webFonts()) return {};
  render::FontSet fonts;
  collectFonts(node, fonts);
  return fonts.Links();
}

}  // namespace vantle::execute
