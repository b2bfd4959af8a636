// Path data rewritten through a transform: a 10,000-segment path of lines, cubic and quadratic
// curves and their shorthand forms, in relative and absolute commands, through a rotation with
// a scale and a move. Target: median at most 4 ms.
//
// Reading a drawing: ParseDetailed and BuildNodes of a 1 MB drawing of 5,000 paths in 200 named
// groups under a 50-rule class sheet. Target: median at most 40 ms.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "svgx/nodes.h"
#include "svgx/reader.h"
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

constexpr int kPaths = 5000, kGroups = 200, kRules = 50;

// Paths of about 200 bytes of curves each, 25 to a named group, each with a class of the sheet,
// some with their own fill, stroke or transform; a comment makes up the last few bytes to 1 MB.
std::string makeDrawing() {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 1000"><style>)";
  for (int i = 0; i < kRules; ++i) {
    svg += fmt::format(".c{} {{ fill: #{:06x}; stroke-width: {} }}\n", i, i * 40503 % 0xffffff, 1 + i % 4);
  }
  svg += "</style>";
  for (int g = 0; g < kGroups; ++g) {
    svg += fmt::format(R"~(<g id="group-{}" transform="translate({} {})">)~", g, g % 20 * 50, g / 20 * 100);
    for (int k = 0; k < kPaths / kGroups; ++k) {
      const int i = g * (kPaths / kGroups) + k;
      const double a = (i % 97) * 0.731, b = (i % 53) * 1.37;
      svg += fmt::format(
          R"(<path class="c{}" d="M{:.2f} {:.2f} C{:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f} S{:.2f} {:.2f} {:.2f} {:.2f} Q{:.2f} {:.2f} {:.2f} {:.2f} c{:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f} L{:.2f} {:.2f} Z")",
          i % kRules, a, b, a + 3, b, a + 6, b + 4, a + 9, b + 2, a + 12, b - 3, a + 15, b, a + 18, b + 6, a + 21, b,
          -a, b / 2, a / 3, -b, 4.5, 7.25, a, b + 9);
      if (i % 3 == 0) svg += R"( stroke="#223344")";
      if (i % 7 == 0) svg += R"~( fill="url(#shade)")~";
      if (i % 5 == 0) svg += fmt::format(R"~( transform="rotate({})")~", i % 360);
      svg += "/>";
    }
    svg += "</g>";
  }
  svg += R"(<defs><linearGradient id="shade"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></linearGradient></defs>)";
  if (svg.size() < (1 << 20)) svg += "<!--" + std::string((1 << 20) - svg.size() - 13, 'x') + "-->";
  return svg + "</svg>";
}

void BM_ParseDetailedAndBuildNodes(benchmark::State& state) {
  const std::string svg = makeDrawing();
  size_t nodes = 0;
  for (auto _ : state) {
    auto res = svgx::ParseDetailed(svg);
    if (!res || res->Nodes.size() != kPaths) {
      state.SkipWithError(res ? "wrong shape count" : res.error().Text().c_str());
      break;
    }
    int n = 0;
    auto built = svgx::BuildNodes(*res, 400, 400, [&n] { return std::to_string(++n); });
    nodes = static_cast<size_t>(n);
    benchmark::DoNotOptimize(built);
  }
  state.counters["bytes"] = static_cast<double>(svg.size());
  state.counters["nodes"] = static_cast<double>(nodes);
}

BENCHMARK(BM_ParseDetailedAndBuildNodes)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
