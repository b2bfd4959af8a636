// One agent snippet of ten editing calls (five Insert, five Update) on an open document of about
// 1,000 nodes, end to end through Engine::Run: a fresh interpreter, the calls, the checks after
// the run, settling, the commit as one undo step and the autosave into a temporary home. The
// change is undone between iterations, outside the timing, so every iteration sees the same tree.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "base/context.h"
#include "bench_project.h"
#include "config/config.h"
#include "design_document.h"
#include "doc/actor.h"
#include "doc/manager.h"
#include "execute/capture/export_types.h"
#include "execute/engine.h"
#include "execute/lint/design_lint.h"
#include "execute/lint/lint_links.h"
#include "execute/lint/overlap.h"
#include "execute/proto/link_guard.h"
#include "execute/proto/prototype_data.h"
#include "execute/run_views.h"
#include "execute/runtime.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "json/write.h"
#include "run_then_undo.h"
#include "layout/expand.h"
#include "layout/layout.h"
#include "schema/document.h"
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
    if (!RunThenUndo(state, *f.engine, *f.d, ctx, f.snippet)) break;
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
    req.input = "const n = 1 + 1;";
    execute::RunResult r = f.engine->Run(ctx, *f.d, req);
    if (!r.success) {
      state.SkipWithError(r.error.c_str());
      break;
    }
  }
}

// One rendered screen of about 1,000 layers: every layer of a generated document moved into a
// single clipping frame on its first page, beside a second screen that its buttons link to.
// Every tenth layer has a click link, a few frames scroll, and the screen has an after-delay
// transition, so the walk cuts boxes, filters links and names every layer.
struct ScreenFixture {
  execute::runtimeState st;
  json::Value screen;
  layout::Boxes boxes;
  size_t layers = 0;

  ScreenFixture() {
    json::Value root = MakeDesignDocument(kNodes);
    json::Value kids = json::Value::Array();
    const json::Value pages = root.Get("children");
    for (const json::Value& page : pages.Items()) {
      const json::Value frames = schema::NodeChildren(page);
      for (const json::Value& frame : frames.Items()) kids.Push(frame);
    }
    size_t n = 0;
    std::function<void(const json::Value&)> mark = [&](const json::Value& list) {
      for (const json::Value& k : list.Items()) {
        json::Value node = k;
        if (++n % 20 == 0) {
          node.Set("reactions", json::Value::Array({json::Value::Object(
                                    {{"trigger", "click"},
                                     {"action", "navigate"},
                                     {"destination", "bench-next"}})}));
        } else if (n % 10 == 0) {
          node.Set("reactions", json::Value::Array({json::Value::Object(
                                    {{"trigger", "click"}, {"action", "back"}})}));
        }
        if (n % 97 == 0 && schema::NodeType(node) == "frame") node.Set("overflow", "scroll-y");
        mark(schema::NodeChildren(node));
      }
    };
    mark(kids);
    layers = n;
    screen = json::Value::Object(
        {{"id", "bench-screen"}, {"type", "frame"}, {"name", "Screen"}, {"layout", "none"},
         {"width", 1440}, {"height", 3000}, {"clip", true}, {"flowStart", "Bench"},
         {"reactions", json::Value::Array({json::Value::Object({{"trigger", "after-delay"},
                                                                {"action", "navigate"},
                                                                {"destination", "bench-next"}})})},
         {"children", kids}});
    json::Value next = json::Value::Object(
        {{"id", "bench-next"}, {"type", "frame"}, {"x", 2000}, {"width", 400}, {"height", 800}});
    json::Value page = pages.At(0);
    schema::SetChildren(page, json::Value::Array({screen, next}));
    root.Set("children", json::Value::Array({page}));
    st.tree = schema::Document(root);
    boxes = layout::ComputeWith(st.tree);
    const json::Value expanded = layout::Expand(st.tree);
    for (const json::Value& layer : expanded.Items()) {
      if (schema::NodeID(layer) == "bench-screen") screen = layer;
    }
  }
};

ScreenFixture& Screen() {
  static ScreenFixture f;
  return f;
}

