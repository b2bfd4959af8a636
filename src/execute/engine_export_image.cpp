// Engine::ExportImage: one layer as PNG, JPEG, WebP or PDF through the renderer, or as SVG
// written without it.
#include "execute/engine.h"

#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "doc/document.h"
#include "execute/capture/asset_embed.h"
#include "execute/capture/capture_page.h"
#include "execute/capture/export_size.h"
#include "execute/engine_render.h"
#include "execute/paint/node_facts.h"
#include "execute/paint/transform.h"
#include "execute/run_capture.h"
#include "execute/run_views.h"
#include "execute/svgout/svg_writer.h"
#include "fsx/path.h"
#include "layout/expand.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

// A layer its "enabled" or "visible" switches off. The expanded canvas leaves such layers
// out already; a layer found there that still carries the mark is refused the same way.
bool switchedOff(const json::Value& node) {
  // Only a boolean false switches a layer off; a missing key or a value of another type leaves it
  // on.
  for (std::string_view key : {"enabled", "visible"}) {
    const json::Value* v = node.Find(key);
    if (v != nullptr && v->IsBool() && !v->AsBool()) return true;
  }
  return false;
}

// Wraps ErrBadExport, so a caller can recognise a refused request by the error's kind and not by
// its text.
base::Error bad(std::string_view detail) {
  return base::Errorw(ErrBadExport, "{}: {}", ErrBadExport, detail);
}

// Everything after the node is known to exist. The export's own answers (refusals, capture
// failures) are marked final; any other failure was raised by the run's services and the
// caller prefixes its text with the id.
struct imageExport {
  const Engine& engine;
  runtimeState& st;
  const base::Context& ctx;
  doc::Document& d;
  std::string id;
  std::string format;
  // Lowered or raised to 1 by run for a PDF, whatever the caller asked for.
  double scale;
  bool final = false;

  std::unexpected<base::Error> answer(base::Error err) {
    final = true;
    return base::Fail(std::move(err));
  }

  // Checks go from the layer to the output: shown, exportable, then size, pixel count and
  // renderer. A failure passed on by TRY leaves final false, which is how ExportImage knows to add
  // the id.
  base::Result<Image> run() {
    // The browser gets a tab ready while the layout measures the texts.
    if (format != "svg") {
      if (std::shared_ptr<render::Capturer> r = engine.renderer(); r && r->Available()) {
        r->PrepareCapture();
      }
    }
    const layout::Boxes boxes = st.layout();
    const json::Value expanded = layout::Expand(st.tree);
    const json::Value found = findByID(expanded, id);
    // ExportImage has already resolved the id, so a layer absent from the expanded canvas or
    // without a box is reported as hidden, not as unknown.
    if (found.IsNull() || !boxes.contains(id) || switchedOff(found)) {
      return answer(bad(fmt::format(
          "layer {} is hidden or inside a hidden layer; show it to export it", id)));
    }
    if (!exportable(found)) {
      return answer(bad(fmt::format("cannot export a {}, only layers drawn on the canvas",
                                    schema::NodeType(found))));
    }
    // SVG leaves here, before the size and pixel checks and before a renderer is required, so it
    // also works when none is available.
    if (format == "svg") return svg(expanded, boxes);

    drawSource src = TRY(captureSource(st, expanded, boxes, id));
    // Looks in the boxes that came with the capture source, keyed by that source node's own id,
    // since these are what the page is drawn from.
    auto box = src.boxes.find(schema::NodeID(src.node));
    if (box == src.boxes.end() || box->second.W <= 0 || box->second.H <= 0) {
      return answer(bad(fmt::format("{} has no size to export", id)));
    }
    // Set before the pixel count, so a PDF is measured against the limit at 1x even when a larger
    // scale was requested.
    if (format == "pdf") scale = 1;
    auto [pw, ph] = exportPixels(src.node, box->second.W, box->second.H, scale);
    if (pw * ph > maxExportPixels) {
      return answer(bad(fmt::format(
          "{} would be {:.0f} × {:.0f} px at {}x, over the {}-pixel limit; export it smaller", id,
          pw, ph, base::FormatFloatG(scale), static_cast<int64_t>(maxExportPixels))));
    }
    // The earlier check only warmed the renderer up. Asking here, after the refusals above, means
    // a hidden or oversized layer gets its own message even when there is no renderer.
    std::shared_ptr<render::Capturer> r = engine.renderer();
    if (!r || !r->Available()) return answer(render::ErrUnavailable);

    writtenPage page =
        capturePage(src.node, src.boxes, exportBackground(format), fontLinks(st, src.node));
    render::Page capture{.HTML = std::move(page.html),
                 .BaseDir = fsx::Dir(d.Path()),
                 .Width = box->second.W,
                 .Height = box->second.H,
                 .MaxPixels = maxExportPixels};
    auto bytes = r->Capture(ctx, capture, format, scale);
    if (!bytes) {
      // The renderer is given the same pixel limit and may still refuse the page. That becomes an
      // ErrBadExport like the check above, while other capture errors stay wrapped, so their kind
      // can still be tested.
      if (base::Is(bytes.error(), render::ErrTooLarge)) {
        return answer(bad(fmt::format("{} {}; export it smaller", id, bytes.error().Text())));
      }
      return answer(base::Errorw(bytes.error(), "capture {}: {}", id, bytes.error()));
    }
    return Image{std::move(*bytes), ImageTypes().at(format), std::move(page.warnings)};
  }

