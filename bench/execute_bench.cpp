// One agent snippet of ten editing calls (five Insert, five Update) on an open document of about
// 1,000 nodes, end to end through Engine::Run: a fresh interpreter, the calls, the checks after
// the run, settling, the commit as one undo step and the autosave into a temporary home. The
// change is undone between iterations, outside the timing, so every iteration sees the same tree.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "base/context.h"
#include "config/config.h"
#include "bench_project.h"
#include "design_document.h"
#include "doc/actor.h"
#include "doc/manager.h"
#include "execute/engine.h"
#include "fsx/testdir.h"
#include "json/write.h"
#include "schema/node.h"

namespace vantle::bench {
namespace {

constexpr size_t kNodes = 1000;

struct Fixture : BenchProject {
  std::unique_ptr<execute::Engine> engine;
  std::string snippet;

  Fixture() : BenchProject(kNodes) {
    engine = std::make_unique<execute::Engine>();
    // A top-level frame of the first page: the run's own page, the usual target of a snippet.
    auto tree = *d->Tree();
    std::string target;
    const json::Value frames = schema::NodeChildren(tree.Pages().front());
    for (const json::Value& frame : frames.Items()) {
      if (schema::NodeType(frame) == "frame") {
        target = schema::NodeID(frame);
        break;
      }
    }
    snippet = fmt::format(R"(
      const host = "{}";
      const card = Insert(host, {{type: "frame", name: "Bench card", width: 200, height: 80}});
      const title = Insert(card, {{type: "text", name: "Bench title", content: "Hello"}});
      const body = Insert(card, {{type: "text", name: "Bench body", content: "World"}});
      const box = Insert(host, {{type: "rectangle", name: "Bench box", width: 10, height: 10}});
      const dot = Insert(host, {{type: "ellipse", name: "Bench dot", width: 8, height: 8}});
      Update(card, {{x: 10, y: 20}});
      Update(title, {{content: "Hi"}});
      Update(body, {{content: "there"}});
      Update(box, {{width: 20, fill: "#ff0000"}});
      Update(dot, {{opacity: 0.5}});
    )",
                          target);
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_EditSnippet(benchmark::State& state) {
  Fixture& f = Data();
  const base::Context ctx = doc::WithActor(base::Background(), "agent-bench");
  for (auto _ : state) {
    execute::Request req;
    req.Input = f.snippet;
    execute::Result r = f.engine->Run(ctx, *f.d, req);
    state.PauseTiming();
    if (!r.Success) {
      state.SkipWithError(r.Error.c_str());
      state.ResumeTiming();
      break;
    }
    if (auto undone = f.d->Undo(); !undone) {
      state.SkipWithError(undone.error().Text().c_str());
      state.ResumeTiming();
      break;
    }
    state.ResumeTiming();
  }
  state.counters["nodes"] = static_cast<double>(CountNodes(f.d->Tree()->Root));
}
// The same run with a snippet that changes nothing (no commit, no file written): the part of the
// time that is the interpreter and the checks rather than the commit and the autosave.
void BM_NoChangeSnippet(benchmark::State& state) {
  Fixture& f = Data();
  const base::Context ctx = doc::WithActor(base::Background(), "agent-bench");
  for (auto _ : state) {
    execute::Request req;
    req.Input = "const n = 1 + 1;";
    execute::Result r = f.engine->Run(ctx, *f.d, req);
    if (!r.Success) {
      state.SkipWithError(r.Error.c_str());
      break;
    }
  }
}

// The run executes on the engine's interpreter thread: wall time is what the caller waits.
BENCHMARK(BM_EditSnippet)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_NoChangeSnippet)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
