// Style catalog timings: the first-use load (parsing the embedded data), the listing that
// get_style answers without a name, and a complete brief.
#include <benchmark/benchmark.h>

#include "styles/catalog.h"
#include "styles/styles.h"

namespace {

using namespace vantle;

// What the first call into the catalog pays: parsing and checking every data file. The files
// are inflated once by the embed layer before timing starts, as they are on first use.
void BM_CatalogLoad(benchmark::State& state) {
  const embed::Tree& files = styles::embeddedFiles();
  benchmark::DoNotOptimize(styles::Load(files));
  for (auto _ : state) {
    auto t = styles::Load(files);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_CatalogLoad)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly();

void BM_Listing(benchmark::State& state) {
  styles::tables();
  for (auto _ : state) benchmark::DoNotOptimize(styles::Listing());
}
BENCHMARK(BM_Listing)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly();

void BM_CompleteBrief(benchmark::State& state) {
  styles::tables();
  const styles::Params params = {
      {"colorPalette", "Ocean Signal"}, {"roundness", "Subtle"},
      {"elevation", "Floating"},        {"decorativeImagery", "Product Interface Screens"},
      {"headings", "Geist"},            {"body", "Geist"},
      {"captions", "Geist"},            {"data", "Geist Mono"},
  };
  for (auto _ : state) benchmark::DoNotOptimize(styles::Brief("Creative Tool", params));
}
BENCHMARK(BM_CompleteBrief)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
