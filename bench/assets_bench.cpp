// Inspect on the largest files it takes: a 20 MiB PNG is read only as far as its header; a
// 10 MiB SVG of 100,000 elements is read and checked whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "assets/assets.h"

namespace {

using vantle::assets::Inspect;

// A PNG header (signature and IHDR of 4000 by 3000) followed by filler up to MaxSize.
std::string bigPNG() {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png += std::string("\0\0\0\x0dIHDR", 8);
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 0xFF);
  };
  be32(4000);
  be32(3000);
  png += std::string("\x08\x06\0\0\0", 5);
  be32(0);  // the CRC, which a header read does not check
  png.resize(vantle::assets::MaxSize, '\0');
  return png;
}

// 100,000 elements (the most accepted): the root, 9,999 groups of nine paths and nine more
// paths, padded to about 10 MiB with path data.
std::string bigSVG() {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="1000" viewBox="0 0 1000 1000">)";
  // Each path element takes its share of the 10 MiB, markup included.
  const size_t perPath = (size_t{10} << 20) / 100000 - 12;
  auto path = [&](int i, int g) {
    std::string d = fmt::format("M{} {}", i, g % 1000);
    while (d.size() < perPath) d += " L10 20";
    svg += fmt::format("<path d=\"{}\"/>", d);
  };
  for (int g = 0; g < 9999; ++g) {
    svg += "<g fill=\"#336699\">";
    for (int i = 0; i < 9; ++i) path(i, g);
    svg += "</g>";
  }
  for (int i = 0; i < 9; ++i) path(i, 0);
  svg += "</svg>";
  return svg;
}

void BM_InspectPNG20MiB(benchmark::State& state) {
  const std::string png = bigPNG();
  for (auto _ : state) {
    auto info = Inspect(png);
    if (!info) state.SkipWithError(info.error().Text().c_str());
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_InspectPNG20MiB)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_InspectSVG10MiB(benchmark::State& state) {
  const std::string svg = bigSVG();
  state.counters["bytes"] = static_cast<double>(svg.size());
  for (auto _ : state) {
    auto info = Inspect(svg);
    if (!info) state.SkipWithError(info.error().Text().c_str());
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_InspectSVG10MiB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