void BM_PrototypeData(benchmark::State& state) {
  ScreenFixture& f = Screen();
  size_t hotspots = 0;
  for (auto _ : state) {
    execute::Rendered ans;
    execute::prototype(f.st, ans, f.screen, f.boxes);
    hotspots = ans.hotspots.size();
    benchmark::DoNotOptimize(ans);
  }
  state.counters["layers"] = static_cast<double>(f.layers);
  state.counters["hotspots"] = static_cast<double>(hotspots);
}

// The group refit after a run on a document of about 10,000 nodes, where the run moved one
// shape inside three nested groups: finding the groups, one layout of the whole tree and the
// three refits. Each iteration puts the shape back at a negative place first, so that every
// refit moves something. BM_Layout10k is the layout alone, for comparison.
struct RefitFixture {
  execute::runtimeState st;
  json::Value shape, sibling;

  RefitFixture() {
    json::Value root = MakeDesignDocument(10000);
    shape = json::Value::Object({{"id", "bench-shape"}, {"type", "rectangle"}, {"width", 20}, {"height", 20}});
    sibling = json::Value::Object({{"id", "bench-sibling"}, {"type", "ellipse"}, {"width", 8}, {"height", 8}});
    auto group = [](std::string id, double at, json::Value kids) {
      return json::Value::Object({{"id", std::move(id)}, {"type", "group"}, {"x", at}, {"y", at},
                                  {"children", std::move(kids)}});
    };
    json::Value outer = group(
        "bench-outer", 4000,
        json::Value::Array({group("bench-middle", 10,
                                  json::Value::Array({group("bench-inner", 10,
                                                            json::Value::Array({shape, sibling}))}))}));
    json::Value page = root.Get("children").At(0);
    json::Value layers = schema::NodeChildren(page);
    layers.Push(outer);
    schema::SetChildren(page, layers);
    st.tree = schema::Document(root);
    st.out.touched = {"bench-shape"};
  }
};

RefitFixture& Refit() {
  static RefitFixture f;
  return f;
}

void BM_GroupRefit(benchmark::State& state) {
  RefitFixture& f = Refit();
  for (auto _ : state) {
    f.shape.Set("x", -5.0);
    f.sibling.Set("x", 0.0);
    execute::normalizeGroups(f.st);
  }
  if (f.shape.Get("x").AsNumber() != 0) state.SkipWithError("the shape was not refitted");
  state.counters["nodes"] = static_cast<double>(CountNodes(f.st.tree.Root));
}

void BM_Layout10k(benchmark::State& state) {
  RefitFixture& f = Refit();
  for (auto _ : state) benchmark::DoNotOptimize(f.st.layout());
}

// The design lint after a run on a document of about 10,000 nodes that touched one top-level
// frame without corner radius: the choice of screens, the layout and expansion of that screen
// and its checks. The touched layers come from the run's walk of the tree, outside the timing.
struct LintFixture {
  execute::runtimeState st;
  execute::canvasLayers layers;

  LintFixture() {
    st.tree = schema::Document(MakeDesignDocument(10000));
    const json::Value frames = schema::NodeChildren(st.tree.Pages().front());
    for (const json::Value& frame : frames.Items()) {
      const json::Value* radius = frame.Find("cornerRadius");
      if (schema::NodeType(frame) == "frame" && radius != nullptr && radius->AsNumber() == 0) {
        st.out.touched = {schema::NodeID(frame)};
        break;
      }
    }
    layers = execute::touchedLayers(st.tree, st.out.touched);
  }
};

