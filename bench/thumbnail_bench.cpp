// Pictures of a 1920 × 1080 board through the real headless browser: the script function
// Export writing it as a PNG at scale 1 (warm: browser started, text measured), the project
// thumbnail rendered without a cache (the cache file removed before each request), and GET
// /api/documents/{id}/thumbnail answered from the cache over loopback.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "api/new_server.h"
#include "base/context.h"
#include "base/log.h"
#include "config/config.h"
#include "doc/actor.h"
#include "doc/document.h"
#include "engine/engine.h"
#include "execute/engine.h"
#include "fsx/path.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "proc/lookpath.h"
#include "render/renderer.h"
#include "schema/node.h"

#include "browser_bench.h"

namespace vantle::bench {
namespace {

using namespace std::chrono_literals;


// A 1920 × 1080 board: a header and a 4 × 3 grid of cards, each with a title, a line of text
// and a coloured block.
std::string Board() {
  std::string cards;
  for (int i = 0; i < 12; ++i) {
    cards += fmt::format(R"j({}{{"id":"card{}","type":"frame","layout":"vertical","gap":12,
      "padding":20,"width":420,"height":260,"fill":"#FFFFFF","cornerRadius":16,
      "stroke":"#E5E7EB","strokeWidth":1,"children":[
        {{"id":"block{}","type":"rectangle","width":"fill","height":120,"cornerRadius":8,
          "fill":{{"type":"gradient","gradientType":"linear","rotation":30,
                   "colors":[{{"color":"#6366F1","position":0}},{{"color":"#EC4899","position":1}}]}}}},
        {{"id":"title{}","type":"text","content":"Card {}","fontSize":20,"fontWeight":600,
          "fill":"#111827"}},
        {{"id":"body{}","type":"text","content":"A line of body text for this card.",
          "fontSize":14,"width":"fill","fill":"#6B7280"}}]}})j",
                         i ? "," : "", i, i, i, i, i);
  }
  return R"({"id":"board","type":"frame","name":"Board","layout":"vertical","gap":24,
    "padding":48,"width":1920,"height":1080,"fill":"#F9FAFB","children":[
      {"id":"head","type":"text","content":"Dashboard","fontSize":40,"fontWeight":700,
       "fill":"#111827"},
      {"id":"grid","type":"frame","layout":"horizontal","wrap":true,"gap":24,"width":"fill",
       "children":[)" +
         cards + "]}]}";
}

// The daemon's engine and server with the browser renderer, over a project holding the board.
struct Setup {
  fsx::TestDir home;
  std::shared_ptr<config::Config> cfg = std::make_shared<config::Config>();
  std::shared_ptr<engine::Engine> eng;
  std::shared_ptr<render::Renderer> renderer;
  std::unique_ptr<api::Server> server;
  std::thread serving;
  std::shared_ptr<doc::Document> d;

  Setup() {
    cfg->Home = home.Path();
    cfg->Renderer = "none";
    cfg->DisableWebFonts = true;
    eng = engine::Engine::New(cfg, base::Logger::Discard());
    renderer = render::New(Chromium(), base::Logger::Discard());
    renderer->SetWebFonts(false);
    eng->Exec().SetWebFonts(false);
    eng->Exec().SetRenderer(renderer);
    auto made = eng->Create(base::Background(), "Board");
    if (!made) Die(made.error().Text());
    d = *made;
    auto board = json::Parse(Board());
    if (!board) Die(board.error().Text());
    auto changed = d->Mutate([&](schema::Document& work) {
      schema::SetChildren(work.Root, json::Value::Array({*board}));
      return base::Ok();
    });
    if (!changed) Die(changed.error().Text());
    if (auto saved = d->Save(); !saved) Die(saved.error().Text());
    auto s = api::NewServer(eng, base::Logger::Discard(), {.config = cfg});
    if (!s) Die(s.error().Text());
    server = std::move(*s);
    auto bound = server->Bind("127.0.0.1:0");
    if (!bound) Die(bound.error().Text());
    cfg->Listen = *bound;
    serving = std::thread([this] { (void)server->Serve(); });
  }
  ~Setup() {
    server->Stop();
    serving.join();
    eng->Close();
    renderer->Close();
  }
  std::string cacheFile() const {
    return fsx::Join({home.Path(), "cache", "thumbnails", d->ID() + ".png"});
  }
};

Setup& TheSetup() { return UntilEnd<Setup>(); }

void BM_ScriptExportPNGBoard(benchmark::State& state) {
  Setup& s = TheSetup();
  execute::Request req;
  req.input = R"(Export(["board"], "png", "out/board.png", {scale: 1}))";
  // One context for every run, without a deadline of its own: the run has its time limit.
  const base::Context ctx = doc::WithActor(base::Background(), "bench");
  auto run = [&] {
    execute::RunResult r = s.eng->Exec().Run(ctx, *s.d, req);
    if (!r.success) Die(r.error);
  };
  run();  // warm: the browser is up and the texts are measured
  for (auto _ : state) run();
}
BENCHMARK(BM_ScriptExportPNGBoard)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ThumbnailUncachedBoard(benchmark::State& state) {
  Setup& s = TheSetup();
  const std::string id = s.d->ID();
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(s.cacheFile().c_str());
    state.ResumeTiming();
    auto png = s.eng->Projects().Thumbnail(Bounded(), id);
    if (!png) Die(png.error().Text());
    bytes = png->size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ThumbnailUncachedBoard)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ThumbnailRouteCached(benchmark::State& state) {
  Setup& s = TheSetup();
  const std::string path = "/api/documents/" + s.d->ID() + "/thumbnail";
  httplib::Client c("127.0.0.1", s.server->Port());
  c.set_tcp_nodelay(true);
  c.set_keep_alive(true);
  auto first = c.Get(path);  // renders and caches
  if (!first || first->status != 200) Die("thumbnail route failed");
  for (auto _ : state) {
    auto r = c.Get(path);
    if (!r || r->status != 200) Die("thumbnail route failed");
    benchmark::DoNotOptimize(r->body.size());
  }
}
BENCHMARK(BM_ThumbnailRouteCached)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

VANTLE_BENCHMARK_MAIN();
