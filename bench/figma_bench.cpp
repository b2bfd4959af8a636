// Kiwi message decoding: a generated 64 MiB message of 200,000 node changes, each with a guid,
// parent, name, size, transform, fills (solid, gradient, image), a stroke, and text on some.
// Target: median at least 150 MB/s. The peak memory of one decode is reported as a multiple of
// the message size ("peak_x").
//
// Node conversion: Convert of 100,000 node changes (frames, some with auto layout, holding
// rectangles, text and, every tenth, a vector with its own commands blob). Target: median at
// most 300 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "figma/convert.h"
#include "figma/figma_testing.h"
#include "figma/kiwi.h"

namespace vantle::bench {
namespace {

using figma::testing::Blob;
using figma::testing::KiwiSchema;
using figma::testing::KiwiWriter;
using figma::testing::Tree;

// makeMessage writes this number as the array's count, loops up to it and divides the byte target
// by it, so all three change together.
constexpr int kNodes = 200000;
// Integer division gives each change 335 bytes (67,108,864 / 200,000 = 335.5), so the running
// target ends at 67,000,000 bytes, slightly under 64 MiB.
constexpr size_t kTargetBytes = 64 << 20;

Tree color(double r, double g, double b) { return Tree::Map({{"r", r}, {"g", g}, {"b", b}, {"a", 1}}); }

// A rotation by 30 degrees (cosine 0.866, sine 0.5) with a translation that varies with i: m02
// runs from 10 to 1009, m12 from 20.5 to 796.5.
Tree transform(int i) {
  return Tree::Map({{"m00", 0.866}, {"m01", -0.5}, {"m02", 10.0 + i % 1000}, {"m10", 0.5}, {"m11", 0.866},
                    {"m12", 20.5 + i % 777}});
}

// The result depends on nothing but the two arguments. makeMessage relies on that: it measures
// node(i, 0) and then encodes the same change again with text. A textLength of 0 leaves textData
// out altogether instead of writing an empty one.
Tree node(int i, size_t textLength) {
  Tree::ListT fills = {Tree::Map({{"type", "SOLID"}, {"color", color(0.1, 0.2, (i % 255) / 255.0)}, {"opacity", 0.9},
                                  {"visible", true}, {"blendMode", "NORMAL"}})};
  // The number of fills varies from one to three: i = 1 has the solid alone, i = 2 adds the
  // gradient, i = 5 adds the image, and i = 10 has all three.
  if (i % 2 == 0) {
    fills.push_back(Tree::Map({{"type", "GRADIENT_LINEAR"},
                               {"stops", Tree::List({Tree::Map({{"color", color(1, 0, 0)}, {"position", 0}}),
                                                     Tree::Map({{"color", color(0, 0, 1)}, {"position", 0.5}}),
                                                     Tree::Map({{"color", color(0, 1, 0)}, {"position", 1}})})},
                               {"transform", transform(i)}}));
  }
  // The hash is 20 copies of the low eight bits of i, so hashes repeat: 0 and 1280 give the same
  // bytes.
  if (i % 5 == 0) {
    fills.push_back(Tree::Map({{"type", "IMAGE"},
                               {"image", Tree::Map({{"hash", Blob{std::string(20, static_cast<char>(i))}},
                                                    {"name", "photo.png"}})}}));
  }
  // The parent references are there to be decoded and do not form a tree: i = 10 names parent 1:1,
  // while change 1 has the guid 2:1. The position strings are one to four letters long, so their
  // lengths vary too.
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
    // Whole 27-byte phrases are appended until the text is long enough, then it is cut to the
    // exact length: for 50, two phrases make 54 bytes and the last four go. The phrase is plain
    // ASCII, so the cut cannot split a character.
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
  // The outer message is written by hand in Kiwi's layout: a field number, then its value; for an
  // array, the element count and then the elements.
  KiwiWriter w;
  w.Varuint(1).Varuint(1);        // type NODE_CHANGES
  w.Varuint(3).Varuint(kNodes);   // nodeChanges
  for (int i = 0; i < kNodes; i++) {
    std::string bare = ks.EncodeMessage("NodeChange", node(i, 0));
    // The budget is cumulative: after change i the message should hold 335 * (i + 1) bytes, header
    // included. What one change leaves unused therefore passes to the next, and rounding errors do
    // not add up over 200,000 changes.
    size_t want = kTargetBytes / kNodes * (i + 1) - w.bytes().size();
    // The 24 bytes are held back for what textData adds around the characters. With 335 bytes
    // wanted and a bare change of 200, the text gets 111; a change that already fills its share
    // gets none.
    size_t text = want > bare.size() + 24 ? want - bare.size() - 24 : 0;
    w.Raw(text > 0 ? ks.EncodeMessage("NodeChange", node(i, text)) : bare);
  }
  // A zero where a field number would stand ends the outer message.
  w.Varuint(0);
  return w.take();
}

// Reads one figure from the process status, where a line looks like "VmRSS:   1234 kB". The key
// must include the colon, since the number is parsed right behind it; stoul skips the blanks and
// stops before the unit. A key that is not found gives 0.
size_t statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::stoul(line.substr(std::string_view(key).size()));
  }
  return 0;
}

