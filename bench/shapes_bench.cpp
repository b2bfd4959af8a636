// Boolean markup of a stroked union of 50 overlapping rectangles, as an export or a preview
// draws it: the fill masks every rectangle once, and each rectangle's edge is masked by all 49
// others, so about 2,500 rectangles are written into masks. Target: median at most 3 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "execute/shapes/boolean.h"
#include "json/value.h"
#include "layout/box.h"

namespace vantle::bench {
namespace {

using json::Value;

struct strokedUnion {
  Value node;
  layout::Boxes boxes;
};

// Rectangles on a 10 × 5 grid, each overlapping its neighbours; every third has round corners.
strokedUnion makeUnion(int kids) {
  strokedUnion u;
  Value children = Value::Array();
  for (int i = 0; i < kids; ++i) {
    const std::string id = fmt::format("r{:08d}", i);
    Value kid = Value::Object({{"id", id}, {"type", "rectangle"}, {"name", fmt::format("Part {}", i)}});
    if (i % 3 == 0) kid.Set("cornerRadius", 6);
    children.Push(kid);
    u.boxes[id] = {static_cast<double>(i % 10) * 30, static_cast<double>(i / 10) * 30, 45, 45};
  }
  u.node = Value::Object({{"id", "bool000000"},
                          {"type", "boolean"},
                          {"name", "Union"},
                          {"operation", "union"},
                          {"fill", "#3366ff"},
                          {"stroke", "#112244"},
                          {"strokeWidth", 2},
                          {"children", children}});
  u.boxes["bool000000"] = {0, 0, 315, 165};
  return u;
}

void BM_BooleanMarkupStrokedUnion50(benchmark::State& state) {
  const strokedUnion u = makeUnion(50);
  size_t bytes = 0, masks = 0;
  for (auto _ : state) {
    int next = 0;
    const execute::idMaker newID = [&next](std::string_view prefix) {
      return fmt::format("{}{}", prefix, ++next);
    };
    execute::booleanDrawing d = execute::booleanMarkup(u.node, u.boxes, 0, 0, newID);
    bytes = d.body.size();
    for (const std::string& def : d.defs) bytes += def.size();
    masks = d.defs.size();
    benchmark::DoNotOptimize(d);
  }
  state.counters["masks"] = static_cast<double>(masks);
  state.counters["markup_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_BooleanMarkupStrokedUnion50)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
