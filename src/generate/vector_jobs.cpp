// The jobs whose result is vector art in a frame: "svg" (drawn by a model, an agent program, a
// vector service, or a raster maker followed by tracing) and "vectorize-image" (a source image
// traced), with the tracing step and the placing of the art.
#include <optional>

#include "base/gofmt.h"
#include "doc/pending.h"
#include "generate/orchestrator.h"
#include "generate/vector_art.h"
#include "providers/agents.h"
#include "providers/anthropic.h"
#include "providers/images.h"
#include "schema/id.h"
#include "schema/node.h"
#include "svgx/nodes.h"

namespace vantle::generate {

base::Result<std::string> Orchestrator::vectorize(const base::Context& ctx,
                                                  std::string_view image) const {
  const providers::Clients c = Clients();
  if (!c.RecraftKey.empty()) {
    providers::ImageResult img = TRY(providers::RecraftTransform(ctx, c, "vectorize", image, ""));
    return std::move(img.Bytes);
  }
  if (std::optional<trace::Tracer> tracer = tracer_()) return tracer->Vectorize(ctx, image);
  return base::Fail(
      "vectorize-image needs a local tracer (install vtracer: cargo install vtracer, or potrace: "
      "brew install potrace) or RECRAFT_API_KEY");
}

base::Status Orchestrator::resolveSVG(doc::Document& d, std::string_view pendingID,
                                      std::string_view frameID, std::string_view markup,
                                      const execute::SVGOptions& opts) const {
  svgx::Result res = TRY(svgx::ParseDetailed(markup));
  const int dropped = apply(opts, res);
  if (res.Nodes.empty()) {
    if (dropped == 0) return base::Fail("svg contained no supported shapes");
    return base::Fail(
        "the svg held only its background; generate again without background: \"remove\"");
  }
  doc::PendingTable* table = doc::PendingsOf(d);
  if (table == nullptr) return base::Fail("this document keeps no pending generations");
  std::string actor;
  if (std::optional<doc::Pending> rec = table->GetPending(pendingID)) actor = rec->Actor;

  const std::string id(pendingID), frame(frameID);
  bool claimed = false;
  auto placed = d.MutateTraced(actor, [&](schema::Document& work)
                                          -> base::Result<std::vector<std::string>> {
    schema::Found f = work.Find(frame);
    if (!f.ok) return base::Failf("frame {} disappeared", base::Quote(frame));
    // Claimed under the writer lock: a generation cancelled before never lands, and a cancel
    // that comes later waits for this placing and finds the record resolved.
    TRY(table->ClaimPending(id));
    claimed = true;
    json::Value node = f.node;

    auto side = [&](std::string_view key, double fromViewBox) {
      const json::Value v = node.Get(key);
      double size = v.IsNumber() ? v.AsNumber() : 0;
      if (!(size > 0)) {
        size = fromViewBox;
        node.Set(key, size);
      }
      return size;
    };
    const double w = side("width", res.ViewBox[2]);
    const double h = side("height", res.ViewBox[3]);

    std::vector<json::Value> art = svgx::BuildNodes(res, w, h, [] { return schema::NewID(); });
    json::Value kids = schema::NodeChildren(node);
    if (schema::Layout(node) != "none") {
      if (kids.Size() > 0) {
        // The auto layout places the art as one item.
        json::Value wrapper = json::Value::Object();
        wrapper.Set("type", "frame");
        wrapper.Set("id", schema::NewID());
        wrapper.Set("name", "Vector");
        wrapper.Set("layout", "none");
        wrapper.Set("width", w);
        wrapper.Set("height", h);
        wrapper.Set("children", json::Value::Array(std::move(art)));
        art.clear();
        art.push_back(std::move(wrapper));
      } else {
        // Alone in the frame the shapes keep their positions.
        node.Set("layout", "none");
      }
    }
    for (json::Value& n : art) kids.Push(std::move(n));
    schema::SetChildren(node, kids);
    node.Erase("placeholder");
    return std::vector<std::string>{frame};
  });
  if (!claimed) return placed ? base::Ok() : base::Fail(placed.error());
  // The record keeps the placeholder as its address: the art lives in the tree, not in a file.
  // A placing that failed after its claim has ended the record "failed" here already, so the
  // caller's own failure finds it ended.
  const base::Status st = placed ? base::Ok() : base::Status(base::Fail(placed.error()));
  table->FinishClaimed(id, st);
  return st;
}

void Orchestrator::launchSVG(const base::Context& ctx, doc::Document& d, const doc::Pending& rec,
                             const std::string& aspect, const execute::SVGOptions& opts) {
  const providers::Clients c = Clients();
  std::string markup;
  std::optional<std::string> raster;
  // The prompt goes to the drawing makers unchanged: the palette reaches them only through
  // the colour snapping of the parsed drawing.
  base::Status made = withCredit("svg", [&](const std::string& provider) -> base::Status {
    raster.reset();
    if (provider == "claude") {
      markup = TRY(providers::ClaudeSVG(ctx, c, rec.Prompt, svgSketcher(d, rec, opts)));
    } else if (provider == "openrouter") {
      providers::ImageResult img = TRY(providers::OpenRouterImage(
          ctx, c, c.OpenRouterVectorModel, rec.Prompt, aspect, true));
      markup = std::move(img.Bytes);
    } else if (provider == "codex") {
      providers::ImageResult img =
          TRY(providers::CodexImage(ctx, c, flatArt(rec.Prompt, opts.palette), aspect));
      raster = std::move(img.Bytes);
    } else {
      markup = TRY(providers::AnthropicSVG(ctx, c, rec.Prompt, svgSketcher(d, rec, opts)));
    }
    return base::Ok();
  });
  if (made && raster) {
    // Traced outside the provider call: a tracer's failure is no provider's lack of credit.
    base::Result<std::string> traced = vectorize(ctx, *raster);
    if (traced) {
      markup = std::move(*traced);
    } else {
      made = base::Fail(traced.error());
    }
  }
  if (!made) {
    fail(d, rec.ID, made.error());
    return;
  }
  if (auto st = resolveSVG(d, rec.ID, rec.NodeID, markup, opts); !st) {
    fail(d, rec.ID, st.error());
  }
}

void Orchestrator::launchVectorize(const base::Context& ctx, doc::Document& d,
                                   const doc::Pending& rec, const std::string& source) {
  base::Result<std::string> src = loadSource(ctx, d, source);
  if (!src) {
    fail(d, rec.ID, src.error());
    return;
  }
  base::Result<std::string> markup = vectorize(ctx, *src);
  if (!markup) {
    fail(d, rec.ID, markup.error());
    return;
  }
  if (auto st = resolveSVG(d, rec.ID, rec.NodeID, *markup, execute::SVGOptions{}); !st) {
    fail(d, rec.ID, st.error());
  }
}

}  // namespace vantle::generate
