// Finding a cached headless shell: the daemon asks at every start, and the answer must come
// from one folder listing and a few file checks, without the network. A cache of 20 versions,
// with the program in the newest version (the usual case) or only in the oldest (every
// version is checked).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "render/shell.h"

namespace vantle::bench {
namespace {

constexpr int kVersions = 20;

class Cache {
 public:
  // programIn: the index of the only version holding the program (0 the oldest), or -1 for all.
  explicit Cache(int programIn) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantle-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    for (int i = 0; i < kVersions; ++i) {
      const std::string version = fmt::format("{}.0.{}.{}", 110 + i, 6000 + 7 * i, 85 + i);
      const std::string program = render::shellBinary(dir_ + "/" + version, "linux64");
      std::filesystem::create_directories(std::filesystem::path(program).parent_path());
      if (programIn < 0 || programIn == i) std::ofstream(program) << "#!/bin/sh\n";
    }
    std::filesystem::create_directories(dir_ + "/.download-abc123/unpacked");
  }
  ~Cache() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

void BM_CachedShell_NewestHoldsTheProgram(benchmark::State& state) {
  Cache cache(-1);
  for (auto _ : state) benchmark::DoNotOptimize(render::cachedShell(cache.Dir(), "linux64"));
  state.counters["versions"] = kVersions;
}
BENCHMARK(BM_CachedShell_NewestHoldsTheProgram)->Unit(benchmark::kMicrosecond);

void BM_CachedShell_OnlyTheOldestHoldsIt(benchmark::State& state) {
  Cache cache(0);
  for (auto _ : state) benchmark::DoNotOptimize(render::cachedShell(cache.Dir(), "linux64"));
  state.counters["versions"] = kVersions;
}
BENCHMARK(BM_CachedShell_OnlyTheOldestHoldsIt)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
