// Finding a cached headless shell: the daemon asks at every start, and the answer must come
// from one folder listing and a few file checks, without the network. A cache of 20 versions,
// with the program in the newest version (the usual case) or only in the oldest (every
// version is checked).
//
// The renderer against the real browser: a warm 400 x 300 capture beside a raw pipe-client
// capture of the same page in a fresh tab of the same browser; the first capture of a new
// renderer (the browser's start included); an image export of a 1920 x 1080 board of 100
// cards with text; text measurement from the cache and cold; 1,000 specs in one evaluate of
// the measuring page.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "base/context.h"
#include "config/config.h"
#include "doc/manager.h"
#include "execute/engine.h"
#include "fsx/testdir.h"
#include "json/value.h"
#include "json/write.h"
#include "platform/cdp/browser.h"
#include "proc/lookpath.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "render/shell.h"
#include "schema/node.h"

#include "browser_bench.h"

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

// ---- The renderer against the real browser

using namespace std::chrono_literals;

const char* const kCardPage =
    "<!DOCTYPE html><html><head><meta charset='utf-8'></head>"
    "<body style='margin:0'><div id='vantle-root' style='width:400px;"
    "height:300px;background:#f4f4f0;border-radius:16px;font:16px sans-serif'>"
    "<h1 style='margin:0;padding:24px'>Card title</h1>"
    "<p style='padding:0 24px'>Some text in a card.</p></div></body></html>";

// The renderer the benchmarks share; main closes it after the run.
struct Shared {
  std::shared_ptr<render::Renderer> r = render::New(Chromium(), base::Logger::Discard());
  Shared() { r->SetWebFonts(false); }
  ~Shared() { r->Close(); }
};

std::shared_ptr<render::Renderer> SharedRenderer() { return UntilEnd<Shared>().r; }

render::Page CardPage() {
  return {.HTML = kCardPage, .Width = 400, .Height = 300};
}

