// Per-request latencies of a benchmark, reported as its median and 99th percentile.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

namespace vantle::bench {

class Latencies {
 public:
  using Clock = std::chrono::steady_clock;

  void Add(Clock::duration d) { ms_.push_back(std::chrono::duration<double, std::milli>(d).count()); }
  void Merge(const Latencies& other) { ms_.insert(ms_.end(), other.ms_.begin(), other.ms_.end()); }
  size_t Count() const { return ms_.size(); }

  // The q-quantile (0..1) in milliseconds, by the nearest rank; 0 when nothing was added.
  double Quantile(double q) const {
    if (ms_.empty()) return 0;
    std::vector<double> sorted = ms_;
    std::sort(sorted.begin(), sorted.end());
    const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
  }

  // Counters "median_ms" and "p99_ms".
  void Report(benchmark::State& state) const {
    state.counters["median_ms"] = Quantile(0.5);
    state.counters["p99_ms"] = Quantile(0.99);
  }

 private:
  std::vector<double> ms_;
};

}  // namespace vantle::bench
