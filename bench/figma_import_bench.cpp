// Figma import into a document: a generated file of 5,000 layers in 50 frames with 20 images,
// imported into an empty document with its commit. The whole import is measured, and its
// three stages apart: conversion, image storage and the edit run.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/context.h"
#include "base/log.h"
#include "config/config.h"
#include "engine/engine.h"
#include "figma/convert.h"
#include "figma/figma_testing.h"
#include "fsx/testdir.h"

namespace {

using namespace vantle;
using figma::testing::Tree;

constexpr int kFrames = 50;
// Child indices run from 0 to 98, which is what the three-column layout and the label numbering in
// generated() count on. Changing either constant changes the 5,000 total that the conversion
// benchmark reports as its layers counter.
constexpr int kPerFrame = 99;  // 50 frames + 50 × 99 children = 5,000 layers
constexpr int kImages = 20;
constexpr size_t kImageBytes = 64 << 10;

Tree guid(int i) { return Tree::Map({{"sessionID", 1}, {"localID", i}}); }
// The parent link carries the sibling order as a string. Callers zero-pad numbers to four digits
// so that text order equals numeric order: "0002" sorts before "0010", while "2" would sort after
// "10".
Tree under(int parent, std::string position) {
  return Tree::Map({{"guid", guid(parent)}, {"position", std::move(position)}});
}
// A 2×3 affine matrix whose linear part is the identity, so a layer is only moved by x and y,
// never scaled or rotated.
Tree translate(double x, double y) {
  return Tree::Map({{"m00", 1}, {"m01", 0}, {"m02", x}, {"m10", 0}, {"m11", 1}, {"m12", y}});
}
Tree size(double w, double h) { return Tree::Map({{"x", w}, {"y", h}}); }
// One visible paint, with v expected in 0 to 1: red rises with v as blue falls, so v = 1 gives (1,
// 0.5, 0) and v = 0 gives (0, 0.5, 1).
Tree solid(double v) {
  return Tree::List({Tree::Map({{"type", "SOLID"}, {"visible", true},
                                {"color", Tree::Map({{"r", v}, {"g", 0.5}, {"b", 1 - v}, {"a", 1}})}})});
}

// Layers in nodes and all their descendants.
int countLayers(const std::vector<json::Value>& nodes) {
  int n = 0;
  for (const json::Value& node : nodes) {
    n++;
    // A node without children, or whose children value is not an array, counts as one leaf.
    const json::Value* kids = node.Find("children");
    if (kids != nullptr && kids->IsArray()) n += countLayers(kids->Items());
  }
  return n;
}

// Forty hex digits, the length of a SHA-1, distinct for each i. The product is computed as an int,
// which holds it up to i = 111, well above the 20 images used here.
std::string hashOf(int i) { return fmt::format("{:040x}", 0x1234567 * (i + 1)); }
// Turns each pair of hex digits into one byte, so 40 digits become 20 bytes. The image fill
// carries this raw form while AddImage gets the hex form; both must come from the same hashOf(i)
// for a fill to match its image.
std::string rawHash(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A PNG header (all the content check reads) padded to a realistic size.
std::string image(int i) {
  // The explicit length keeps the embedded zero bytes, at which a plain C string would end. The 16
  // bytes are the 8-byte signature, the chunk length 13 and the chunk type.
  std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Width and height go out most significant byte first, as PNG requires: image 0 is 200 × 100,
  // and 200 becomes 00 00 00 C8.
  for (uint32_t v : {uint32_t(200 + i), uint32_t(100 + i)}) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
  }
  // Bit depth 8 and colour type 6 (RGBA), three zero method bytes, then four zero bytes in the
  // checksum's place. That brings the header to 33 bytes.
  out += std::string("\x08\x06\0\0\0" "\0\0\0\0", 9);
  // The filler byte is i, so the images differ in their padding as well as in their dimensions.
  out.resize(kImageBytes, static_cast<char>(i));
  return out;
}

// The generated file: frames in a grid, each holding rectangles, ellipses and text; the first
// rectangle of the first 20 frames has an image fill.
std::unique_ptr<figma::testing::FileBuilder> generated() {
  auto f = std::make_unique<figma::testing::FileBuilder>();
  f->Add(Tree::Map({{"guid", guid(0)}, {"type", "DOCUMENT"}}));
  f->Add(Tree::Map({{"guid", guid(1)}, {"parentIndex", under(0, "a")}, {"type", "CANVAS"}, {"name", "Page 1"}}));
  // Ids 0 and 1 belong to the document and the page. Each frame then takes an id before its 99
  // children, so frame fr has id 2 + 100 × fr.
  int next = 2;
  for (int fr = 0; fr < kFrames; fr++) {
    const int frame = next++;
    // Ten frames to a row, 500 apart across and 1400 down, which leaves gaps around the 400 × 1200
    // frames. Frame 23 lands at x = 1500, y = 2800.
    f->Add(Tree::Map({{"guid", guid(frame)}, {"parentIndex", under(1, fmt::format("{:04d}", fr))},
                      {"type", "FRAME"}, {"name", fmt::format("Screen {}", fr)},
                      {"size", size(400, 1200)}, {"transform", translate((fr % 10) * 500, (fr / 10) * 1400)},
                      {"fillPaints", solid(1)}}));
    for (int c = 0; c < kPerFrame; c++) {
      const std::string pos = fmt::format("{:04d}", c);
      // Three columns and 33 rows that stay inside the frame: the last child, c = 98, sits at
      // (250, 1162) and ends at (360, 1192).
      const Tree at = translate(10 + (c % 3) * 120, 10 + (c / 3) * 36);
      if (c == 0 && fr < kImages) {
        f->Add(Tree::Map({{"guid", guid(next++)}, {"parentIndex", under(frame, pos)}, {"type", "RECTANGLE"},
                          {"name", "Photo"}, {"size", size(110, 30)}, {"transform", at},
                          {"fillPaints", Tree::List({Tree::Map({{"type", "IMAGE"}, {"visible", true},
                                                                {"image", Tree::Map({{"hash", figma::testing::Blob{rawHash(hashOf(fr))}}})}})})}}));
      } else if (c % 3 == 0) {
        // Child 0 gets here only in frames 20 to 49, since the earlier frames use it for their
        // photo. Those earlier frames therefore hold 32 texts and the later ones 33.
        f->Add(Tree::Map({{"guid", guid(next++)}, {"parentIndex", under(frame, pos)}, {"type", "TEXT"},
                          {"name", "Label"}, {"size", size(110, 30)}, {"transform", at}, {"fillPaints", solid(0)},
                          {"textData", Tree::Map({{"characters", fmt::format("Label {} of screen {}", c, fr)}})}}));
      } else {
        // Dividing by 100.0 keeps the fraction, so the fill shifts from child to child; integer
        // division would give 0 for all of them.
        f->Add(Tree::Map({{"guid", guid(next++)}, {"parentIndex", under(frame, pos)},
                          {"type", c % 3 == 1 ? "RECTANGLE" : "ELLIPSE"}, {"name", "Shape"},
                          {"size", size(110, 30)}, {"transform", at}, {"fillPaints", solid(c / 100.0)},
                          {"cornerRadius", 4}}));
      }
    }
  }
  for (int i = 0; i < kImages; i++) f->AddImage(hashOf(i), image(i));
  return f;
}

// Members are destroyed in reverse order, so this reference to the engine is dropped before the
// home directory object goes. Keep home declared first.
struct Setup {
  fsx::TestDir home;
  std::shared_ptr<engine::Engine> e;
  std::unique_ptr<figma::testing::FileBuilder> file = generated();
  int made = 0;

