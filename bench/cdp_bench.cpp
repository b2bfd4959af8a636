// The browser client against the real headless browser: a 400 x 300 PNG capture of a simple
// page in a fresh tab (open, size, load, locate, screenshot, close), the same in a reused tab,
// one evaluate round trip, and the browser's start and stop.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/context.h"
#include "platform/cdp/browser.h"

#include "browser_bench.h"

namespace vantle::bench {
namespace {

using namespace std::chrono_literals;

// Times the browser client at several depths, from one evaluate to a whole launch. The capture and
// evaluate benchmarks share a browser started on first use, so its launch stays outside their
// loops, while the launch benchmark starts its own with the same options. Captures load a
// temporary page file through RawCapture, and a failed launch or tab ends the program.
cdp::Options BrowserOptions() {
  cdp::Options o;
  o.path = "chromium";
  o.flags = {"--headless",
             "--disable-gpu",
             "--disable-quic",
             "--no-first-run",
             "--disable-sync",
             "--disable-background-networking",
             "--disable-component-update",
             "--hide-scrollbars"};
  return o;
}

// A simple card page on disk, as captures load them.
class Page {
 public:
  Page() {
    std::string t = std::filesystem::temp_directory_path().string() + "/cdp-bench-XXXXXX.html";
    // Replaces the six X's in place, so t then holds the real name; 5 is the length of ".html",
    // which has to stay at the end.
    const int fd = ::mkstemps(t.data(), 5);
    // Only the name is needed from here on, since the stream below opens the file again by path.
    // That stream is a temporary, so the page is flushed and closed before any tab loads it.
    if (fd >= 0) ::close(fd);
    path_ = t;
    std::ofstream(path_)
        << "<!doctype html><html><head><meta charset='utf-8'></head>"
           "<body style='margin:0'><div id='vantle-root' style='width:400px;"
           "height:300px;background:#f4f4f0;border-radius:16px;font:16px sans-serif'>"
           "<h1 style='margin:0;padding:24px'>Card title</h1>"
           "<p style='padding:0 24px'>Some text in a card.</p></div></body></html>";
  }
  ~Page() { std::remove(path_.c_str()); }
  std::string URL() const { return "file://" + path_; }

 private:
  std::string path_;
};

std::shared_ptr<cdp::Browser> SharedBrowser() {
  static std::shared_ptr<cdp::Browser> b = [] {
    auto r = cdp::Browser::Launch(Bounded(), BrowserOptions());
    if (!r) {
      std::fprintf(stderr, "launch failed: %s\n", r.error().Text().c_str());
      std::abort();
    }
    return *r;
  }();
  return b;
}

void BM_FreshTabCapture400x300(benchmark::State& state) {
  auto browser = SharedBrowser();
  Page page;
  for (auto _ : state) {
    // One deadline covers the opening, capture and closing of this iteration's tab.
    auto ctx = Bounded();
    auto tab = browser->NewTab(ctx);
    if (!tab) std::abort();
    benchmark::DoNotOptimize(RawCapture(ctx, **tab, page.URL(), 400, 300));
    (void)(*tab)->Close(ctx);
  }
}
// Real time is used because the work happens in the browser's process, which this process's CPU
// time would miss.
BENCHMARK(BM_FreshTabCapture400x300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ReusedTabCapture400x300(benchmark::State& state) {
  auto browser = SharedBrowser();
  Page page;
  auto tab = browser->NewTab(Bounded());
  if (!tab) std::abort();
  // Each capture gets its own 60-second limit; a single context for the loop would have to last
  // for all 20.
  for (auto _ : state) benchmark::DoNotOptimize(RawCapture(Bounded(), **tab, page.URL(), 400, 300));
}
BENCHMARK(BM_ReusedTabCapture400x300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_EvaluateRoundTrip(benchmark::State& state) {
  auto browser = SharedBrowser();
  auto tab = browser->NewTab(Bounded());
  if (!tab) std::abort();
  // The expression costs next to nothing, so the time is that of the message there and back.
  for (auto _ : state) benchmark::DoNotOptimize((*tab)->Evaluate(Bounded(), "1 + 1"));
}
BENCHMARK(BM_EvaluateRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LaunchAndClose(benchmark::State& state) {
  for (auto _ : state) {
    auto b = cdp::Browser::Launch(Bounded(), BrowserOptions());
    if (!b) std::abort();
    (*b)->Close();
  }
}
BENCHMARK(BM_LaunchAndClose)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