void BM_RendererCapture400x300(benchmark::State& state) {
  auto r = SharedRenderer();
  if (auto warm = r->Capture(Bounded(), CardPage(), "png", 1); !warm) Die(warm.error().Text());
  for (auto _ : state) {
    auto png = r->Capture(Bounded(), CardPage(), "png", 1);
    if (!png) Die(png.error().Text());
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_RendererCapture400x300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same page written once, captured by hand over the client in a fresh tab of the
// renderer's browser: what a capture costs without the renderer around it.
void BM_RawClientCapture400x300(benchmark::State& state) {
  auto r = SharedRenderer();
  if (auto warm = r->Capture(Bounded(), CardPage(), "png", 1); !warm) Die(warm.error().Text());
  std::shared_ptr<cdp::Browser> browser = render::detail::runningBrowser(*r);
  auto path = render::writeTemp(kCardPage, "");
  if (!path) Die(path.error().Text());
  const std::string url = render::fileURL(*path);
  for (auto _ : state) {
    auto ctx = Bounded();
    auto tab = browser->NewTab(ctx);
    if (!tab) Die(tab.error().Text());
    auto png = RawCapture(ctx, **tab, url, 400, 300);
    benchmark::DoNotOptimize(png);
    (void)(*tab)->Close(ctx);
  }
  ::unlink(path->c_str());
}
BENCHMARK(BM_RawClientCapture400x300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A new renderer's first capture: the browser starts, then captures. Its Close is not timed.
void BM_ColdFirstCapture400x300(benchmark::State& state) {
  for (auto _ : state) {
    auto r = render::New(Chromium(), base::Logger::Discard());
    auto png = r->Capture(Bounded(), CardPage(), "png", 1);
    if (!png) Die(png.error().Text());
    state.PauseTiming();
    r->Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ColdFirstCapture400x300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3);

// What the cold first capture is measured against: the bare client launching the browser with
// the renderer's flags and capturing the same page in a new tab. Its close is not timed.
void BM_ColdBareLaunchAndCapture400x300(benchmark::State& state) {
  auto path = render::writeTemp(kCardPage, "");
  if (!path) Die(path.error().Text());
  const std::string url = render::fileURL(*path);
  for (auto _ : state) {
    auto ctx = Bounded();
    auto browser = cdp::Browser::Launch(ctx, {.path = Chromium(), .flags = render::launchFlags()});
    if (!browser) Die(browser.error().Text());
    auto tab = (*browser)->NewTab(ctx);
    if (!tab) Die(tab.error().Text());
    benchmark::DoNotOptimize(RawCapture(ctx, **tab, url, 400, 300));
    state.PauseTiming();
    (*browser)->Close();
    state.ResumeTiming();
  }
  ::unlink(path->c_str());
}
BENCHMARK(BM_ColdBareLaunchAndCapture400x300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3);

// A 400 x 300 card with a title and a line of text, in a document of its own.
struct Card {
  fsx::TestDir home;
  config::Config cfg;
  std::unique_ptr<doc::Manager> manager;
  std::shared_ptr<doc::Document> d;

  Card() {
    cfg.Home = home.Path();
    manager = doc::NewManager(cfg);
    auto made = manager->Create("Card");
    if (!made) Die(made.error().Text());
    d = *made;
    json::Value title = json::Value::Object();
    title.Set("id", "title");
    title.Set("type", "text");
    title.Set("content", "Card title");
    title.Set("fontSize", 24);
    title.Set("x", 24);
    title.Set("y", 24);
    json::Value body = json::Value::Object();
    body.Set("id", "body");
    body.Set("type", "text");
    body.Set("content", "Some text in a card.");
    body.Set("fontSize", 16);
    body.Set("x", 24);
    body.Set("y", 72);
    json::Value card = json::Value::Object();
    card.Set("id", "card");
    card.Set("type", "frame");
    card.Set("layout", "none");
    card.Set("width", 400);
    card.Set("height", 300);
    card.Set("fill", "#F4F4F0");
    card.Set("children", json::Value::Array({title, body}));
    auto changed = d->Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, json::Value::Array({card}));
      return base::Ok();
    });
    if (!changed) Die(changed.error().Text());
  }
};

// A new renderer's first image export of that card through the engine: the browser starts,
// the texts are measured in the measuring tab, and the card is captured in a tab of its own.
// Measured against BM_ColdBareLaunchAndCapture400x300. Its Close is not timed.
void BM_ColdFirstExportCard400x300(benchmark::State& state) {
  Card& c = UntilEnd<Card>();
  execute::Engine engine;
  engine.SetWebFonts(false);
  for (auto _ : state) {
    auto r = render::New(Chromium(), base::Logger::Discard());
    r->SetWebFonts(false);
    engine.SetRenderer(r);
    auto png = engine.ExportImage(Bounded(), *c.d, "card", "png", 1);
    if (!png) Die(png.error().Text());
    state.PauseTiming();
    engine.SetRenderer(nullptr);
    r->Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ColdFirstExportCard400x300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3);

// A 1920 x 1080 board of 100 cards (10 x 10), each a frame with a title and a line of text.
struct Board {
  fsx::TestDir home;
  config::Config cfg;
  std::unique_ptr<doc::Manager> manager;
  std::shared_ptr<doc::Document> d;
  execute::Engine engine;

  Board() {
    cfg.Home = home.Path();
    manager = doc::NewManager(cfg);
    auto made = manager->Create("Board");
    if (!made) Die(made.error().Text());
    d = *made;
    json::Value cards = json::Value::Array();
    for (int i = 0; i < 100; ++i) {
      json::Value title = json::Value::Object();
      title.Set("id", fmt::format("title{}", i));
      title.Set("type", "text");
      title.Set("content", fmt::format("Card {}", i + 1));
      title.Set("fontSize", 18);
      title.Set("fontWeight", "700");
      title.Set("x", 12);
      title.Set("y", 12);
      json::Value body = json::Value::Object();
      body.Set("id", fmt::format("body{}", i));
      body.Set("type", "text");
      body.Set("content", "A line of text");
      body.Set("fontSize", 13);
      body.Set("x", 12);
      body.Set("y", 44);
      json::Value card = json::Value::Object();
      card.Set("id", fmt::format("card{}", i));
      card.Set("type", "frame");
      card.Set("x", 12 + (i % 10) * 190);
      card.Set("y", 12 + (i / 10) * 106);
      card.Set("width", 180);
      card.Set("height", 96);
      card.Set("fill", "#FFFFFF");
      card.Set("cornerRadius", 8);
      card.Set("layout", "none");
      card.Set("children", json::Value::Array({title, body}));
      cards.Push(card);
    }
    json::Value board = json::Value::Object();
    board.Set("id", "board");
    board.Set("type", "frame");
    board.Set("layout", "none");
    board.Set("width", 1920);
    board.Set("height", 1080);
    board.Set("fill", "#EEF0F4");
    board.Set("children", cards);
    auto changed = d->Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, json::Value::Array({board}));
      return base::Ok();
    });
    if (!changed) Die(changed.error().Text());
    engine.SetWebFonts(false);
    engine.SetRenderer(recorder);
  }

  // Passes captures on to the shared renderer and keeps the last page, so that the same page
  // can be captured by hand.
  struct Recorder : render::Capturer {
    render::Page last;
    bool Available() const override { return SharedRenderer()->Available(); }
    base::Status Err() const override { return SharedRenderer()->Err(); }
    layout::Extent MeasureText(const layout::TextStyle& style, double width) const override {
      return SharedRenderer()->MeasureText(style, width);
    }
    base::Result<std::string> Capture(const base::Context& ctx, const render::Page& page,
                                      std::string_view format, double scale) override {
      last = page;
      return SharedRenderer()->Capture(ctx, page, format, scale);
    }
  };
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

