// Comment threads under load: a reply to a sidecar of 1,000 threads of 5 comments each (the
// whole file rewritten atomically, flush included), and the placement of 200 pins after the
// frame holding two of them moved in a document of 1,000 nodes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/clock.h"
#include "comments/comments.h"
#include "comments/records.h"
#include "config/config.h"
#include "engine/engine.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "json/write.h"
#include "schema/node.h"

namespace {

using namespace vantle;

comments::Author user() { return {.Kind = "user", .Name = "You"}; }

void BM_ReplyOn1000Threads(benchmark::State& state) {
  fsx::TestDir dir;
  const std::string docPath = dir / "big.vnt";
  std::vector<comments::Thread> threads;
  for (int i = 0; i < 1000; ++i) {
    // Both kinds of id are padded hexadecimal, so they have a fixed length and do not repeat:
    // thread 10 is c_00000000000a and its comment 3 is m_00000a000003.
    comments::Thread t{.ID = fmt::format("c_{:012x}", i),
                       .Anchor = {.Page = "p1", .Node = fmt::format("n{}", i), .X = 4, .Y = 8,
                                  .At = comments::Point{100.5, 200}}};
    for (int j = 0; j < 5; ++j) {
      t.Comments.push_back({.ID = fmt::format("m_{:06x}{:06x}", i, j),
                            .Author = user(),
                            .Body = "Could this button use the brand colour and a larger label?",
                            .CreatedAt = base::RealClock().Now()});
    }
    threads.push_back(std::move(t));
  }
  // The sidecar is written straight to disk under the document's path plus a suffix, before the
  // store for that path exists. The document big.vnt itself is never created here.
  fsx::TestDir::Write(docPath + ".comments.json",
                      *json::Write(comments::fileJSON(threads), {.indent = true}) + "\n");
  comments::Store store(docPath);
  // An error set before the loop keeps its body from running, so an unreadable sidecar gives an
  // error instead of a time.
  if (!store.Threads()) state.SkipWithError("cannot read the sidecar");
  size_t i = 0;
  for (auto _ : state) {
    // Replies go round the threads in turn, with iteration 1000 back at the first, so no single
    // thread takes them all. The local list only supplies the ids.
    auto t = store.Reply(threads[i++ % threads.size()].ID, user(), "Done, have a look.");
    if (!t) {
      state.SkipWithError(t.error().Text().c_str());
      break;
    }
  }
  // Read after the loop, so the size includes the replies just added.
  state.counters["bytes"] = static_cast<double>(fsx::TestDir::Read(store.Path()).size());
}
BENCHMARK(BM_ReplyOn1000Threads)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PlaceAfterOneFrameMoved(benchmark::State& state) {
  fsx::TestDir home;
  auto cfg = config::LoadFrom(home.Path(), [](std::string_view) { return std::string(); });
  if (!cfg) return state.SkipWithError(cfg.error().Text().c_str());
  cfg->Renderer = "none";
  auto e = engine::Engine::New(*cfg, base::Logger::Discard());
  // A clock that never moves: the pin follower's timer never fires, so only the placement
  // measured here places the pins.
  base::FakeClock still;
  e->Comments().SetCommentClock(still);
  auto d = e->Open(base::Background(), home / "pins.vnt");
  if (!d) return state.SkipWithError(d.error().Text().c_str());

  // 100 frames of 9 children: 1,000 nodes with the page.
  json::Value frames = json::Value::Array();
  for (int f = 0; f < 100; ++f) {
    json::Value kids = json::Value::Array();
    for (int c = 0; c < 9; ++c) {
      // Doubled braces print as single ones. Frame 3, child 2 becomes id f3c2 with content "Label
      // 2" at y 48.
      kids.Push(*json::Parse(fmt::format(
          R"({{"id": "f{}c{}", "type": "text", "content": "Label {}", "x": 10, "y": {},
              "fill": "#111111", "fontSize": 14}})",
          f, c, c, c * 24)));
    }
    // Frames stand 400 apart and are 320 wide, which leaves 80 between neighbours: frame 2 spans
    // 800 to 1120 and frame 3 starts at 1200.
    json::Value frame = *json::Parse(fmt::format(
        R"({{"id": "f{}", "type": "frame", "layout": "vertical", "gap": 8, "padding": 16,
            "x": {}, "y": 0, "width": 320}})",
        f, f * 400));
    schema::SetChildren(frame, kids);
    frames.Push(frame);
  }
  json::Value page = *json::Parse(R"({"id": "p1", "type": "page", "name": "Home"})");
  schema::SetChildren(page, frames);
  // Replaces the root's whole list of children, so the generated page is the only one left.
  auto set = (*d)->Mutate([&](schema::Document& work) {
    schema::SetChildren(work.Root, json::Value::Array({page}));
    return base::Ok();
  });
  if (!set) return state.SkipWithError(set.error().Text().c_str());

  auto store = e->Comments().Store(**d);
  for (int p = 0; p < 200; ++p) {
    // Two pins go to each frame, on its first two children: p=0 and p=1 land on f0c0 and f0c1,
    // p=199 on f99c1. Only the first two therefore sit in f0, the frame moved below.
    auto t = e->Comments().StartComment(
        base::Background(), **d, {.Node = fmt::format("f{}c{}", p / 2, p % 2), .X = 3, .Y = 3},
        "Pinned note");
    if (!t) return state.SkipWithError(t.error().Text().c_str());
  }
  double x = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new x each time (7, 14, 21) makes every iteration a real move. Repeating a value would
    // leave the pins where they are, which the check below reports as an error.
    x += 7;
    auto moved = (*d)->Mutate([&](schema::Document& work) {
      work.Find("f0").node.Set("x", x);
      return base::Ok();
    });
    state.ResumeTiming();
    if (!moved) {
      state.SkipWithError(moved.error().Text().c_str());
      break;
    }
    auto placed = e->Comments().placeComments(**d, *store, std::vector<std::string>{"f0"});
    if (!placed || !*placed) {
      state.SkipWithError(placed ? "the pins did not move" : placed.error().Text().c_str());
      break;
    }
  }
  // Closed while the clock still exists: it is declared after the engine and so destroyed before
  // it.
  e->Close();
}
BENCHMARK(BM_PlaceAfterOneFrameMoved)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
