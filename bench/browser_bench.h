// What the benchmarks that drive the real headless browser share: a bounded context, a way to
// give up loudly, the browser's path, a capture done by hand over the DevTools client (what
// a browser round trip for a page costs without the renderer around it), and a main that ends
// the browsers the benchmarks share before the program ends.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/context.h"
#include "json/value.h"
#include "platform/cdp/browser.h"
#include "proc/lookpath.h"

namespace vantle::bench {

// What main ends after the benchmarks ran, the last added first. A browser shared by the
// benchmarks must not be left to a static's destructor: that runs from an exit handler, while
// the program is being torn down under the browser client's threads, and crashed there.
inline std::vector<std::function<void()>>& Endings() {
  static std::vector<std::function<void()>>* endings = new std::vector<std::function<void()>>();
  return *endings;
}
inline void AtEnd(std::function<void()> fn) { Endings().push_back(std::move(fn)); }
inline void EndAll() {
  auto& endings = Endings();
  while (!endings.empty()) {
    auto fn = std::move(endings.back());
    endings.pop_back();
    fn();
  }
}

// The one T of the program, made on first use and destroyed by main once the benchmarks ran
// (never by an exit handler).
template <class T>
T& UntilEnd() {
  static T* t = [] {
    T* made = new T();
    AtEnd([made] { delete made; });
    return made;
  }();
  return *t;
}

inline base::Context Bounded(std::chrono::seconds limit = std::chrono::seconds(60)) {
  return base::WithTimeout(base::Background(), limit).first;
}

[[noreturn]] inline void Die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

inline std::string Chromium() {
  auto path = proc::LookPath("chromium");
  if (!path) Die("no chromium on this machine");
  return *path;
}

// Loads url in tab at width × height and captures the element "vantle-root" as a PNG, the way
// the renderer captures its pages.
inline std::string RawCapture(const base::Context& ctx, cdp::Tab& tab, const std::string& url,
                              int width, int height) {
  auto check = [](const auto& r) {
    if (!r) Die("raw capture failed: " + r.error().Text());
  };
  check(tab.SetDeviceMetrics(ctx, {.width = width, .height = height, .deviceScaleFactor = 1}));
  check(tab.SetDefaultBackgroundColor(ctx, {.r = 0, .g = 0, .b = 0, .a = 0.001}));
  check(tab.Navigate(ctx, url));
  auto rect = tab.Evaluate(ctx,
                           "(() => { const r = document.getElementById(\"vantle-root\")"
                           ".getBoundingClientRect(); return {X: r.x, Y: r.y, Width: r.width, "
                           "Height: r.height}; })()");
  check(rect);
  cdp::ScreenshotOptions o;
  o.clip = cdp::Clip{.x = rect->Get("X").AsNumber(),
                     .y = rect->Get("Y").AsNumber(),
                     .width = rect->Get("Width").AsNumber(),
                     .height = rect->Get("Height").AsNumber(),
                     .scale = 1};
  o.captureBeyondViewport = true;
  auto png = tab.CaptureScreenshot(ctx, o);
  check(png);
  return std::move(*png);
}

}  // namespace vantle::bench

// BENCHMARK_MAIN, then what the benchmarks keep until the end is ended.
#define VANTLE_BENCHMARK_MAIN()                                         \
  int main(int argc, char** argv) {                                     \
    ::benchmark::Initialize(&argc, argv);                               \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    ::benchmark::RunSpecifiedBenchmarks();                              \
    ::benchmark::Shutdown();                                            \
    ::vantle::bench::EndAll();                                          \
    return 0;                                                           \
  }                                                                     \
  int main(int, char**)
