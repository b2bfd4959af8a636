// The preview render and the code export of one 200-node frame (a column of 20 cards, each a
// row of texts, gradients, shapes drawn as SVG, a path and effects), through the engine as the
// render and export routes call it, with the real browser measuring text and its measurement
// cache warm. Beside them, a raw pipe-client capture of the same preview page in a fresh tab
// of the same browser: what a browser round trip for that page costs on this machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "base/context.h"
#include "config/config.h"
#include "doc/manager.h"
#include "execute/engine.h"
#include "execute/engine_render.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "platform/cdp/browser.h"
#include "proc/lookpath.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "schema/node.h"

#include "browser_bench.h"
#include "card_screen.h"

namespace vantle::bench {
namespace {

// The shared browser renderer, the document with the screen, and an engine that measures
// through the renderer, as the daemon's does.
struct Screen {
  fsx::TestDir home;
  config::Config cfg;
  std::unique_ptr<doc::Manager> manager;
  std::shared_ptr<doc::Document> d;
  std::shared_ptr<render::Renderer> renderer;
  execute::Engine engine;

  Screen() {
    renderer = render::New(Chromium(), base::Logger::Discard());
    renderer->SetWebFonts(false);
    engine.SetWebFonts(false);
    engine.SetRenderer(renderer);

    cfg.Home = home.Path();
    manager = doc::NewManager(cfg);
    auto made = manager->Create("Screen");
    if (!made) Die(made.error().Text());
    d = *made;
    auto screen = json::Parse(CardScreenJSON());
    if (!screen) Die(screen.error().Text());
    auto changed = d->Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, json::Value::Array({*screen}));
      return base::Ok();
    });
    if (!changed) Die(changed.error().Text());
    // The first render fills the measurement cache.
    if (auto warm = engine.Render(Bounded(), *d, "screen"); !warm) Die(warm.error().Text());
  }
};

Screen& TheScreen() { return UntilEnd<Screen>(); }

void BM_Render200NodeFrame(benchmark::State& state) {
  Screen& s = TheScreen();
  size_t bytes = 0, boxes = 0;
  for (auto _ : state) {
    auto r = s.engine.Render(Bounded(), *s.d, "screen");
    if (!r) Die(r.error().Text());
    bytes = r->html.size();
    boxes = r->boxes.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["nodes"] = static_cast<double>(boxes);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Render200NodeFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The preview page the render gives, written once and captured by hand over the client.
void BM_RawClientCapturePreview200NodeFrame(benchmark::State& state) {
  Screen& s = TheScreen();
  auto page = s.engine.Render(Bounded(), *s.d, "screen");
  if (!page) Die(page.error().Text());
  std::shared_ptr<cdp::Browser> browser = render::detail::runningBrowser(*s.renderer);
  if (!browser) Die("the renderer has no browser");
  auto path = render::writeTemp(page->html, "");
  if (!path) Die(path.error().Text());
  const std::string url = render::fileURL(*path);
  for (auto _ : state) {
    auto ctx = Bounded();
    auto tab = browser->NewTab(ctx);
    if (!tab) Die(tab.error().Text());
    cdp::Tab& t = **tab;
    auto png = RawCapture(ctx, t, url, static_cast<int>(std::ceil(page->box.W)),
                          static_cast<int>(std::ceil(page->box.H)));
    benchmark::DoNotOptimize(png);
    (void)t.Close(ctx);
  }
  ::unlink(path->c_str());
}
BENCHMARK(BM_RawClientCapturePreview200NodeFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ExportCode200NodeFrame(benchmark::State& state) {
  Screen& s = TheScreen();
  const std::string format = state.range(0) == 0 ? "html-css" : "html-tailwind";
  size_t bytes = 0;
  for (auto _ : state) {
    auto code = s.engine.ExportCode(Bounded(), *s.d, {"screen"}, format);
    if (!code) Die(code.error().Text());
    bytes = code->html.size();
    benchmark::DoNotOptimize(code);
  }
  state.SetLabel(format);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportCode200NodeFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

VANTLE_BENCHMARK_MAIN();