void BM_DecodeMessage(benchmark::State& state) {
  // The schema and message are static because the library calls this function several times, for
  // its repetitions and to settle the iteration count. They are built once, before the timed loop,
  // and in this order, since the other two are made from ks.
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
  // Zero means not yet measured. The static keeps the figure for later calls, which report it
  // again without decoding for it.
  if (peak == 0) {
    // Writing 5 makes Linux set the high-water mark back to the current resident size. Without it
    // VmHWM would still hold any higher peak from building the message. The temporary stream
    // closes at the end of this statement, so the write has taken effect before the next line
    // reads VmRSS.
    std::ofstream("/proc/self/clear_refs") << "5";
    size_t before = statusKiB("VmRSS:");
    figma::Arena arena;
    auto v = s->decode("Message", message, &arena);
    size_t high = statusKiB("VmHWM:");
    if (!v) {
      state.SkipWithError(v.error().Text().c_str());
      return;
    }
    // The message is already resident in the starting figure, so this counts what decoding adds.
    // Growth of 196,608 KiB on a message of exactly 64 MiB would give 3.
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
    // The benchmark's timer is paused here, so freeing needs a clock of its own.
    auto start = std::chrono::steady_clock::now();
    *v = figma::Value();
    // The arena goes last: the value is emptied while the arena holding its lists and maps still
    // exists.
    arena.reset();
    freeing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["free_ms"] = freeing / static_cast<double>(state.iterations());
  // Gives the bytes per second to compare with the target, by wall time because of UseRealTime.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(message.size()));
  state.counters["message_MiB"] = static_cast<double>(message.size()) / (1 << 20);
  state.counters["nodes"] = kNodes;
  state.counters["peak_x"] = peak;
}

BENCHMARK(BM_DecodeMessage)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// Keep this a multiple of ten. There is one blob for each ten changes, and the vector in slot 5
// refers to blob i / 10; with 100,006 changes the last vector would name blob 10,000, while the
// blobs end at 9,999.
constexpr int kConvertNodes = 100000;

// Local ids 0 and 1 are the document and the page; the generated changes start at 10.
Tree guid(int i) { return Tree::Map({{"sessionID", 1}, {"localID", i}}); }

Tree conversionChange(int i) {
  // Every tenth change is a frame on the page; the nine after it are its children.
  int slot = i % 10;
  // Parents are given by guid, which is the index plus 10: i = 23 is in slot 3, so its parent is
  // 30, the guid of frame 20.
  int parent = slot == 0 ? 1 : 10 + i - slot;
  // The position letter steps by 7 through the alphabet, so the nine children of a frame get
  // different letters that are not in file order: change 1 has "h", change 4 has "c". Every
  // seventh change is rotated; the others are just moved.
  Tree::MapT n = {
      {"guid", guid(10 + i)},
      {"parentIndex", Tree::Map({{"guid", guid(parent)}, {"position", std::string(1, static_cast<char>('a' + (i * 7) % 26))}})},
      {"name", "Layer " + std::to_string(i)},
      {"visible", true},
      {"opacity", slot == 3 ? 0.5 : 1.0},
      {"size", Tree::Map({{"x", 100.5 + i % 300}, {"y", 40.25 + i % 200}})},
      {"transform", i % 7 == 0 ? transform(i)
                               : Tree::Map({{"m00", 1}, {"m01", 0}, {"m02", i % 500}, {"m10", 0}, {"m11", 1},
                                            {"m12", i % 300}})},
      {"fillPaints", Tree::List({Tree::Map({{"type", "SOLID"}, {"color", color(0.1, 0.2, (i % 255) / 255.0)},
                                            {"opacity", 0.9}, {"visible", true}})})},
      {"strokePaints", Tree::List({Tree::Map({{"type", "SOLID"}, {"color", color(0, 0, 0)}})})},
      {"strokeWeight", 1 + i % 3},
      {"horizontalConstraint", i % 4 == 0 ? "STRETCH" : "MIN"},
  };
  if (slot == 0) {
    n.push_back({"type", "FRAME"});
    n.push_back({"cornerRadius", 8});
    // Every second frame has auto layout, so half of the groups have a plain frame as parent.
    if (i % 20 == 0) {
      n.push_back({"stackMode", "VERTICAL"});
      n.push_back({"stackSpacing", 12});
      n.push_back({"stackHorizontalPadding", 16});
      n.push_back({"stackPrimaryAlignItems", "CENTER"});
      n.push_back({"stackPrimarySizing", "RESIZE_TO_FIT"});
    }
    n.push_back({"effects", Tree::List({Tree::Map({{"type", "DROP_SHADOW"}, {"radius", 4}, {"color", color(0, 0, 0)},
                                                   {"offset", Tree::Map({{"x", 0}, {"y", 2}})}})})});
  } else if (slot == 5) {
    n.push_back({"type", "VECTOR"});
    // Slot 5 is tested before the even and odd slots, which leaves each group with one frame, one
    // vector, four texts (2, 4, 6, 8) and four rectangles (1, 3, 7, 9).
    n.push_back({"fillGeometry", Tree::List({Tree::Map({{"windingRule", "NONZERO"}, {"commandsBlob", i / 10}})})});
  } else if (slot % 2 == 0) {
    n.push_back({"type", "TEXT"});
    n.push_back({"fontSize", 14 + i % 10});
    n.push_back({"fontName", Tree::Map({{"family", "Inter"}, {"style", i % 3 == 0 ? "Semi Bold" : "Regular"}})});
    n.push_back({"lineHeight", Tree::Map({{"value", 150}, {"units", "PERCENT"}})});
    n.push_back({"textAutoResize", "HEIGHT"});
    n.push_back({"textData", Tree::Map({{"characters", "Lorem ipsum dolor sit amet " + std::to_string(i)}})});
  } else {
    n.push_back({"type", "RECTANGLE"});
    n.push_back({"cornerRadius", i % 16});
    if (slot == 1) n.push_back({"stackChildAlignSelf", "STRETCH"});
  }
  return Tree::Map(std::move(n));
}

// One commands blob: a closed outline of a move, 16 lines and 4 curves.
std::string outline(int i) {
  figma::testing::PathBlob b;
  b.Move(static_cast<float>(i % 50), 0.5f);
  // The index i shifts the outline, so neighbouring blobs differ; the shapes repeat after 200, the
  // common period of i % 50 and the 40 here.
  for (int k = 0; k < 16; k++) b.Line(static_cast<float>(k * 3.25), static_cast<float>((k * k + i) % 40) / 3);
  for (int k = 0; k < 4; k++) b.Cubic(1.5f * k, 2.25f, 3.125f, 4.0f * k, 5.5f, 6.75f + k);
  return b.Close().bytes();
}

// The schema of the decoding benchmark with the members that conversion reads.
KiwiSchema conversionSchema() {
  KiwiSchema s = figma::testing::FigmaLikeSchema();
  // These definitions supply the enum names and members that conversionChange uses beyond the base
  // schema. The members added to NodeChange are numbered from 20 to 32, and each number must stay
  // unique within the message.
  s.Enum("ConstraintType", {{"MIN", 0}, {"CENTER", 1}, {"MAX", 2}, {"STRETCH", 3}, {"SCALE", 4}})
      .Enum("StackMode", {{"NONE", 0}, {"HORIZONTAL", 1}, {"VERTICAL", 2}})
      .Enum("StackAlign", {{"MIN", 0}, {"CENTER", 1}, {"MAX", 2}, {"SPACE_BETWEEN", 3}, {"SPACE_EVENLY", 4}})
      .Enum("StackSize", {{"FIXED", 0}, {"RESIZE_TO_FIT", 1}, {"RESIZE_TO_FIT_WITH_IMPLICIT_SIZE", 2}})
      .Enum("StackAlignSelf", {{"AUTO", 0}, {"STRETCH", 1}})
      .Enum("EffectType", {{"INNER_SHADOW", 0}, {"DROP_SHADOW", 1}, {"FOREGROUND_BLUR", 2}, {"BACKGROUND_BLUR", 3}})
      .Enum("WindingRule", {{"NONZERO", 0}, {"ODD", 1}})
      .Enum("NumberUnits", {{"RAW", 0}, {"PIXELS", 1}, {"PERCENT", 2}})
      .Enum("TextAutoResize", {{"NONE", 0}, {"WIDTH_AND_HEIGHT", 1}, {"HEIGHT", 2}})
      .Message("Effect", {{"type", "EffectType", 1}, {"color", "Color", 2}, {"offset", "Vector", 3}, {"radius", "float", 4}})
      .Message("Path", {{"windingRule", "WindingRule", 1}, {"commandsBlob", "uint", 2}})
      .Message("FontName", {{"family", "string", 1}, {"style", "string", 2}})
      .Message("Number", {{"value", "float", 1}, {"units", "NumberUnits", 2}})
      .Extend("NodeChange", {{"horizontalConstraint", "ConstraintType", 20},
                             {"stackMode", "StackMode", 21},
                             {"stackSpacing", "float", 22},
                             {"stackHorizontalPadding", "float", 23},
                             {"stackPrimaryAlignItems", "StackAlign", 24},
                             {"stackPrimarySizing", "StackSize", 25},
                             {"stackChildAlignSelf", "StackAlignSelf", 26},
                             {"effects", "Effect[]", 27},
                             {"fillGeometry", "Path[]", 28},
                             {"fontSize", "float", 29},
                             {"fontName", "FontName", 30},
                             {"lineHeight", "Number", 31},
                             {"textAutoResize", "TextAutoResize", 32}});
  return s;
}

// The conversion input as a parsed canvas, encoded change by change like the decoding input.
figma::File conversionFile() {
  const KiwiSchema ks = conversionSchema();
  KiwiWriter w;
  w.Varuint(1).Varuint(1);  // type NODE_CHANGES
  // The two extra changes are the document and the page, written first; the frames in slot 0 name
  // that page as their parent.
  w.Varuint(3).Varuint(kConvertNodes + 2);
  w.Raw(ks.EncodeMessage("NodeChange", Tree::Map({{"guid", guid(0)}, {"type", "DOCUMENT"}})));
  w.Raw(ks.EncodeMessage("NodeChange", Tree::Map({{"guid", guid(1)},
                                                   {"parentIndex", Tree::Map({{"guid", guid(0)}, {"position", "a"}})},
                                                   {"type", "CANVAS"},
                                                   {"name", "Page 1"}})));
  for (int i = 0; i < kConvertNodes; i++) w.Raw(ks.EncodeMessage("NodeChange", conversionChange(i)));
  // Blobs are found by their place in this array, so they are written in the order of i / 10.
  w.Varuint(4).Varuint(kConvertNodes / 10);
  for (int i = 0; i < kConvertNodes / 10; i++) {
    w.Raw(ks.EncodeMessage("Blob", Tree::Map({{"bytes", Blob{outline(i)}}})));
  }
  w.Varuint(0);
  // The canvas takes two compressed chunks, the schema first and then the message that it
  // describes.
  std::string canvas = figma::testing::Canvas({figma::testing::Deflate(ks.Encode()), figma::testing::Deflate(w.take())});
  auto file = figma::parseCanvas(canvas);
  // A failed parse gives an empty file, which BM_Convert detects by its number of changes.
  return file ? std::move(*file) : figma::File{};
}

void BM_Convert(benchmark::State& state) {
  static const figma::File file = conversionFile();
  // Compares against the full count, so an input that decoded to fewer changes is reported instead
  // of giving a flattering time.
  if (file.NodeChanges.size() != kConvertNodes + 2) {
    state.SkipWithError("the conversion input did not decode");
    return;
  }
  size_t layers = 0;
  double freeing = 0;
  for (auto _ : state) {
    auto r = figma::Convert(file);
    if (!r) {
      state.SkipWithError(r.error().Text().c_str());
      break;
    }
    layers = r->Pages[0].Nodes.size();
    benchmark::DoNotOptimize(r);
    // The converted nodes are freed outside the timed part; their freeing is reported apart.
    state.PauseTiming();
    auto start = std::chrono::steady_clock::now();
    // Assigning an empty result destroys the converted nodes here, between the two clock readings;
    // otherwise they would be freed at the end of the loop body, inside the timed part.
    r = figma::Result{};
    freeing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["free_ms"] = freeing / static_cast<double>(state.iterations());
  state.counters["nodes"] = kConvertNodes;
  state.counters["top_level"] = static_cast<double>(layers);
}

BENCHMARK(BM_Convert)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