  // When the configuration cannot be loaded, e stays null, so each benchmark tests it before
  // calling fresh(), which dereferences it.
  Setup() {
    auto cfg = config::LoadFrom(home.Path(), [](std::string_view) { return std::string(); });
    if (!cfg) return;
    cfg->Renderer = "none";
    e = engine::Engine::New(*cfg, base::Logger::Discard());
  }
  // Creates a new document under a numbered name ("Import 0", "Import 1" and so on), and returns
  // null when creation fails.
  std::shared_ptr<doc::Document> fresh() {
    auto d = e->Create(base::Background(), fmt::format("Import {}", made++));
    return d ? *d : nullptr;
  }
};

// Each iteration imports into its own new document, created while the clock is paused, so no run
// meets the layers of an earlier one.
void BM_FigmaImport(benchmark::State& state) {
  Setup s;
  if (!s.e) return state.SkipWithError("no engine");
  int layers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = s.fresh();
    if (!d) return state.SkipWithError("no document");
    state.ResumeTiming();
    auto r = s.e->Projects().ImportFigma(base::Background(), *d, "", s.file->file());
    if (!r) return state.SkipWithError(r.error().Text().c_str());
    layers = r->Layers;
  }
  state.counters["top_level"] = layers;
}
// Wall-clock time also covers waiting for work on other threads. The fixed count of three
// iterations limits how many full documents a repetition builds.
BENCHMARK(BM_FigmaImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

void BM_FigmaImportConvert(benchmark::State& state) {
  auto file = generated();
  int layers = 0, images = 0;
  for (auto _ : state) {
    auto r = figma::Convert(file->file());
    if (!r) return state.SkipWithError(r.error().Text().c_str());
    // Page 0 is enough because generated() adds a single CANVAS. The counters make a conversion
    // that drops layers or images visible beside its time.
    layers = countLayers(r->Pages[0].Nodes);
    images = static_cast<int>(r->Images.size());
  }
  state.counters["layers"] = layers;
  state.counters["images"] = images;
}
BENCHMARK(BM_FigmaImportConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// One iteration uploads all 20 images, 1.25 MiB in total. Every iteration of a run uses the same
// document, so creating it stays outside the figure.
void BM_FigmaImportStoreImages(benchmark::State& state) {
  Setup s;
  if (!s.e) return state.SkipWithError("no engine");
  auto d = s.fresh();
  if (!d) return state.SkipWithError("no document");
  for (auto _ : state) {
    for (const auto& [hash, bytes] : s.file->file().Images) {
      auto a = s.e->Projects().UploadAsset(*d, "figma-" + hash.substr(0, 8), bytes);
      if (!a) return state.SkipWithError(a.error().Text().c_str());
    }
  }
}
BENCHMARK(BM_FigmaImportStoreImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// Conversion and image addresses are prepared once before the loop, without uploading anything, so
// the figure holds only the edit run.
void BM_FigmaImportEditRun(benchmark::State& state) {
  Setup s;
  if (!s.e) return state.SkipWithError("no engine");
  auto converted = figma::Convert(s.file->file());
  if (!converted) return state.SkipWithError(converted.error().Text().c_str());
  std::map<std::string, std::string> addresses;
  for (const auto& [hash, bytes] : converted->Images) addresses[hash] = "./x-assets/figma-" + hash.substr(0, 8) + ".png";
  std::vector<json::Value> nodes = converted->Pages[0].Nodes;
  // Has to run before the operations are built, because they take their nodes from this vector.
  engine::resolveImages(nodes, addresses);
  std::vector<engine::EditOp> ops;
  // One insert for each top-level node; descendants travel inside their frame's node, so thousands
  // of layers need only as many operations as there are frames.
  for (const json::Value& n : nodes) ops.push_back({.Op = "insert", .Parent = "document", .Node = n});
  for (auto _ : state) {
    state.PauseTiming();
    auto d = s.fresh();
    if (!d) return state.SkipWithError("no document");
    // Each run gets its own copy of the nodes, as an import does.
    std::vector<engine::EditOp> run = ops;
    // Cloning happens with the clock paused, so its cost stays out of the edit figure.
    for (auto& op : run) op.Node = op.Node.Clone();
    state.ResumeTiming();
    auto r = s.e->editOn(base::Background(), *d, "user", "", run);
    if (!r) return state.SkipWithError(r.error().Text().c_str());
  }
}
BENCHMARK(BM_FigmaImportEditRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
