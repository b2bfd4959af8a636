// Image generation end to end on a document of about 1,000 nodes, against a local fake image
// service that answers every prompt with a 200 KB PNG, with the default two job slots.
//
// BM_EightGenerations: one snippet asks for eight "ai" pictures; the figure is the time from
// the run's commit (when the jobs are launched) to the eighth "resolved" record: eight service
// calls, eight asset files and eight committed, autosaved changes. Target: median ≤ 150 ms.
// BM_RunWithOneGenerate / BM_RunWithoutGenerate: the same small edit with and without one
// Generate call (its job finishes outside the timing). Target: within 1 ms of each other.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <stb_image_write.h>

#include "base/base64.h"
#include "bench_project.h"
#include "doc/actor.h"
#include "doc/pending.h"
#include "execute/engine.h"
#include "generate/orchestrator.h"
#include "providers/test_server.h"
#include "schema/document.h"
#include "schema/node.h"

namespace vantle::bench {
namespace {

constexpr size_t kNodes = 1000;

// A PNG of noise, which does not compress: about 200 KB.
std::string noisePNG() {
  const int w = 256, h = 200;
  std::vector<unsigned char> pix(static_cast<size_t>(w) * h * 4);
  std::mt19937 rng(7);
  for (auto& p : pix) p = static_cast<unsigned char>(rng());
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, pix.data(), w * 4);
  return out;
}

struct Fixture : BenchProject {
  providers::testing::FakeService svc;
  std::shared_ptr<generate::Orchestrator> gen;
  std::unique_ptr<execute::Engine> engine;
  std::vector<std::string> targets;
  size_t pngBytes = 0;

  Fixture() : BenchProject(kNodes) {
    const std::string png = noisePNG();
    pngBytes = png.size();
    const std::string answer =
        R"({"candidates":[{"content":{"parts":[{"inlineData":{"mimeType":"image/png","data":")" +
        base::EncodeBase64(png) + R"("}}]}}]})";
    // Not labelled JSON: cpp-httplib would compress a JSON answer with brotli at its highest
    // quality for every call, which would measure the fake rather than the daemon.
    svc.Reply("/v1beta/models/gemini-2.5-flash-image:generateContent", 200, answer,
              "application/octet-stream");
    providers::Clients c = providers::testing::LocalClients(svc);
    c.GeminiKey = "bench";
    gen = generate::New(cfg, c, base::Logger::Discard());
    engine = std::make_unique<execute::Engine>(execute::EngineOptions{.gen = gen});
    auto tree = *d->Tree();
    (void)tree.Visit([&](json::Value node, json::Value, int, int) {
      if (targets.size() < 8 && schema::NodeType(node) == "rectangle") targets.push_back(schema::NodeID(node));
      return base::Ok();
    });
  }

  bool run(const std::string& code) {
    execute::Request req;
    req.input = code;
    execute::RunResult r = engine->Run(doc::WithActor(base::Background(), "agent-bench"), *d, req);
    return r.success;
  }
  // Waits until no job runs and nothing is pending; false when a record failed.
  bool settle() {
    while (gen->Running() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    for (const doc::Pending& p : doc::PendingsOf(*d)->Pendings()) {
      if (p.Status != "resolved") return false;
    }
    return true;
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_EightGenerations(benchmark::State& state) {
  Fixture& f = Data();
  if (f.targets.size() < 8) {
    state.SkipWithError("too few rectangles");
    return;
  }
  std::string code;
  for (size_t i = 0; i < 8; ++i) code += fmt::format("Generate('ai', '{}', 'picture {}');\n", f.targets[i], i);
  for (auto _ : state) {
    if (!f.run(code)) {
      state.SkipWithError("run failed");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    // The jobs were launched as the run returned; the eighth resolve ends the figure.
    if (!f.settle()) {
      state.SkipWithError("a generation did not resolve");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["png_kb"] = static_cast<double>(f.pngBytes) / 1024;
}
BENCHMARK(BM_EightGenerations)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void runEdit(benchmark::State& state, bool withGenerate) {
  Fixture& f = Data();
  // A new opacity every time, so that every run commits a change.
  const std::string edit = fmt::format("Update('{}', {{opacity: Math.random()}});\n", f.targets[0]);
  const std::string code =
      withGenerate ? edit + fmt::format("Generate('ai', '{}', 'a picture');\n", f.targets[1]) : edit;
  for (auto _ : state) {
    if (!f.run(code)) {
      state.SkipWithError("run failed");
      break;
    }
    // Both variants rest alike between runs, outside the figure: the generation's job ends in
    // the rest, and so does the work its commit leaves behind (old trees are freed on another
    // thread). Without the rest, a run with Generate began as the job's own commit ended,
    // its work still going, and the other variant began from a busy loop: the two differed by
    // what came before them (about 2 ms), not by the Generate.
    state.PauseTiming();
    const bool ok = f.settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("a generation did not resolve");
      break;
    }
  }
}
void BM_RunWithOneGenerate(benchmark::State& state) { runEdit(state, true); }
void BM_RunWithoutGenerate(benchmark::State& state) { runEdit(state, false); }
BENCHMARK(BM_RunWithoutGenerate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RunWithOneGenerate)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
