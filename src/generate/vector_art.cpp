/*
 * Turns parsed SVG drawings into palette-bound shapes and live sketch events, and words the prompt
 * for raster art meant for tracing. Streamed text reaches the callback made by svgSketcher, which
 * closes the unfinished markup, parses it, runs apply on the result and passes it to sketchData,
 * where sketchPaint reduces a paint to one text. The callback keeps two counters between calls,
 * and they hold only if each call passes the whole text so far, not just the new piece.
 */
#include "generate/vector_art.h"

#include <memory>

#include "base/strings.h"
#include "svgx/background.h"
#include "svgx/close_partial.h"
#include "svgx/palette.h"

namespace vantle::generate {

// The background goes first, so DropBackground sees the colours as drawn and not the palette
// colours that replace them.
int apply(const execute::SVGOptions& opts, svgx::Result& res) {
  int dropped = 0;
  if (opts.removeBackground) dropped = svgx::DropBackground(res);
  svgx::SnapColors(res.Nodes, opts.palette);
  return dropped;
}

std::string flatArt(std::string_view prompt, const std::vector<std::string>& palette) {
  std::string colours = "3-6 solid colors";
  if (!palette.empty()) {
    colours = "solid colors from this palette only: ";
    for (size_t i = 0; i < palette.size(); ++i) {
      if (i > 0) colours += ", ";
      colours += palette[i];
    }
  }
  // The template puts its own full stop after the subject, so trailing ones are cut: "  a red
  // fox...  " becomes "a red fox". Stops inside the text stay.
  std::string_view subject = base::TrimSpace(prompt);
  while (!subject.empty() && subject.back() == '.') subject.remove_suffix(1);
  std::string out = "Flat vector illustration, made to be traced into SVG: ";
  out += subject;
  out += ". Use ";
  out += colours;
  out +=
      ". Draw every object as a few big parts with bold, even, crisp edges, like a flat icon set, "
      "and fill each part with one flat color, without gradients, texture or soft shadows. "
      "One plain solid background color: the one named above, or white. Subject centered with a "
      "margin.";
  return out;
}

std::string sketchPaint(const json::Value& paint) {
  if (paint.IsString()) return paint.AsString();
  if (paint.IsObject() || paint.IsRecord()) {
    const json::Value colors = paint.Get("colors");
    if (colors.IsArray() && colors.Size() > 0) {
      const json::Value first = colors.At(0).Get("color");
      if (first.IsString()) return first.AsString();
    }
  }
  return "none";
}

json::Value sketchData(const doc::Pending& rec, const svgx::Result& res) {
  json::Value paths = json::Value::Array();
  for (const svgx::PathNode& p : res.Nodes) {
    json::Value o = json::Value::Record();
    o.Set("d", p.Geometry);
    o.Set("fill", sketchPaint(p.Fill));
    if (p.Stroke) {
      o.Set("stroke", sketchPaint(*p.Stroke));
      o.Set("strokeWidth", p.StrokeWidth);
    }
    if (!p.FillRule.empty()) o.Set("fillRule", p.FillRule);
    // Sent only strictly between 0 and 1: 0.5 goes out, while a fully opaque 1 is left out.
    if (p.Opacity > 0 && p.Opacity < 1) o.Set("opacity", p.Opacity);
    if (!p.Transform.empty()) o.Set("transform", p.Transform);
    paths.Push(std::move(o));
  }
  const auto& vb = res.ViewBox;
  return json::Value::Record({
      {"pendingId", json::Value(rec.ID)},
      {"nodeId", json::Value(rec.NodeID)},
      {"viewBox", json::Value::Array({vb[0], vb[1], vb[2], vb[3]})},
      {"paths", std::move(paths)},
  });
}

providers::OnText svgSketcher(doc::Document& d, const doc::Pending& rec,
                              const execute::SVGOptions& opts) {
  struct counters {
    size_t examined = 0;  // text already looked at for a completed tag
    size_t drawn = 0;     // length of the closed markup last sketched
  };
  // Held by shared pointer, so copies of the callback work on the same counters.
  auto state = std::make_shared<counters>();
  return [&d, rec, opts, state](std::string_view text) {
    if (text.size() <= state->examined) return;
    const std::string_view fresh = text.substr(state->examined);
    state->examined = text.size();
    if (fresh.find('>') == std::string_view::npos) return;  // no tag was completed

    const svgx::ClosedSVG closed = svgx::ClosePartial(text);
    // The text only grows, so an equal length stands for unchanged markup and saves a second
    // parse.
    if (!closed.ok || closed.text.size() == state->drawn) return;
    base::Result<svgx::Result> res = svgx::ParseDetailed(closed.text);
    if (!res) return;
    apply(opts, *res);
    // Leaves drawn as it was, as a failed parse does, so only markup that gave a sketch counts as
    // drawn.
    if (res->Nodes.empty()) return;
    state->drawn = closed.text.size();
    d.Notify(doc::Event{"sketch", sketchData(rec, *res)});
  };
}

}  // namespace vantle::generate
