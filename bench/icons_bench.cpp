// Icon set timings: the first lookup in Material Symbols (decoding its data file included),
// warm lookups, a warm search over every library, and the memory all seven libraries hold.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "icons/library.h"
#include "icons/lookup.h"
#include "icons/search.h"
#include "platform/embed/embed.h"

namespace vantle::icons::embedded {
const embed::Tree& Files();
}  // namespace vantle::icons::embedded

namespace {

using namespace vantle;

// What the first Material Symbols lookup of a process pays: decoding the data file, then the
// lookup itself.
void BM_FirstMaterialLookup(benchmark::State& state) {
  const std::string_view gz = *icons::embedded::Files().Read("data/material.json.gz");
  const icons::libraryDef& outlined = icons::libraries()[3];
  for (auto _ : state) {
    auto lib = icons::decodeLibrary("material", gz);
    benchmark::DoNotOptimize(icons::lookupIn(outlined, **lib, "arrow-forward", "outlined", 0));
  }
}
BENCHMARK(BM_FirstMaterialLookup)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly();

void BM_WarmLookup(benchmark::State& state) {
  (void)icons::Lookup("material", "arrow_forward", 0);
  for (auto _ : state) benchmark::DoNotOptimize(icons::Lookup("Material Symbols Outlined", "ArrowForward", 0));
}
BENCHMARK(BM_WarmLookup)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly();

void BM_WarmLookupLucideAlias(benchmark::State& state) {
  (void)icons::Lookup("", "home", 300);
  for (auto _ : state) benchmark::DoNotOptimize(icons::Lookup("", "home", 300));
}
BENCHMARK(BM_WarmLookupLucideAlias)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly();

void BM_WarmSearchAll(benchmark::State& state) {
  (void)icons::Search("arrow right", "", 0);
  for (auto _ : state) benchmark::DoNotOptimize(icons::Search("arrow right", "", 0));
}
BENCHMARK(BM_WarmSearchAll)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly();

long residentKiB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: the resident memory that loading all seven libraries adds.
  const long before = residentKiB();
  for (const char* file : {"lucide", "feather", "phosphor", "material", "tabler", "heroicons", "simple-icons"}) {
    if (!icons::load(file)) std::fprintf(stderr, "cannot load %s\n", file);
  }
  usleep(500 * 1000);  // let the allocator hand back what decoding used for a while
  const long after = residentKiB();
  std::printf("resident memory of all seven libraries: %.1f MB (%.1f MB before, %.1f MB after)\n",
              (after - before) / 1024.0, before / 1024.0, after / 1024.0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
