// The live sketch of a stream: drawing the SVG call that is still being written.
#include "execute/stream.h"
#include "schema/node.h"
#include "svgx/close_partial.h"
#include "svgx/nodes.h"

namespace vantle::execute {

void Stream::drawSketch() {
  const svgCallText call = svgCall(std::string_view(src_).substr(ran_));
  if (!call.ok) return;
  // Another call's sketch stays until its own statement runs.
  if (sketch_ && sketch_->fn != call.fn) return;
  const svgx::ClosedSVG closed = svgx::ClosePartial(call.markup);
  if (!closed.ok) return;
  if (sketch_ && closed.text.size() == sketch_->size) return;  // nothing new arrived
  auto drawing = svgx::ParseDetailed(closed.text);
  if (!drawing || drawing->Nodes.empty()) return;
  if (!begin()) return;
  sketch next;
  if (sketch_) {
    next = *sketch_;
  } else {
    next.fn = call.fn;
  }
  base::Status drawn = live_->Step([&](schema::Document& work) {
    return drawStep(work, next, call.fn, call.target, *drawing);
  });
  // A failed draw leaves the previous sketch on the canvas.
  if (!drawn) return;
  next.size = closed.text.size();
  sketch_ = std::move(next);
}

base::Result<std::vector<std::string>> Stream::drawStep(schema::Document& work, sketch& s,
                                                        const std::string& fn,
                                                        const std::string& target,
                                                        const svgx::Result& drawing) {
  runtimeState& st = *state_;
  st.tree = work;
  TRY(ensureRuntime());
  std::optional<std::string> path = sketchTarget(target);
  if (!path) return base::Fail(std::string(kNothingToSketch));
  if (*path == "document") *path = st.activePage();
  auto found = st.nodeFor(*path);
  if (!found || !found->node.IsObject()) return base::Fail(std::string(kNothingToSketch));
  json::Value node = found->node;
  std::function<std::string()> ids = s.idSource();
  const double vbW = drawing.ViewBox[2], vbH = drawing.ViewBox[3];

  if (fn == "InsertSVG") {
    removeNode(st.tree, s.frameID);
    json::Value frame = json::Value::Object();
    frame.Set("type", "frame");
    frame.Set("layout", "none");
    frame.Set("name", "Vector");
    frame.Set("width", vbW);
    frame.Set("height", vbH);
    const std::string frameID = ids();
    frame.Set("id", frameID);
    frame.Set("children", json::Value::Array(svgx::BuildNodes(drawing, vbW, vbH, ids)));
    json::Value* kids = node.Find("children");
    if (kids && kids->IsArray()) {
      kids->Push(frame);
    } else {
      node.Set("children", json::Value::Array({frame}));
    }
    s.frameID = frameID;
    work.Root = st.tree.Root;
    return std::vector<std::string>{frameID};
  }

  // ReplaceSVG redraws the children of a frame of a fixed positive size.
  const json::Value* w = node.Find("width");
  const json::Value* h = node.Find("height");
  if (schema::NodeType(node) != "frame" || !w || !h || !w->IsNumber() || !h->IsNumber() ||
      w->AsNumber() <= 0 || h->AsNumber() <= 0) {
    return base::Fail(std::string(kNothingToSketch));
  }
  node.Set("children", json::Value::Array(svgx::BuildNodes(drawing, w->AsNumber(), h->AsNumber(), ids)));
  work.Root = st.tree.Root;
  return std::vector<std::string>{schema::NodeID(node)};
}

std::optional<std::string> Stream::sketchTarget(const std::string& expr) {
  if (expr.starts_with('"') || expr.starts_with('\'')) return quotedTarget(expr);
  if (expr == "document") return expr;
  // A name the snippet set earlier, such as the id an Insert returned. The pattern admits only
  // an identifier, so reading it runs nothing else.
  auto value = pinned_.Run([&](js::Realm& realm) { return realm.Evaluate(expr); });
  if (!value || !value->IsString() || value->AsString().empty()) return std::nullopt;
  return value->AsString();
}

}  // namespace vantle::execute
