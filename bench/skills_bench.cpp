// Skills manager timings: the listings read the skills folder afresh on every call, so their
// cost grows with the number of installed skills; reading a guide document is a lookup in the
// compiled-in tree. Installing a skill from a ZIP holds all of it in memory, writes it into a
// staging folder and publishes it with one rename; the archive case is the largest allowed.
#include <benchmark/benchmark.h>

#include <string>

#include "fsx/dirs.h"
#include "fsx/testdir.h"
#include "platform/zip/zip_testing.h"
#include "skills/manager.h"

namespace {

using namespace vantle;

// A skills folder with 100 installed skills, each with a frontmatter and a body.
struct Installed {
  fsx::TestDir home;
  std::string dir = home / "skills";
  Installed() {
    for (int i = 0; i < 100; ++i) {
      const std::string name = "skill-" + std::to_string(i);
      (void)fsx::MkdirAll(dir + "/" + name, 0755);
      std::string text = "---\nname: " + name + "\ndescription: >\n  What skill " +
                         std::to_string(i) + " is for,\n  in two lines.\n---\n";
      for (int j = 0; j < 100; ++j) text += "Body line of the skill's instructions.\n";
      fsx::TestDir::Write(dir + "/" + name + "/SKILL.md", text);
    }
  }
};

void BM_List100(benchmark::State& state) {
  Installed s;
  const skills::Manager m(s.dir);
  for (auto _ : state) benchmark::DoNotOptimize(m.List());
}
BENCHMARK(BM_List100)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly();

void BM_Catalog100(benchmark::State& state) {
  Installed s;
  const skills::Manager m(s.dir);
  for (auto _ : state) benchmark::DoNotOptimize(m.Catalog());
}
BENCHMARK(BM_Catalog100)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly();

void BM_GetBundledGuide(benchmark::State& state) {
  Installed s;
  const skills::Manager m(s.dir);
  benchmark::DoNotOptimize(m.Get("vantle/guide/landing-page"));  // inflate once, as in use
  for (auto _ : state) benchmark::DoNotOptimize(m.Get("vantle/guide/landing-page"));
}
BENCHMARK(BM_GetBundledGuide)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly();

// InstallZip of a 500-file archive holding 20 MiB (just under the limit), replacing the skill
// each time. Target: median at most 300 ms.
void BM_InstallZip500Files20MiB(benchmark::State& state) {
  std::vector<zip::testing::ZipEntry> entries;
  entries.push_back({.name = "big/SKILL.md", .data = "---\nname: big\n---\n# Big\n"});
  const size_t each = ((size_t{20} << 20) - 4096) / 499;
  for (int i = 0; i < 499; ++i) {
    std::string data(each, '\0');
    // Text-like but not trivially compressible.
    uint32_t x = 2463534242u + static_cast<uint32_t>(i);
    for (char& c : data) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>('a' + x % 26);
    }
    entries.push_back({.name = "big/docs/part-" + std::to_string(i) + ".md", .data = std::move(data)});
  }
  const std::string archive = zip::testing::MakeZip(entries);
  fsx::TestDir home;
  const skills::Manager m(home / "skills");
  for (auto _ : state) {
    auto e = m.InstallZip(archive, "big.zip", true);
    if (!e) state.SkipWithError(e.error().Text().c_str());
  }
  state.counters["archive_MB"] = static_cast<double>(archive.size()) / (1 << 20);
}
BENCHMARK(BM_InstallZip500Files20MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(7)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