void BM_LintOneScreen(benchmark::State& state) {
  static LintFixture f;
  if (f.st.out.touched.empty()) {
    state.SkipWithError("no frame without corner radius");
    return;
  }
  size_t lines = 0;
  for (auto _ : state) {
    f.st.out.warnings.clear();
    execute::lintScreens(f.st, f.layers);
    lines = f.st.out.warnings.size();
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["alone"] = f.layers.alone.front() ? 1 : 0;
}

// A touched phone screen of 500 texts in cards nested four deep, every text too small and too
// faint, so each check walks the whole screen and contrast words a line for every text.
struct NestedScreenFixture {
  execute::runtimeState st;
  execute::canvasLayers layers;
  NestedScreenFixture() {
    std::string cards;
    int n = 0;
    for (int c = 0; c < 125; ++c) {
      std::string inner;
      for (int t = 0; t < 4; ++t) {
        if (t) inner += ",";
        inner += fmt::format(
            R"({{"id":"t{0}","type":"text","name":"T{0}","content":"Label {0}","fontSize":9,"fill":"#999999"}})",
            n++);
      }
      for (int d = 3; d >= 0; --d) {
        inner = fmt::format(
            R"({{"id":"c{}-{}","type":"frame","layout":"vertical","padding":4,"fill":"{}","children":[{}]}})",
            c, d, d % 2 ? "#FFFFFF80" : "#F0F0F0", inner);
      }
      if (c) cards += ",";
      cards += inner;
    }
    const std::string doc = fmt::format(
        R"({{"children":[{{"id":"p","type":"page","children":[{{"id":"S","type":"frame","name":"S","layout":"vertical","width":390,"children":[{}]}}]}}]}})",
        cards);
    st.tree = schema::Document(*json::Parse(doc));
    st.out.touched = {"S"};
    layers = execute::touchedLayers(st.tree, st.out.touched);
  }
};

void BM_LintNestedScreen(benchmark::State& state) {
  static NestedScreenFixture f;
  size_t lines = 0;
  for (auto _ : state) {
    f.st.out.warnings.clear();
    execute::lintScreens(f.st, f.layers);
    lines = f.st.out.warnings.size();
  }
  state.counters["lines"] = static_cast<double>(lines);
}

// 200 touched screens of one page in one after-delay chain, each moving on to the next, that
// ends in a loop of the last two: every screen's chain is followed to the loop.
struct LoopFixture {
  schema::Document tree;
  std::vector<json::Value> screens;
  json::Value expanded;
  execute::screenTable table;
  LoopFixture() {
    constexpr int n = 200;
    std::string kids;
    for (int i = 0; i < n; ++i) {
      const int next = i + 1 < n ? i + 1 : n - 2;
      if (i) kids += ",";
      kids += fmt::format(
          R"({{"id":"s{0:03}","type":"frame","name":"Screen {0}","x":{1},"y":0,"width":390,"height":800,"reactions":[{{"trigger":"after-delay","action":"navigate","destination":"s{2:03}"}}]}})",
          i, i * 500, next);
    }
    tree = schema::Document(*json::Parse(
        fmt::format(R"({{"children":[{{"id":"p","type":"page","children":[{}]}}]}})", kids)));
    const json::Value frames = schema::NodeChildren(tree.Pages().front());
    for (const json::Value& frame : frames.Items()) screens.push_back(frame);
    expanded = layout::Expand(tree);
    table = execute::screens(tree);
  }
};

void BM_AfterDelayLoops(benchmark::State& state) {
  static LoopFixture f;
  execute::expandedLayers tops(f.expanded);
  size_t found = 0;
  for (auto _ : state) {
    found = execute::afterDelayLoops(f.screens, tops, f.table).size();
  }
  if (found != 1) state.SkipWithError("expected one loop");
  state.counters["screens"] = static_cast<double>(f.screens.size());
}

// The run executes on the engine's interpreter thread: wall time is what the caller waits.
BENCHMARK(BM_EditSnippet)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_NoChangeSnippet)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
// Target: median at most 1 ms.
BENCHMARK(BM_PrototypeData)->Unit(benchmark::kMillisecond)->Repetitions(5);
// Target: median at most 8 ms.
BENCHMARK(BM_GroupRefit)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_Layout10k)->Unit(benchmark::kMillisecond)->Repetitions(5);
// Target: median at most 5 ms.
BENCHMARK(BM_LintOneScreen)->Unit(benchmark::kMillisecond)->Repetitions(5);
// Target: median at most 5 ms.
BENCHMARK(BM_LintNestedScreen)->Unit(benchmark::kMillisecond)->Repetitions(5);
// Target: median at most 2 ms.
BENCHMARK(BM_AfterDelayLoops)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
