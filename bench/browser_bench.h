// What the benchmarks that drive the real headless browser share: a bounded context, a way to
// give up loudly, the browser's path, and a capture done by hand over the DevTools client (what
// a browser round trip for a page costs without the renderer around it).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/context.h"
#include "json/value.h"
#include "platform/cdp/browser.h"
#include "proc/lookpath.h"

namespace vantle::bench {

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
