// JSON on a design document of about 10,000 nodes: parse and write, compact and indented as
// document files are (bytes per second), and Clone (time per copy; freeing the copy is counted
// only in BM_CloneAndFree).
#include <benchmark/benchmark.h>

#include <string>

#include "design_document.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::bench {
namespace {

// The document as the daemon holds it: read from its file, not built in memory.
struct Fixture {
  std::string compact = *json::Write(MakeDesignDocument());
  json::Value doc = *json::Parse(compact);
  std::string indented = *json::Write(doc, {.indent = true});
};

const Fixture& Data() {
  static const Fixture f;
  return f;
}

void Describe(benchmark::State& state) {
  state.counters["nodes"] = static_cast<double>(CountNodes(Data().doc));
}

// Drops a tree outside the timed region: freeing is measured by BM_CloneAndFree.
void FreeUntimed(benchmark::State& state, json::Value& v) {
  state.PauseTiming();
  v = json::Value();
  state.ResumeTiming();
}

void Parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto v = json::Parse(text);
    if (!v) {
      state.SkipWithError(v.error().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(*v);
    FreeUntimed(state, *v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  Describe(state);
}

void BM_ParseIndented(benchmark::State& state) { Parse(state, Data().indented); }
void BM_ParseCompact(benchmark::State& state) { Parse(state, Data().compact); }

void Write(benchmark::State& state, bool indent) {
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = json::Write(Data().doc, {.indent = indent});
    if (!text) {
      state.SkipWithError(text.error().Text().c_str());
      break;
    }
    bytes += text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  Describe(state);
}

void BM_WriteCompact(benchmark::State& state) { Write(state, false); }
void BM_WriteIndented(benchmark::State& state) { Write(state, true); }

void BM_Clone(benchmark::State& state) {
  for (auto _ : state) {
    json::Value copy = Data().doc.Clone();
    benchmark::DoNotOptimize(copy);
    FreeUntimed(state, copy);
  }
  Describe(state);
}

void BM_CloneAndFree(benchmark::State& state) {
  for (auto _ : state) {
    json::Value copy = Data().doc.Clone();
    benchmark::DoNotOptimize(copy);
  }
  Describe(state);
}

BENCHMARK(BM_ParseIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloneAndFree)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