  base::Result<Image> svg(const json::Value& expanded, const layout::Boxes& boxes) {
    json::Value node = TRY(exportSource(st, expanded, id));
    mapAssets(node, embedder(st));
    svgWriter w{.boxes = boxes, .measure = &engine.Measurer()};
    std::string markup = w.render(node);
    // The run's own warnings come first and the SVG writer's follow. They are read only after
    // render has filled w.warnings.
    Image img{std::move(markup), ImageTypes().at("svg"), st.out.warnings};
    for (std::string& warning : w.warnings) img.warnings.push_back(std::move(warning));
    return img;
  }
};

}  // namespace

base::Result<Image> Engine::ExportImage(const base::Context& ctx, doc::Document& d,
                                        std::string_view id, std::string_view format,
                                        double scale) {
  if (!ImageTypes().contains(format)) {
    return base::Fail(bad(fmt::format("unknown format {} (want png, jpeg, webp, pdf or svg)",
                                      base::Quote(format))));
  }
  // Zero stands for "not given" and means 1x.
  if (scale == 0) scale = 1;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused along
  // with negative and too large values.
  if (!(scale > 0 && scale <= MaxExportScale)) {
    return base::Fail(bad(fmt::format("scale {} is outside 0–{}", base::FormatFloatG(scale),
                                      static_cast<int>(MaxExportScale))));
  }
  if (id.empty() || id == "document") {
    return base::Fail(bad("name a layer to export, not the document"));
  }
  runtimeState st;
  TRY(bareState(st, *this, ctx, d));
  // Resolving the id before the job starts keeps the two answers apart: ErrNoNode for an id that
  // names nothing, ErrBadExport for a layer that exists but cannot be exported.
  if (auto ref = st.nodeFor(id); !ref) {
    return base::Fail(base::Errorw(ErrNoNode, "{}: {}", ErrNoNode, ref.error()));
  }
  // The job refers to st, ctx and d, which must outlive it, but holds its own copies of id and
  // format.
  imageExport job{*this, st, ctx, d, std::string(id), std::string(format), scale};
  try {
    auto img = job.run();
    // Final answers go out unchanged with their error kind. Other failures, and exceptions caught
    // below, are reported as text after "export <id>: ".
    if (!img && !job.final) return base::Failf("export {}: {}", id, img.error().Text());
    return img;
  } catch (const std::exception& ex) {
    return base::Failf("export {}: {}", id, ex.what());
  }
}

}  // namespace vantle::execute
