// Vector art of generations, on a document of about 1,000 nodes opened through the real
// document manager.
//
// BM_SketchStream: a 40 KB drawing of 400 shapes fed through the sketcher in 8-byte deltas,
// as a streamed model answer arrives; the figure is the whole stream (every closing, parse and
// queued sketch). Target: median ≤ 250 ms.
// BM_ResolveSVG: a 2,000-shape drawing placed into a frame (parse, options, nodes, one traced
// mutation with its autosave). Target: median ≤ 50 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <fmt/format.h>

#include "bench_project.h"
#include "doc/pending.h"
#include "generate/orchestrator.h"
#include "generate/vector_art.h"
#include "schema/node.h"

namespace vantle::bench {
namespace {

constexpr size_t kNodes = 1000;

// A drawing of n filled and stroked triangles, about 100 bytes each.
std::string drawing(int n) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0, 400);
  std::string out = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 400">)" "\n";
  for (int i = 0; i < n; ++i) {
    out += fmt::format(R"(<path d="M{:.2f} {:.2f}L{:.2f} {:.2f}L{:.2f} {:.2f}Z" fill="#{:06x}" stroke="#{:06x}" stroke-width="1.5"/>)"
                       "\n",
                       at(rng), at(rng), at(rng), at(rng), at(rng), at(rng), rng() & 0xffffff,
                       rng() & 0xffffff);
  }
  return out + "</svg>\n";
}

struct Fixture : BenchProject {
  std::shared_ptr<generate::Orchestrator> gen;
  doc::Subscription sub;
  std::string frame = "vectorframe";

  Fixture() : BenchProject(kNodes) {
    gen = generate::New(cfg, providers::Clients{}, base::Logger::Discard());
    (void)d->Mutate([&](schema::Document& work) {
      json::Value kids = schema::NodeChildren(work.Root);
      kids.Push(json::Value::Object({{"id", json::Value(frame)},
                                     {"type", json::Value("frame")},
                                     {"width", json::Value(400)},
                                     {"height", json::Value(400)}}));
      schema::SetChildren(work.Root, kids);
      return base::Ok();
    });
    sub = d->Subscribe();  // a reader of the sketches, as the web client is
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_SketchStream(benchmark::State& state) {
  Fixture& f = Data();
  const std::string art = drawing(400);
  const doc::Pending rec{.ID = "bench", .Kind = "svg", .NodeID = f.frame};
  const execute::SVGOptions opts{{"#0F4C5C", "#FFFFFF", "#E36414"}, true};
  for (auto _ : state) {
    providers::OnText on = generate::svgSketcher(*f.d, rec, opts);
    for (size_t end = 8; end < art.size() + 8; end += 8) on(std::string_view(art).substr(0, std::min(end, art.size())));
    state.PauseTiming();
    while (f.sub.events->TryPop()) {
    }
    state.ResumeTiming();
  }
  state.counters["kb"] = static_cast<double>(art.size()) / 1024;
}
BENCHMARK(BM_SketchStream)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ResolveSVG(benchmark::State& state) {
  Fixture& f = Data();
  const std::string art = drawing(2000);
  doc::PendingTable* table = doc::PendingsOf(*f.d);
  for (auto _ : state) {
    state.PauseTiming();
    const doc::Pending rec = table->StartPendingBy("bench", "svg", "p", f.frame);
    state.ResumeTiming();
    if (auto st = f.gen->resolveSVG(*f.d, rec.ID, f.frame, art, {}); !st) {
      state.SkipWithError(st.error().Text().c_str());
      break;
    }
    state.PauseTiming();
    (void)table->MarkPendingResolved(rec.ID);
    (void)f.d->Undo();  // the next placing starts from the same tree
    while (f.sub.events->TryPop()) {
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ResolveSVG)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
