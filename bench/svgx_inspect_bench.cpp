// Inspecting a drawing after InsertSVG, which runs while the script holds the document.
//
// An icon of 60 shapes (rects with rounded corners, circles, curved and arc paths, strokes with
// caps and joins, transforms, six named groups, shapes hidden under later ones). Target:
// median at most 0.5 ms.
//
// The worst case of the hidden-shape check: 400 nested closed paths of 250 cubic segments each,
// every one inside every later one but for a notch that the check meets late in its outline,
// so that every pair is tested almost to the end until the check's budget stops it. Target:
// median at most 250 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "svgx/inspect.h"
#include "svgx/reader.h"

namespace vantle::bench {
namespace {

std::string iconMarkup() {
  std::string body;
  for (int g = 0; g < 6; ++g) {
    const double ox = 8 + (g % 3) * 30, oy = 10 + (g / 3) * 40;
    body += fmt::format(R"~(<g id="part{}" transform="translate({} {})">)~", g, ox, oy);
    body += R"~(<rect id="plate" width="24" height="30" rx="4" fill="#e8e8f0"/>)~";
    body += R"~(<circle id="eye" cx="8" cy="9" r="2.5" fill="#223"/>)~";
    body += R"~(<circle cx="16" cy="9" r="2.5" fill="#223"/>)~";
    body += R"~(<path id="smile" d="M6 18 Q12 24 18 18" fill="none" stroke="#223" stroke-width="1.5" stroke-linecap="round"/>)~";
    body += R"~(<path d="M4 26 a8 4 0 0 1 16 0" fill="#9ab"/>)~";
    body += R"~(<rect x="10" y="12" width="4" height="3" fill="#c44" transform="rotate(10 12 13)"/>)~";
    body += R"~(<polyline points="2,2 6,4 10,2 14,4 18,2 22,4" fill="none" stroke="#556" stroke-linejoin="miter"/>)~";
    // Half of the groups end with an opaque cover over everything before it.
    body += fmt::format(R"~(<rect id="cover" x="1" y="1" width="22" height="28" rx="3" fill="#e8e8f0" opacity="{}"/>)~",
                        g % 2 == 0 ? 1 : 0.98);
    body += "</g>";
  }
  for (int i = 0; i < 12; ++i) {
    body += fmt::format(R"~(<path id="spark{}" d="M{} {} c2 -4 4 -4 6 0 s4 4 6 0 l-6 6 z" fill="#fc3"/>)~", i,
                        4 + i * 7.5, 92);
  }
  return R"~(<svg viewBox="0 0 100 100">)~" + body + R"~(<rect id="frame" x="0.5" y="0.5" width="99" height="99" fill="none" stroke="#000"/></svg>)~";
}

void BM_InspectIcon(benchmark::State& state) {
  auto res = svgx::ParseDetailed(iconMarkup());
  if (!res) {
    state.SkipWithError(res.error().Text().c_str());
    return;
  }
  size_t issues = 0, parts = 0;
  for (auto _ : state) {
    svgx::Report r = svgx::Inspect(*res);
    issues = r.Issues.size();
    parts = r.Parts.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["shapes"] = static_cast<double>(res->Nodes.size());
  state.counters["parts"] = static_cast<double>(parts);
  state.counters["issues"] = static_cast<double>(issues);
}

BENCHMARK(BM_InspectIcon)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A square of half side s around (500, 500) with a notch of half width w cut into its top edge
// down to the centre, as 250 straight cubic segments: left, bottom and right sides first, the
// top edge and the notch last.
std::string notched(double s, double w) {
  struct pt {
    double x, y;
  };
  const pt corners[] = {{-s, -s}, {-s, s}, {s, s}, {s, -s}, {w, -s}, {w, 0}, {-w, 0}, {-w, -s}, {-s, -s}};
  const int perSide[] = {32, 32, 32, 31, 31, 31, 31, 30};  // 250 in all
  std::string d = fmt::format("M{} {}", 500 + corners[0].x, 500 + corners[0].y);
  for (int c = 1; c < 9; ++c) {
    const pt a = corners[c - 1], b = corners[c];
    const int n = perSide[c - 1];
    auto at = [&](double t) { return pt{500 + a.x + (b.x - a.x) * t, 500 + a.y + (b.y - a.y) * t}; };
    for (int k = 1; k <= n; ++k) {
      const pt p1 = at((k - 1 + 1.0 / 3) / n), p2 = at((k - 1 + 2.0 / 3) / n), p = at(double(k) / n);
      d += fmt::format(" C{:.3f} {:.3f} {:.3f} {:.3f} {:.3f} {:.3f}", p1.x, p1.y, p2.x, p2.y, p.x, p.y);
    }
  }
  return d + " Z";
}

void BM_InspectNestedWorstCase(benchmark::State& state) {
  std::string markup = R"~(<svg viewBox="0 0 1000 1000">)~";
  for (int i = 0; i < 400; ++i) {
    markup += fmt::format(R"~(<path id="ring{}" d="{}" fill="#345"/>)~", i, notched(100 + 0.05 * i, 1 + 0.05 * i));
  }
  markup += "</svg>";
  auto res = svgx::ParseDetailed(markup);
  if (!res) {
    state.SkipWithError(res.error().Text().c_str());
    return;
  }
  size_t issues = 0;
  for (auto _ : state) {
    svgx::Report r = svgx::Inspect(*res);
    issues = r.Issues.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["shapes"] = static_cast<double>(res->Nodes.size());
  state.counters["issues"] = static_cast<double>(issues);
}

BENCHMARK(BM_InspectNestedWorstCase)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
