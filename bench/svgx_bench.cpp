// Path data rewritten through a transform: a 10,000-segment path of lines, cubic and quadratic
// curves and their shorthand forms, in relative and absolute commands, through a rotation with
// a scale and a move. Target: median at most 4 ms.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "svgx/transform.h"

namespace vantle::bench {
namespace {

constexpr int kSegments = 10000;

std::string makePath() {
  std::string d = "M12.5 7.25";
  for (int i = 0; i < kSegments - 1; ++i) {
    const double a = (i % 97) * 0.731, b = (i % 53) * 1.37;
    switch (i % 8) {
      case 0: d += fmt::format(" l{:.3f} {:.3f}", a, -b); break;
      case 1: d += fmt::format(" C{:.2f},{:.2f} {:.2f},{:.2f} {:.2f},{:.2f}", a, b, b, a, a + b, b - a); break;
      case 2: d += fmt::format(" s{:.2f} {:.2f} {:.2f} {:.2f}", a, b, -a, b); break;
      case 3: d += fmt::format(" Q{:.1f} {:.1f} {:.1f} {:.1f}", b, a, a, b); break;
      case 4: d += fmt::format(" t{:.2f},{:.2f}", a, -b); break;
      case 5: d += fmt::format(" h{:.3f}", a - 30); break;
      case 6: d += fmt::format(" V{:.3f}", b); break;
      default: d += fmt::format(" c{:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f}", -a, b, a, -b, b, a); break;
    }
  }
  return d;
}

void BM_TransformPath(benchmark::State& state) {
  const std::string d = makePath();
  const svgx::Matrix m = *svgx::ParseTransform("translate(40,20) rotate(30) scale(1.5)");
  size_t out = 0;
  for (auto _ : state) {
    auto path = svgx::TransformPath(d, m);
    if (!path) {
      state.SkipWithError(path.error().Text().c_str());
      break;
    }
    out = path->size();
    benchmark::DoNotOptimize(path);
  }
  state.counters["segments"] = kSegments;
  state.counters["in_bytes"] = static_cast<double>(d.size());
  state.counters["out_bytes"] = static_cast<double>(out);
}

BENCHMARK(BM_TransformPath)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