void BM_ExportImagePNGBoard1920x1080(benchmark::State& state) {
  Board& b = UntilEnd<Board>();
  auto warm = b.engine.ExportImage(Bounded(), *b.d, "board", "png", 1);
  if (!warm) Die(warm.error().Text());
  for (auto _ : state) {
    auto png = b.engine.ExportImage(Bounded(), *b.d, "board", "png", 1);
    if (!png) Die(png.error().Text());
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_ExportImagePNGBoard1920x1080)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The page of that export captured by hand in one reused tab of the same browser, the way the
// renderer captures (viewport, background, load, fonts, locate, screenshot): what the export
// is measured against (the export adds writing the page and awaiting its fonts).
void BM_ReusedTabCapturePNGBoard1920x1080(benchmark::State& state) {
  Board& b = UntilEnd<Board>();
  if (auto warm = b.engine.ExportImage(Bounded(), *b.d, "board", "png", 1); !warm) {
    Die(warm.error().Text());
  }
  const render::Page page = b.recorder->last;
  auto path = render::writeTemp(page.HTML, page.BaseDir);
  if (!path) Die(path.error().Text());
  const std::string url = render::fileURL(*path);
  std::shared_ptr<cdp::Browser> browser = render::detail::runningBrowser(*SharedRenderer());
  auto tab = browser->NewTab(Bounded());
  if (!tab) Die(tab.error().Text());
  const int w = static_cast<int>(std::ceil(page.Width));
  const int h = static_cast<int>(std::ceil(page.Height));
  for (auto _ : state) {
    benchmark::DoNotOptimize(RawCapture(Bounded(), **tab, url, w, h));
  }
  (void)(*tab)->Close(Bounded());
  ::unlink(path->c_str());
}
BENCHMARK(BM_ReusedTabCapturePNGBoard1920x1080)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

layout::TextStyle Style(std::string content) {
  layout::TextStyle s;
  s.Content = std::move(content);
  s.Family = "Inter";
  s.Size = 16;
  return s;
}

void BM_MeasureTextCacheHit(benchmark::State& state) {
  auto r = SharedRenderer();
  const layout::TextStyle s = Style("A card title");
  (void)r->MeasureText(s, 0);
  for (auto _ : state) benchmark::DoNotOptimize(r->MeasureText(s, 0));
}
BENCHMARK(BM_MeasureTextCacheHit)->Unit(benchmark::kMicrosecond);

// Every call a new text, so every call goes to the browser.
void BM_MeasureTextCold(benchmark::State& state) {
  auto r = SharedRenderer();
  (void)r->MeasureText(Style("warm up"), 0);
  static int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(r->MeasureText(Style(fmt::format("Text {}", ++n)), 0));
}
BENCHMARK(BM_MeasureTextCold)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 1,000 specs in one evaluate of the measuring page, in a tab of the renderer's browser.
void BM_Measure1000SpecsInOneEvaluate(benchmark::State& state) {
  auto r = SharedRenderer();
  (void)r->MeasureText(Style("warm up"), 0);
  std::shared_ptr<cdp::Browser> browser = render::detail::runningBrowser(*r);
  auto ctx = Bounded();
  auto tab = browser->NewTab(ctx);
  if (!tab) Die(tab.error().Text());
  if (!(*tab)->Evaluate(ctx, render::measurePageScript())) Die("setup failed");
  json::Value specs = json::Value::Array();
  for (int i = 0; i < 1000; ++i) {
    json::Value spec = json::Value::Record();
    spec.Set("css", "font-family:\"Inter\", system-ui, -apple-system, \"Segoe UI\", sans-serif;"
                    "font-size:16px;line-height:normal;white-space:pre");
    spec.Set("content", fmt::format("Text number {}", i));
    spec.Set("width", i % 2 == 0 ? 0 : 120);
    specs.Push(spec);
  }
  const std::string expr = "window.__pendMeasure(" + *json::Write(specs) + ")";
  for (auto _ : state) {
    auto got = (*tab)->Evaluate(Bounded(), expr);
    if (!got || got->Size() != 1000) Die("measure failed");
    benchmark::DoNotOptimize(got);
  }
  (void)(*tab)->Close(Bounded());
}
BENCHMARK(BM_Measure1000SpecsInOneEvaluate)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

VANTLE_BENCHMARK_MAIN();
