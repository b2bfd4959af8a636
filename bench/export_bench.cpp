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
#include "execute/rendered.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "platform/cdp/browser.h"
#include "proc/lookpath.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "schema/node.h"

namespace vantle::bench {
namespace {

using namespace std::chrono_literals;

base::Context Bounded() { return base::WithTimeout(base::Background(), 60s).first; }

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// One card: a row frame with 9 nodes below it (10 with the card).
std::string Card(int i) {
  return fmt::format(R"j({{"id":"card{0}","type":"frame","name":"Card {0}","layout":"horizontal",
    "gap":12,"padding":[12,16],"alignItems":"center","width":"fill","fill":"#FFFFFF",
    "cornerRadius":12,"stroke":"#E5E7EB","strokeWidth":1,
    "effect":[{{"type":"shadow","offset":{{"x":0,"y":4}},"blur":12,"color":"rgba(0,0,0,0.08)"}}],
    "children":[
      {{"id":"av{0}","type":"ellipse","width":40,"height":40,
        "fill":{{"type":"gradient","gradientType":"linear","rotation":45,
                 "colors":[{{"color":"#6366F1","position":0}},{{"color":"#EC4899","position":1}}]}}}},
      {{"id":"col{0}","type":"frame","layout":"vertical","gap":4,"width":"fill","children":[
        {{"id":"title{0}","type":"text","content":"Card title {0}","fontFamily":"Inter",
          "fontWeight":600,"fontSize":16,"fill":"#111827"}},
        {{"id":"body{0}","type":"text","content":"Two lines of body text for card {0}.",
          "fontSize":14,"width":"fill","fill":"#6B7280","lineHeight":1.4}}]}},
      {{"id":"ring{0}","type":"ellipse","width":24,"height":24,"innerRadius":0.6,"fill":"#10B981"}},
      {{"id":"star{0}","type":"polygon","polygonCount":5,"width":24,"height":24,"fill":"#F59E0B",
        "effect":{{"type":"shadow","offset":{{"x":0,"y":1}},"blur":2}}}},
      {{"id":"arrow{0}","type":"path","width":16,"height":16,"geometry":"M2 8L14 8M9 3L14 8L9 13",
        "viewBox":[0,0,16,16],"stroke":"#374151","strokeWidth":2}},
      {{"id":"tag{0}","type":"rectangle","width":48,"height":20,"cornerRadius":[10,10,10,10],
        "fill":[{{"type":"gradient","gradientType":"radial",
                  "colors":[{{"color":"#DBEAFE"}},{{"color":"#BFDBFE"}}]}},"#EFF6FF"],
        "effect":{{"type":"background_blur","radius":8}},"opacity":0.9}},
      {{"id":"price{0}","type":"text","content":"${0}.00","fontSize":14,"fill":"#111827",
        "textAlign":"right","underline":true}}]}})j",
                     i);
}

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
    auto chromium = proc::LookPath("chromium");
    if (!chromium) Die("no chromium on this machine");
    renderer = render::New(*chromium, base::Logger::Discard());
    renderer->SetWebFonts(false);
    engine.SetWebFonts(false);
    engine.SetRenderer(renderer);

    cfg.Home = home.Path();
    manager = doc::NewManager(cfg);
    auto made = manager->Create("Screen");
    if (!made) Die(made.error().Text());
    d = *made;
    std::string cards;
    for (int i = 0; i < 20; ++i) cards += (i ? "," : "") + Card(i);
    auto screen = json::Parse(R"({"id":"screen","type":"frame","name":"Screen",
        "layout":"vertical","gap":16,"padding":24,"width":390,"height":2400,"clip":true,
        "fill":"#F9FAFB","children":[)" + cards + "]}");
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

Screen& TheScreen() {
  static Screen s;
  return s;
}

void BM_Render200NodeFrame(benchmark::State& state) {
  Screen& s = TheScreen();
  size_t bytes = 0, boxes = 0;
  for (auto _ : state) {
    auto r = s.engine.Render(Bounded(), *s.d, "screen");
    if (!r) Die(r.error().Text());
    bytes = r->HTML.size();
    boxes = r->Boxes.size();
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
  auto path = render::writeTemp(page->HTML, "");
  if (!path) Die(path.error().Text());
  const std::string url = render::fileURL(*path);
  for (auto _ : state) {
    auto ctx = Bounded();
    auto tab = browser->NewTab(ctx);
    if (!tab) Die(tab.error().Text());
    cdp::Tab& t = **tab;
    if (!t.SetDeviceMetrics(ctx, {.width = static_cast<int>(std::ceil(page->Box.W)),
                                  .height = static_cast<int>(std::ceil(page->Box.H)),
                                  .deviceScaleFactor = 1}) ||
        !t.SetDefaultBackgroundColor(ctx, {.r = 0, .g = 0, .b = 0, .a = 0.001}) ||
        !t.Navigate(ctx, url)) {
      Die("raw capture failed");
    }
    auto rect = t.Evaluate(ctx,
                           "(() => { const r = document.getElementById(\"vantle-root\")"
                           ".getBoundingClientRect(); return {X: r.x, Y: r.y, Width: r.width, "
                           "Height: r.height}; })()");
    if (!rect) Die(rect.error().Text());
    cdp::ScreenshotOptions o;
    o.clip = cdp::Clip{.x = rect->Get("X").AsNumber(),
                       .y = rect->Get("Y").AsNumber(),
                       .width = rect->Get("Width").AsNumber(),
                       .height = rect->Get("Height").AsNumber(),
                       .scale = 1};
    o.captureBeyondViewport = true;
    auto png = t.CaptureScreenshot(ctx, o);
    if (!png) Die(png.error().Text());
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
    bytes = code->HTML.size();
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

BENCHMARK_MAIN();
