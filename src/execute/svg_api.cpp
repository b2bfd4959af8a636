/*
 * Turns SVG markup into editable vector nodes for the script calls InsertSVG and ReplaceSVG. Both
 * reject bad arguments first, parse through parseSVG, build a complete frame scaled to its target
 * size and only then change the tree, so a call that fails leaves the tree as it was. After the
 * change they record the new names and report the drawing's parts and issues to the run's logs and
 * warnings. Ids offered for reuse serve a single drawing and are cleared once it is built.
 */
#include "execute/svg_api.h"

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "execute/pages_api.h"
#include "schema/node.h"
#include "svgx/inspect.h"
#include "svgx/nodes.h"

namespace vantle::execute {

namespace {

// A missing argument or one of another type counts as blank too, so both calls answer it with
// their usage message.
bool blank(const json::Value& markup) {
  return !markup.IsString() || base::TrimSpace(markup.AsString()).empty();
}

// The parent comes by value, so the new child reaches the tree only because the value refers to
// the same object. The list is written back because a parent may have had none.
void appendChild(json::Value parent, json::Value child) {
  json::Value kids = schema::NodeChildren(parent);
  kids.Push(std::move(child));
  schema::SetChildren(std::move(parent), std::move(kids));
}

json::Value nodeList(std::vector<json::Value> nodes) { return json::Value::Array(std::move(nodes)); }

// A number above 0, or 0 for anything else.
double positive(const json::Value& props, std::string_view key) {
  if (!props.IsObject()) return 0;
  json::Value v = props.Get(key);
  return v.IsNumber() ? v.AsNumber() : 0;
}

}  // namespace

// The time check comes before the parse error, so a run that is out of time reports that rather
// than a fault in the markup. On success the result has at least one node, which replaceSVG relies
// on.
base::Result<svgx::Result> parseSVG(runtimeState& st, std::string_view fn, std::string_view markup) {
  auto res = svgx::ParseDetailed(markup);
  // A large drawing takes a while to read: a run whose time ran out meanwhile goes no further.
  if (auto over = st.expired(); !over) return runtimeState::fail(over.error().Text());
  if (!res) return runtimeState::fail(fmt::format("{}: {}", fn, res.error().Text()));
  if (res->Nodes.empty()) {
    return runtimeState::fail(fmt::format(
        "{}: the svg has no drawable shapes (supported: path, rect, circle, ellipse, polygon, polyline, line)", fn));
  }
  // Unsupported elements cost only a warning as long as something else could be drawn.
  for (const auto& [element, count] : res->Skipped) {
    st.warn(fmt::format("{} skipped {} <{}> element(s); draw text with text nodes and photos with image fills", fn,
                        count, element));
  }
  return std::move(*res);
}

// Called after the tree has changed, so it only informs: issues become warnings and never fail the
// call.
void reportSVG(runtimeState& st, std::string_view fn, std::string_view name, const svgx::Result& res) {
  svgx::Report report = svgx::Inspect(res);
  if (!report.Parts.empty()) {
    st.out.logs.push_back(
        fmt::format("{} {} parts in viewBox units (x,y wxh): {}", fn, base::Quote(name), report.String()));
  }
  for (const std::string& issue : report.Issues) st.warn(fmt::format("{} {}: {}", fn, base::Quote(name), issue));
}

base::Result<json::Value> insertSVG(runtimeState& st, std::string_view parentPath, const json::Value& markup,
                                    const json::Value& frameProps) {
  if (blank(markup)) return runtimeState::fail("InsertSVG requires (parent, svgMarkup)");
  const json::Value props = frameProps.IsObject() ? frameProps : json::Value();
  // Stands in for the real frame, which cannot be built before the markup is parsed; a bad parent
  // is thus refused before that work.
  json::Value probe = json::Value::Object();
  probe.Set("type", "frame");
  json::Value parent = TRY(container(st, parentPath, probe));
  svgx::Result res = TRY(parseSVG(st, "InsertSVG", markup.AsString()));

  double w = positive(props, "width"), h = positive(props, "height");
  const double vw = res.ViewBox[2], vh = res.ViewBox[3];
  // One given side sets the other by the viewBox ratio: for a 40 by 20 viewBox, width 100 gives
  // height 20 * 100 / 40 = 50, and height 10 gives width 40 * 10 / 20 = 20. Two given sides are
  // kept even if they distort the drawing, and with none the viewBox size is used.
  if (w > 0 && h <= 0 && vw > 0) {
    h = vh * w / vw;
  } else if (h > 0 && w <= 0 && vh > 0) {
    w = vw * h / vh;
  } else if (w <= 0 && h <= 0) {
    w = vw, h = vh;
  }

  json::Value frame = json::Value::Object();
  if (props.IsObject()) {
    for (const auto& [key, value] : props.Members()) {
      // The id, type and children are decided here and cannot come from the caller.
      if (key == "id" || key == "type" || key == "children") continue;
      frame.Set(key, value);
    }
  }
  // Set after the caller's properties are copied, so these values win over a layout or size given
  // there.
  frame.Set("type", "frame");
  frame.Set("layout", "none");
  frame.Set("width", w);
  frame.Set("height", h);
  if (json::Value n = frame.Get("name"); !n.IsString() || n.AsString().empty()) frame.Set("name", "Vector");
  // The frame takes its id before its shapes, the same order as in Stream::drawStep, so ids kept
  // from a sketch land on the matching nodes.
  const std::string id = st.newID();
  frame.Set("id", id);
  frame.Set("children", nodeList(svgx::BuildNodes(res, w, h, [&st] { return st.newID(); })));
  // Nodes made later in the same run must not receive ids meant for this drawing.
  st.in.reuseIDs = nullptr;
  // The last way out before the tree changes, since building many nodes takes time as well.
  if (auto over = st.expired(); !over) return runtimeState::fail(over.error().Text());

  appendChild(std::move(parent), frame);
  collectNames(frame, st.out.names);
  reportSVG(st, "InsertSVG", schema::NodeName(frame), res);
  return json::Value(id);
}

// Puts a new frame in the place of the old node, with the same id, size and position among its
// siblings, so references to the id stay valid.
base::Result<json::Value> replaceSVG(runtimeState& st, std::string_view nodeID, const json::Value& markup) {
  if (blank(markup)) return runtimeState::fail("ReplaceSVG requires (nodeId, svgMarkup)");
  if (nodeID.find('/') != std::string_view::npos) {
    return runtimeState::fail("ReplaceSVG cannot edit inside a component instance; edit the component instead");
  }
  auto found = st.nodeFor(nodeID);
  if (!found) return runtimeState::fail(found.error().Text());
  // The root has no parent list in which it could be exchanged.
  if (found->parent.IsNull()) return runtimeState::fail("cannot replace the document root");
  const json::Value old = found->node;
  const json::Value wv = old.Get("width"), hv = old.Get("height");
  // The drawing is scaled to the old node's size, so a size such as "hug" gives nothing to scale
  // to.
  if (!wv.IsNumber() || !hv.IsNumber() || wv.AsNumber() <= 0 || hv.AsNumber() <= 0) {
    auto shown = [](const json::Value& v) {
      if (v.IsNull()) return std::string("<nil>");
      if (v.IsString()) return v.AsString();
      return base::FormatFloatV(v.AsNumber());
    };
    return runtimeState::fail(fmt::format(
        "ReplaceSVG needs a node with a fixed numeric width and height; {} has width={} height={}",
        base::Quote(nodeID), shown(wv), shown(hv)));
  }
  svgx::Result res = TRY(parseSVG(st, "ReplaceSVG", markup.AsString()));

  // A drawing wrapped in one group is drawn without a frame for that group.
  const bool wrapped = std::all_of(res.Nodes.begin(), res.Nodes.end(), [&](const svgx::PathNode& p) {
    // Reading the first node's group is sound because the list is not empty and the first node is
    // tested first: if it has no group, the search stops before the comparison.
    return !p.Groups.empty() && p.Groups.front().Key == res.Nodes.front().Groups.front().Key;
  });
  if (wrapped) {
    // Removes one level only, so groups nested inside the shared one still become frames.
    for (svgx::PathNode& p : res.Nodes) p.Groups.erase(p.Groups.begin());
  }

  json::Value repl = json::Value::Object();
  // A frame keeps all its properties, such as its fill. Any other type passes on only identity and
  // placement, because its remaining properties need not fit a frame.
  if (schema::NodeType(old) == "frame") {
    for (const auto& [key, value] : old.Members()) repl.Set(key, value);
  } else {
    for (const char* key : {"id", "name", "x", "y", "opacity", "rotation", "enabled"}) {
      if (const json::Value* v = old.Find(key)) repl.Set(key, *v);
    }
  }
  const double w = wv.AsNumber(), h = hv.AsNumber();
  repl.Set("type", "frame");
  repl.Set("layout", "none");
  repl.Set("width", w);
  repl.Set("height", h);
  repl.Set("children", nodeList(svgx::BuildNodes(res, w, h, [&st] { return st.newID(); })));
  st.in.reuseIDs = nullptr;
  if (auto over = st.expired(); !over) return runtimeState::fail(over.error().Text());

  json::Value kids = schema::NodeChildren(found->parent);
  // Overwrites the slot that nodeFor found, which is still right because nothing has changed the
  // tree since.
  kids.Items()[static_cast<size_t>(found->index)] = repl;
  collectNames(repl, st.out.names);
  reportSVG(st, "ReplaceSVG", schema::NodeName(repl), res);
  return json::Value(schema::NodeID(repl));
}

// Both calls read the target as a string but pass the markup on as a raw value, so that blank can
// tell a non-string from text.
std::vector<apiFunction> svgAPI() {
  return {
      apiFunction{"InsertSVG",
                  [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                    return insertSVG(st, call.argStr(0), call.arg(1), call.arg(2));
                  },
                  {1},
                  touchResult,
                  3},
      apiFunction{"ReplaceSVG",
                  [](runtimeState& st, apiCall& call) -> base::Result<json::Value> {
                    return replaceSVG(st, call.argStr(0), call.arg(1));
                  },
                  {1},
                  1,
                  2},
  };
}

}  // namespace vantle::execute
