// The HTML writer alone, as the preview route uses it (node ids, play mode, a text measurer), on
// one screen of 200 nodes: a column of cards, each a row of texts, gradient rectangles, shapes
// drawn as SVG, a path and effects. The boxes are laid out once beforehand; the measurer is the
// layout's estimator, so measuring costs what a warm measurement cache costs.
#include <benchmark/benchmark.h>

#include <string>

#include "execute/html/html_writer.h"
#include "json/parse.h"
#include "layout/layout.h"
#include "layout/measure.h"
#include "schema/document.h"

#include "card_screen.h"

namespace vantle::bench {
namespace {

struct screen {
  json::Value node;
  layout::Boxes boxes;
  layout::Estimator measurer;
};

const screen& theScreen() {
  static const screen s = [] {
    const std::string root = R"({"children":[)" + CardScreenJSON() + "]}";
    screen out;
    schema::Document doc(*json::Parse(root));
    out.boxes = layout::ComputeWith(doc, &out.measurer);
    out.node = doc.Root.Get("children").At(0);
    return out;
  }();
  return s;
}

void BM_HTMLWriterScreen(benchmark::State& state) {
  const screen& s = theScreen();
  size_t bytes = 0;
  for (auto _ : state) {
    execute::htmlWriter w{.measure = &s.measurer,
                          .nodeIDs = true,
                          .boxes = s.boxes,
                          .rootID = "vantle-root",
                          .play = true};
    std::string html = w.node(s.node, json::Value(), 0);
    bytes = html.size();
    benchmark::DoNotOptimize(html);
  }
  state.counters["nodes"] = static_cast<double>(s.boxes.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HTMLWriterScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
