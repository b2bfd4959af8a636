// Kiwi message decoding: a generated 64 MiB message of 200,000 node changes, each with a guid,
// parent, name, size, transform, fills (solid, gradient, image), a stroke, and text on some.
// Target: median at least 150 MB/s. The peak memory of one decode is reported as a multiple of
// the message size ("peak_x").
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "figma/figma_testing.h"
#include "figma/kiwi.h"

namespace vantle::bench {
namespace {

using figma::testing::Blob;
using figma::testing::KiwiSchema;
using figma::testing::KiwiWriter;
using figma::testing::Tree;

constexpr int kNodes = 200000;
constexpr size_t kTargetBytes = 64 << 20;

Tree color(double r, double g, double b) { return Tree::Map({{"r", r}, {"g", g}, {"b", b}, {"a", 1}}); }

Tree transform(int i) {
  return Tree::Map({{"m00", 0.866}, {"m01", -0.5}, {"m02", 10.0 + i % 1000}, {"m10", 0.5}, {"m11", 0.866},
                    {"m12", 20.5 + i % 777}});
}

Tree node(int i, size_t textLength) {
  Tree::ListT fills = {Tree::Map({{"type", "SOLID"}, {"color", color(0.1, 0.2, (i % 255) / 255.0)}, {"opacity", 0.9},
                                  {"visible", true}, {"blendMode", "NORMAL"}})};
  if (i % 2 == 0) {
    fills.push_back(Tree::Map({{"type", "GRADIENT_LINEAR"},
                               {"stops", Tree::List({Tree::Map({{"color", color(1, 0, 0)}, {"position", 0}}),
                                                     Tree::Map({{"color", color(0, 0, 1)}, {"position", 0.5}}),
                                                     Tree::Map({{"color", color(0, 1, 0)}, {"position", 1}})})},
                               {"transform", transform(i)}}));
  }
  if (i % 5 == 0) {
    fills.push_back(Tree::Map({{"type", "IMAGE"},
                               {"image", Tree::Map({{"hash", Blob{std::string(20, static_cast<char>(i))}},
                                                    {"name", "photo.png"}})}}));
  }
  Tree::MapT n = {
      {"guid", Tree::Map({{"sessionID", 1 + i % 7}, {"localID", i}})},
      {"parentIndex", Tree::Map({{"guid", Tree::Map({{"sessionID", 1}, {"localID", i / 10}})},
                                 {"position", std::string(1 + i % 4, static_cast<char>('a' + i % 26))}})},
      {"type", i % 3 == 0 ? "FRAME" : (i % 3 == 1 ? "RECTANGLE" : "TEXT")},
      {"name", "Layer " + std::to_string(i)},
      {"visible", true},
      {"opacity", 1 - (i % 10) / 20.0},
      {"size", Tree::Map({{"x", 100.5 + i % 300}, {"y", 40.25 + i % 200}})},
      {"transform", transform(i)},
      {"fillPaints", Tree::List(std::move(fills))},
      {"strokePaints", Tree::List({Tree::Map({{"type", "SOLID"}, {"color", color(0, 0, 0)}})})},
      {"strokeWeight", 1 + i % 3},
      {"cornerRadius", i % 16},
  };
  if (textLength > 0) {
    std::string text;
    while (text.size() < textLength) text += "Lorem ipsum dolor sit amet ";
    text.resize(textLength);
    n.push_back({"textData", Tree::Map({{"characters", text}, {"lines", Tree::List({1, 2, 3})}})});
  }
  return Tree::Map(std::move(n));
}

// The message: node changes written one by one (a Tree of all of them would not fit), text
// sized so that the whole comes to 64 MiB.
std::string makeMessage(const KiwiSchema& ks) {
  KiwiWriter w;
  w.Varuint(1).Varuint(1);        // type NODE_CHANGES
  w.Varuint(3).Varuint(kNodes);   // nodeChanges
  for (int i = 0; i < kNodes; i++) {
    std::string bare = ks.EncodeMessage("NodeChange", node(i, 0));
    size_t want = kTargetBytes / kNodes * (i + 1) - w.bytes().size();
    size_t text = want > bare.size() + 24 ? want - bare.size() - 24 : 0;
    w.Raw(text > 0 ? ks.EncodeMessage("NodeChange", node(i, text)) : bare);
  }
  w.Varuint(0);
  return w.take();
}

size_t statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::stoul(line.substr(std::string_view(key).size()));
  }
  return 0;
}

void BM_DecodeMessage(benchmark::State& state) {
  static const KiwiSchema ks = figma::testing::FigmaLikeSchema();
  static const std::string schemaBytes = ks.Encode();
  static const std::string message = makeMessage(ks);
  auto s = figma::parseSchema(schemaBytes);
  if (!s) {
    state.SkipWithError(s.error().Text().c_str());
    return;
  }

  // Peak memory of the first decode: reset the high-water mark, decode, compare. Later decodes
  // reuse memory the allocator kept, so only the first one tells.
  static double peak = 0;
  if (peak == 0) {
    std::ofstream("/proc/self/clear_refs") << "5";
    size_t before = statusKiB("VmRSS:");
    figma::Arena arena;
    auto v = s->decode("Message", message, &arena);
    size_t high = statusKiB("VmHWM:");
    if (!v) {
      state.SkipWithError(v.error().Text().c_str());
      return;
    }
    peak = static_cast<double>(high - before) * 1024 / static_cast<double>(message.size());
  }

  // The decoded values are freed outside the timed part; their freeing is reported apart.
  double freeing = 0;
  for (auto _ : state) {
    // As a parsed file holds them: lists and maps in an arena.
    auto arena = std::make_unique<figma::Arena>();
    auto v = s->decode("Message", message, arena.get());
    if (!v) {
      state.SkipWithError(v.error().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(v);
    state.PauseTiming();
    auto start = std::chrono::steady_clock::now();
    *v = figma::Value();
    arena.reset();
    freeing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["free_ms"] = freeing / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(message.size()));
  state.counters["message_MiB"] = static_cast<double>(message.size()) / (1 << 20);
  state.counters["nodes"] = kNodes;
  state.counters["peak_x"] = peak;
}

BENCHMARK(BM_DecodeMessage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
