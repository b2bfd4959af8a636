// Cutting screenshots: a 1920 × 10,000 capture decoded once and six parts of 1440 rows encoded
// (the seventh is left out), and a capture of one part, which is handed back as it came.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "execute/capture/png_testing.h"
#include "execute/capture/screenshot.h"

namespace vantle::bench {
namespace {

// A page-like capture: bands of flat colour with a few lines of "text" in each.
std::string capture(int width, int height) {
  std::vector<unsigned char> px(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    const int band = y / 300;
    const bool line = (y % 300) > 40 && (y % 300) < 200 && (y % 24) < 14;
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &px[(static_cast<size_t>(y) * width + x) * 4];
      const bool ink = line && x > 80 && x < 1400 && ((x / 7 + y / 24) % 5) != 0;
      p[0] = ink ? 30 : static_cast<unsigned char>(240 - band * 3);
      p[1] = ink ? 30 : static_cast<unsigned char>(244 - band * 2);
      p[2] = ink ? 40 : 250;
      p[3] = 255;
    }
  }
  std::string png = execute::testing::encodePNG(width, height, px);
  if (png.empty()) std::abort();
  return png;
}

void BM_CutScreenshot1920x10000(benchmark::State& state) {
  const std::string png = capture(1920, 10000);
  size_t parts = 0;
  for (auto _ : state) {
    auto cut = execute::cutScreenshot(png);
    if (!cut) std::abort();
    parts = cut->parts.size();
    benchmark::DoNotOptimize(cut);
  }
  state.counters["parts"] = static_cast<double>(parts);
}
BENCHMARK(BM_CutScreenshot1920x10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_CutScreenshotOnePart(benchmark::State& state) {
  const std::string png = capture(1920, 1080);
  for (auto _ : state) {
    auto cut = execute::cutScreenshot(png);
    benchmark::DoNotOptimize(cut);
  }
}
BENCHMARK(BM_CutScreenshotOnePart)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
