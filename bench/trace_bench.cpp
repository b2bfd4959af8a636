// The two heavy steps of raster tracing before any outside program runs:
// - Quantize of a 2048x2048 picture of eight flat regions with noise into at most 8 layers
//   (a 1024x1024 work grid). Target: median at most 400 ms.
// - prepare of a 4000x3000 source: block averaging to 2000x1500 and the 3x3 median filter.
//   Target: median at most 300 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "trace/quantize.h"
#include "trace/work.h"

namespace vantle::bench {
namespace {

// Eight flat regions (two rows of four) of clearly different colours, each channel jittered by
// up to ±12, as a photograph or a generated picture of flat shapes would be.
trace::Image makePicture(int w, int h) {
  const uint8_t colors[8][3] = {{240, 240, 235}, {30, 30, 40},  {200, 40, 40},  {40, 160, 60},
                                {40, 80, 200},   {230, 190, 40}, {150, 60, 170}, {90, 200, 210}};
  trace::Image img(w, h);
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int region = (y * 2 / h) * 4 + x * 4 / w;
      uint8_t* p = img.At(x, y);
      for (int ch = 0; ch < 3; ++ch) p[ch] = uint8_t(std::clamp(colors[region][ch] + noise(rng), 0, 255));
      p[3] = 255;
    }
  }
  return img;
}

void BM_Quantize(benchmark::State& state) {
  const trace::Image img = makePicture(2048, 2048);
  size_t layers = 0;
  for (auto _ : state) {
    trace::Quantized q = trace::Quantize(img, 8);
    layers = q.Layers.size();
    benchmark::DoNotOptimize(q);
  }
  state.counters["layers"] = static_cast<double>(layers);
}

void BM_Prepare(benchmark::State& state) {
  const trace::Image img = makePicture(4000, 3000);
  int w = 0;
  for (auto _ : state) {
    trace::Image work = trace::prepare(img);
    w = work.W;
    benchmark::DoNotOptimize(work);
  }
  state.counters["work_width"] = w;
}

BENCHMARK(BM_Quantize)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Prepare)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
