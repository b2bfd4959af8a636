// A 1200 × 2000 board of 33 cards and a heading (200 nodes: card frames with a gradient or image fill, a
// stroke, a drop shadow and an inner shadow; titles; wrapped body texts; cut-ellipse avatars;
// polygon badges; path icons) written as one standalone SVG document, as the image export and
// the script export write it. The measurer is the renderer over the real browser with its
// cache warm (every text measured once before timing); without a browser it falls back to the
// estimator. Target: median at most 2 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "base/log.h"
#include "execute/svgout/svg_writer.h"
#include "json/value.h"
#include "layout/box.h"
#include "layout/measure.h"
#include "render/renderer.h"

#include "browser_bench.h"

namespace vantle::bench {
namespace {

using json::Value;

// A node tree together with the box of each node in it, keyed by node id. The boxes are filled in
// by hand beside the nodes, so a timed run covers the writing of the SVG and no layout pass; a
// node added to the tree needs its box added under the same id.
struct board {
  Value node;
  layout::Boxes boxes;
};

board makeBoard(int cards) {
  board b;
  Value children = Value::Array();
  for (int i = 0; i < cards; ++i) {
    // Four cards to a row, with a gap of 15 both ways: 295 less the card's width of 280, and 195
    // less its height of 180. Card 32, the last of 33, has i % 4 = 0 and i / 4 = 8, so it sits at
    // x 20, y 1580 and ends at 1760, above the heading.
    const double x = 20 + (i % 4) * 295;
    const double y = 20 + (i / 4) * 195;
    // Part letter plus the zero-padded card index, so card 7's title is t000007. The nodes and the
    // box map both build their keys here, which keeps the two in step.
    auto id = [i](std::string_view part) { return fmt::format("{}{:06d}", part, i); };
    // Cards 0, 5, 10 and so on up to 30 take the image fill: 7 of the 33, leaving 26 gradients.
    Value fill = i % 5 == 0 ? Value::Object({{"type", "image"}, {"url", "https://x.test/a.png"}})
                            : Value::Object({{"type", "gradient"},
                                             {"rotation", 30},
                                             {"colors", Value::Array({Value::Object({{"color", "#fdfcfb"}}),
                                                                      Value::Object({{"color", "#e2d1c3"}})})}});
    Value effects = Value::Array(
        {Value::Object({{"type", "shadow"}, {"offset", Value::Object({{"x", 0}, {"y", 4}})}, {"blur", 12}}),
         Value::Object({{"type", "shadow"}, {"shadowType", "inner"}, {"blur", 2}, {"spread", 1}})});
    // Titles differ by card number while the body text is the same on all cards, so 33 cards and
    // the heading hold 35 distinct texts to measure.
    Value kids = Value::Array(
        {Value::Object({{"id", id("t")},
                        {"type", "text"},
                        {"content", fmt::format("Card number {}", i)},
                        {"fontSize", 20},
                        {"fontWeight", 600},
                        {"fill", "#111"}}),
         Value::Object({{"id", id("b")},
                        {"type", "text"},
                        {"content", "A short description of what this card holds, long enough to wrap "
                                    "over two or three lines of the card."},
                        {"fontSize", 14},
                        {"width", "fill_container"},
                        {"fill", "#555"}}),
         Value::Object({{"id", id("a")},
                        {"type", "ellipse"},
                        {"sweepAngle", 270},
                        {"innerRadius", 0.5},
                        {"fill", "#36f"},
                        {"stroke", "#124"}}),
         Value::Object({{"id", id("p")},
                        {"type", "polygon"},
                        {"polygonCount", 6},
                        {"cornerRadius", 3},
                        {"fill", "#f90"}}),
         Value::Object({{"id", id("i")},
                        {"type", "path"},
                        {"geometry", "M2 12L9 19L22 5"},
                        {"viewBox", Value::Array({0, 0, 24, 24})},
                        {"stroke", "#0a0"},
                        {"strokeWidth", 2}})});
    children.Push(Value::Object({{"id", id("c")},
                                 {"type", "frame"},
                                 {"clip", true},
                                 {"cornerRadius", 16},
                                 {"fill", fill},
                                 {"stroke", "#ddd"},
                                 {"effect", effects},
                                 {"children", kids}}));
    // Boxes are in board coordinates, not relative to the card: each child adds its inset to the
    // card's own x and y. The body's width of 248 is 280 less 16 on both sides.
    b.boxes[id("c")] = {x, y, 280, 180};
    b.boxes[id("t")] = {x + 16, y + 16, 200, 24};
    b.boxes[id("b")] = {x + 16, y + 48, 248, 60};
    b.boxes[id("a")] = {x + 16, y + 120, 40, 40};
    b.boxes[id("p")] = {x + 72, y + 120, 40, 40};
    b.boxes[id("i")] = {x + 128, y + 120, 40, 40};
  }
  children.Push(Value::Object({{"id", "head00000"},
                               {"type", "text"},
                               {"content", "Board"},
                               {"fontSize", 32},
                               {"textAlign", "center"},
                               {"width", 1200}}));
  // Ends at 2000, flush with the board's bottom edge.
  b.boxes["head00000"] = {0, 1960, 1200, 40};
  b.node = Value::Object({{"id", "board00000"},
                          {"type", "frame"},
                          {"fill", "#f4f4f0"},
                          {"children", children}});
  b.boxes["board00000"] = {0, 0, 1200, 2000};
  return b;
}

// Counts the node itself and whatever hangs under "children"; fills and effects are objects too
// but are not followed. A card gives 1 + 5 = 6, the whole board 1 + 33 * 6 + 1 = 200.
int countNodes(const Value& n) {
  int count = 1;
  if (const Value* kids = n.Find("children"); kids != nullptr && kids->IsArray()) {
    for (const Value& k : kids->Items()) count += countNodes(k);
  }
  return count;
}

// The browser measurer; main closes it after the run.
struct BrowserMeasurer {
  std::shared_ptr<render::Renderer> r = render::New(render::FindChrome(), base::Logger::Discard());
  BrowserMeasurer() { r->SetWebFonts(false); }
  ~BrowserMeasurer() { r->Close(); }
};

std::shared_ptr<render::Renderer> measurer() { return UntilEnd<BrowserMeasurer>().r; }

// Shared by both benchmarks, so their results differ only by the measurer passed in.
void writeBoard(benchmark::State& state, const layout::Measurer& m) {
  const board b = makeBoard(33);  // 33 cards of 6 nodes, the heading and the board
  {
    // One untimed render sends the board's texts through the measurer first. This writer is
    // dropped afterwards; what stays warm is the measurer.
    execute::svgWriter warm{.boxes = b.boxes, .measure = &m};
    (void)warm.render(b.node);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    execute::svgWriter w{.boxes = b.boxes, .measure = &m};
    std::string svg = w.render(b.node);
    bytes = svg.size();
    benchmark::DoNotOptimize(svg);
  }
  // Counted after the loop, outside the timing.
  state.counters["nodes"] = countNodes(b.node);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SvgBoard200MeasurerWarm(benchmark::State& state) {
  // Holding the pointer here keeps the renderer alive while writeBoard uses it by reference.
  auto r = measurer();
  state.SetLabel(r->Available() ? "browser measurer" : "no browser: estimator");
  writeBoard(state, *r);
}
BENCHMARK(BM_SvgBoard200MeasurerWarm)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SvgBoard200Estimator(benchmark::State& state) {
  const layout::Estimator e;
  writeBoard(state, e);
}
BENCHMARK(BM_SvgBoard200Estimator)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

VANTLE_BENCHMARK_MAIN();
