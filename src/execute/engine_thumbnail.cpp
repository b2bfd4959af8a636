// Engine::Thumbnail: the document's cover captured at most maxSide pixels on its longer side.
#include "execute/engine.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "doc/document.h"
#include "execute/capture/capture_page.h"
#include "execute/capture/cover.h"
#include "execute/engine_render.h"
#include "execute/paint/node_facts.h"
#include "execute/run_capture.h"
#include "fsx/path.h"
#include "layout/expand.h"
#include "render/capturer.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

// Makes the picture of the document's cover as PNG bytes. Engine::Thumbnail turns down an unusable
// renderer first, then fills a bare run state from the document and passes both to this helper.
// The helper lays out and expands the tree, picks the cover and captures it as one page, scaled by
// its box. Refusals travel back as error results, and a standard exception becomes a "thumbnail:"
// error.
base::Result<std::string> thumbnail(runtimeState& st, render::Capturer& r, double maxSide) {
  const layout::Boxes boxes = st.layout();
  const json::Value expanded = layout::Expand(st.tree);
  const std::string cover = coverNode(expanded, boxes);
  if (cover.empty()) return base::Fail(ErrNothingToShow);
  drawSource src = TRY(captureSource(st, expanded, boxes, cover));
  layout::Box box{};
  // Looked up by the source's own node in the source's own boxes; with no entry the box stays
  // zero.
  if (auto it = src.boxes.find(schema::NodeID(src.node)); it != src.boxes.end()) box = it->second;
  // A large cover comes down to maxSide on its longer side; a small one is never enlarged.
  const double scale = std::min(1.0, maxSide / std::max({box.W, box.H, 1.0}));
  writtenPage page = capturePage(src.node, src.boxes, backdrop(st, expanded, cover),
                                 fontLinks(st, src.node));
  render::Page capture{.HTML = std::move(page.html),
                       .BaseDir = fsx::Dir(st.in.doc->Path()),
                       .Width = box.W,
                       .Height = box.H};
  auto png = r.Capture(st.in.ctx, capture, "png", scale);
  // The cover's id goes into the message, as in "capture card: tab crashed".
  if (!png) return base::Fail(base::Errorw(png.error(), "capture {}: {}", cover, png.error()));
  return std::move(*png);
}

}  // namespace

base::Result<std::string> Engine::Thumbnail(const base::Context& ctx, doc::Document& d,
                                            double maxSide) const {
  std::shared_ptr<render::Capturer> r = renderer();
  // Comes before bareState, so a refusal costs no layout.
  if (!r || !r->Available()) return base::Fail(render::ErrUnavailable);
  runtimeState st;
  TRY(bareState(st, *this, ctx, d));
  try {
    return thumbnail(st, *r, maxSide);
  } catch (const std::exception& ex) {
    return base::Failf("thumbnail: {}", ex.what());
  }
}

}  // namespace vantle::execute
