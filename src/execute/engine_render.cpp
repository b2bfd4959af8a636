// Engine::Render: the web client's preview page of one node, page or the active page.
#include "execute/engine_render.h"

#include <exception>

#include <fmt/format.h>

#include "doc/document.h"
#include "execute/capture/asset_embed.h"
#include "execute/capture/capture_page.h"
#include "execute/engine.h"
#include "execute/proto/prototype_data.h"
#include "execute/run_capture.h"
#include "execute/run_views.h"
#include "layout/expand.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// Walks the drawn subtree depth first and copies the box of each node that has one into out, keyed
// by id. A node without a box is passed over, but its children are still visited. If an id comes
// up twice, the same entry is written again.
void collectBoxes(const json::Value& node, const layout::Boxes& boxes,
                  std::map<std::string, layout::Box, std::less<>>& out) {
  if (!node.IsObject()) return;
  if (auto it = boxes.find(schema::NodeID(node)); it != boxes.end()) {
    out[it->first] = it->second;
  }
  const json::Value list_k = schema::NodeChildren(node);  // held: the list may be a fresh one
  for (const json::Value& k : list_k.Items()) collectBoxes(k, boxes, out);
}

json::Value reactionsJSON(const std::vector<schema::Reaction>& rs) {
  json::Value out = json::Value::Array();
  for (const schema::Reaction& r : rs) out.Push(r.ToJSON());
  return out;
}

json::Value textsJSON(const std::vector<std::string>& texts) {
  json::Value out = json::Value::Array();
  for (const std::string& t : texts) out.Push(t);
  return out;
}

// Layout is taken from st.tree and the expanded tree is built beside it; captureSource picks from
// both the node to draw and the boxes that belong to it. From there on the page, ans.box and
// ans.boxes are all read from src, so they describe the same drawing.
base::Result<Rendered> render(runtimeState& st, const Engine& e, std::string_view nodeID,
                              const std::function<std::string(std::string_view)>& assetURL) {
  const layout::Boxes boxes = st.layout();
  const json::Value expanded = layout::Expand(st.tree);
  drawSource src = TRY(captureSource(st, expanded, boxes, nodeID));
  // Has to run before canvasPage, which writes the html from src.node. An empty assetURL skips the
  // step and leaves the node's asset addresses as they are.
  if (assetURL) mapAssets(src.node, assetURL);
  const std::string links = fontLinks(st, src.node);
  writtenPage page = canvasPage(src.node, src.boxes, "transparent", links, &e.Measurer());

  Rendered ans;
  ans.html = std::move(page.html);
  ans.warnings = std::move(page.warnings);
  // Without a box for the drawn node, ans.box keeps its default value and the render still
  // succeeds.
  if (auto it = src.boxes.find(schema::NodeID(src.node)); it != src.boxes.end()) {
    ans.box = it->second;
  }
  collectBoxes(src.node, src.boxes, ans.boxes);
  // Every drawn node but a page carries prototype data, layers inside instances included
  // (their instance paths are unknown to Find).
  if (schema::Found f = st.tree.Find(nodeID); !f.ok || !schema::IsPage(f.node)) {
    prototype(st, ans, src.node, src.boxes);
  }
  return ans;
}

}  // namespace

// The tree is copied before st is touched, so on failure st is left as it came in. st.in holds the
// plain addresses of e and d, so both must outlive st.
base::Status bareState(runtimeState& st, const Engine& e, const base::Context& ctx,
                       doc::Document& d) {
  auto tree = d.Tree();
  if (!tree) return base::Fail(base::Wrap("read document", tree.error()));
  st.in.engine = &e;
  st.in.doc = &d;
  st.in.ctx = ctx;
  st.tree = std::move(*tree);
  return base::Ok();
}

// The run state lives on the stack for this one call. A returned error passes through unchanged,
// while an exception out of render is turned into one: "bad value" thrown for node card reads
// "render card: bad value".
base::Result<Rendered> Engine::Render(const base::Context& ctx, doc::Document& d,
                                      std::string_view nodeID,
                                      const std::function<std::string(std::string_view)>& assetURL) {
  runtimeState st;
  TRY(bareState(st, *this, ctx, d));
  // Refusals of the services are the caller's message as they stand; a fault anywhere else is
  // named after the node.
  try {
    return render(st, *this, nodeID, assetURL);
  } catch (const std::exception& ex) {
    return base::Failf("render {}: {}", nodeID, ex.what());
  }
}

// html, box and boxes are written for every result; the other members appear only when they hold
// something, so a reader must take a missing key as empty.
json::Value Rendered::ToJSON() const {
  json::Value byID = json::Value::Object();
  for (const auto& [id, b] : boxes) byID.Set(id, layout::BoxJSON(b));
  json::Value out = json::Value::Record({{"html", html}, {"box", layout::BoxJSON(box)}, {"boxes", byID}});
  if (!hotspots.empty()) {
    json::Value list = json::Value::Array();
    for (const Hotspot& h : hotspots) {
      list.Push(json::Value::Record(
          {{"id", h.id},
           {"box", json::Value::Record({{"x", h.box.x},
                                        {"y", h.box.y},
                                        {"width", h.box.width},
                                        {"height", h.box.height}})},
           {"reactions", reactionsJSON(h.reactions)}}));
    }
    out.Set("hotspots", list);
  }
  if (afterDelay) {
    out.Set("afterDelay",
            json::Value::Record({{"id", afterDelay->id}, {"reaction", afterDelay->reaction.ToJSON()}}));
  }
  if (!flowStart.empty()) out.Set("flowStart", flowStart);
  if (!names.empty()) {
    json::Value paths = json::Value::Object();
    for (const auto& [id, path] : names) paths.Set(id, path);
    out.Set("names", paths);
  }
  if (!warnings.empty()) out.Set("warnings", textsJSON(warnings));
  return out;
}

json::Value Code::ToJSON() const {
  json::Value out = json::Value::Record({{"html", html}});
  if (!warnings.empty()) out.Set("warnings", textsJSON(warnings));
  return out;
}

}  // namespace vantle::execute
