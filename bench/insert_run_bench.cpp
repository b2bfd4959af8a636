// One snippet that inserts many frames on a page, end to end through Engine::Run: the script,
// the checks after it, settling (letter spacing, group refit, placeholders, overlap warnings,
// the design lint), the commit and the autosave. The frames are laid out in a grid in which
// a few of them overlap, as a careless script's would. Run at 10k, 20k and 40k frames: the
// time of a run should grow about linearly with the number of frames. The run is undone
// between iterations, outside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "base/context.h"
#include "base/gofmt.h"
#include "bench_project.h"
#include "doc/actor.h"
#include "execute/engine.h"
#include "run_then_undo.h"

namespace vantle::bench {
namespace {

struct InsertFixture : BenchProject {
  std::unique_ptr<execute::Engine> engine;

  // A small document: the cost measured is the inserted frames'.
  InsertFixture() : BenchProject(100) {
    // A generous limit: the figures are the point, not the time-out.
    engine = std::make_unique<execute::Engine>(
        execute::EngineOptions{.timeout = std::chrono::minutes(30)});
  }
};

InsertFixture& Data() {
  static InsertFixture f;
  return f;
}

void BM_InsertFramesRun(benchmark::State& state) {
  InsertFixture& f = Data();
  const base::Context ctx = doc::WithActor(base::Background(), "agent-bench");
  const std::string snippet = fmt::format(R"(
    for (let i = 0; i < {}; i++) {{
      // Every hundredth frame is pushed onto its neighbour.
      const x = (i % 200) * 120 + 100000 - (i % 100 == 99 ? 40 : 0);
      Insert(currentPage, {{type: "frame", name: "Frame " + i, x, y: Math.floor(i / 200) * 100 + 100000,
                           width: 100, height: 80, fontSize: 14, letterSpacing: "0.01em"}});
    }}
  )",
                                          state.range(0));
  for (auto _ : state) {
    // Undoing the run is another request that holds the document: its time is shown beside.
    execute::RunResult r;
    double undoMs = 0;
    if (!RunThenUndo(state, *f.engine, *f.d, ctx, snippet, &r, &undoMs)) break;
    state.counters["warnings"] = static_cast<double>(r.warnings.size());
    state.counters["undo_ms"] = undoMs;
  }
}

// One InsertSVG of a drawing of many small squares in a grid, some overlapping, into a new
// screen: the reader, the nodes it makes and the checks after the run over one frame with
// that many children.
void BM_InsertSVGRun(benchmark::State& state) {
  InsertFixture& f = Data();
  const base::Context ctx = doc::WithActor(base::Background(), "agent-bench");
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4000 4000">)";
  for (int64_t i = 0; i < state.range(0); i++) {
    svg += fmt::format(R"(<rect x="{}" y="{}" width="8" height="8" fill="#{:06x}"/>)",
                       (i % 400) * 10 - (i % 50 == 49 ? 5 : 0), (i / 400) * 10, i % 0xffffff);
  }
  svg += "</svg>";
  const std::string snippet = fmt::format(R"(
    const screen = Insert(currentPage, {{type: "frame", name: "Drawing", x: 100000, y: 0,
                                         width: 400, height: 400}});
    InsertSVG(screen, {});
  )",
                                          base::Quote(svg));
  for (auto _ : state) {
    if (!RunThenUndo(state, *f.engine, *f.d, ctx, snippet)) break;
  }
}

BENCHMARK(BM_InsertSVGRun)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

BENCHMARK(BM_InsertFramesRun)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
