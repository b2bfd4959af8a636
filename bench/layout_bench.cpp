// Auto layout of a design canvas of about 10,000 nodes with the estimator, as the script
// engine runs it after every script: expansion (instances, variables, text styles) and the
// layout pass together, and each part alone.
//
// The document is the benchmarks' design document made layout-heavy: frames hug or fill
// instead of sitting at fixed sizes, rows and columns distribute and align their children in
// every way, some children are absolutely positioned, texts wrap at filled widths, fills use
// variables, some texts use a text style, and a few small frames are components with instances.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "design_document.h"
#include "json/parse.h"
#include "json/write.h"
#include "layout/layout.h"
#include "schema/document.h"

namespace vantle::bench {
namespace {

using json::Value;

class LayoutShaper {
 public:
  explicit LayoutShaper(uint64_t seed) : rng_(seed) {}

  void Shape(Value doc) {
    doc.Set("variables", Variables());
    doc.Set("textStyles",
            Value::Object({{"body", Value::Object({{"fontSize", 14}, {"lineHeight", 1.5}})}}));
    const json::Value pages = doc.Get("children");
    for (const Value& page : pages.Items()) {
      const json::Value tops = page.Get("children");
      for (const Value& top : tops.Items()) Node(top, 0);
    }
    Instances();
  }

 private:
  size_t Pick(size_t n) { return static_cast<size_t>(rng_() % n); }

  static Value Variables() {
    Value themed = Value::Array(
        {Value::Object({{"value", "#FAFAF7"}, {"theme", Value::Object({{"mode", "light"}})}}),
         Value::Object({{"value", "#141414"}, {"theme", Value::Object({{"mode", "dark"}})}})});
    return Value::Object({
        {"primary", Value::Object({{"type", "color"}, {"value", "#3B82F6"}})},
        {"surface", Value::Object({{"type", "color"}, {"value", themed}})},
        {"space", Value::Object({{"type", "number"}, {"value", 12}})},
    });
  }

  void Fills(Value node) {
    if (Pick(8) != 0) return;
    const json::Value fills = node.Get("fill");
    for (const Value& fill : fills.Items()) {
      Value f = fill;
      if (f.Has("color")) f.Set("color", Pick(2) == 0 ? "$primary" : "$surface");
    }
  }

  void Size(Value node, std::string_view key, size_t fillOneIn, size_t hugOneIn) {
    const size_t k = Pick(fillOneIn * hugOneIn);
    if (k % fillOneIn == 0) {
      node.Set(key, "fill");
    } else if (k % hugOneIn == 0) {
      node.Erase(key);
    }
  }

  void Node(Value node, int depth) {
    const std::string type = node.Get("type").AsString();
    Fills(node);
    if (depth > 0 && Pick(25) == 0) node.Set("layoutPosition", "absolute");
    if (type == "frame") {
      static constexpr std::array kJustify = {"start", "center", "end", "space-between",
                                              "space-around"};
      static constexpr std::array kAlign = {"start", "center", "end", "stretch"};
      node.Set("justifyContent", kJustify[Pick(kJustify.size())]);
      node.Set("alignItems", kAlign[Pick(kAlign.size())]);
      if (Pick(6) == 0) node.Set("gap", "$space");
      if (depth > 0) Size(node, "width", 3, 2);
      Size(node, "height", depth > 0 ? 6 : 1000, 2);
      if (depth > 0 && (!node.Has("width") || !node.Has("height"))) candidates_.push_back(node);
    } else if (type == "group") {
      node.Erase("layout");  // groups place their layers where they are
      node.Erase("width");
      node.Erase("height");
    } else if (type == "text") {
      Size(node, "width", 3, 2);
      node.Erase("height");
      if (Pick(4) == 0) {
        node.Set("textStyle", "body");
        node.Erase("fontSize");
      }
    } else if (type == "rectangle") {
      Size(node, "width", 6, 1000);
      leaves_.push_back(node);
    } else if (type == "icon") {
      node.Erase("width");
      node.Erase("height");
      node.Set("size", static_cast<double>(16 + 4 * Pick(3)));
    }
    const json::Value kids = node.Get("children");
    for (const Value& kid : kids.Items()) Node(kid, depth + 1);
  }

  static size_t Count(const Value& node) {
    size_t n = 1;
    const json::Value kids = node.Get("children");
    for (const Value& kid : kids.Items()) n += Count(kid);
    return n;
  }

  // A few small frames become components, and as many rectangles become their instances.
  void Instances() {
    std::vector<std::string> components;
    for (const Value& frame : candidates_) {
      if (components.size() == 12) break;
      if (Count(frame) < 4 || Count(frame) > 25) continue;
      Value f = frame;
      f.Set("reusable", true);
      components.push_back(f.Get("id").AsString());
    }
    for (size_t i = 0; i < leaves_.size() && !components.empty(); i += leaves_.size() / 24 + 1) {
      Value ref = leaves_[i];
      const Value id = ref.Get("id");
      const Value x = ref.Get("x");
      const Value y = ref.Get("y");
      for (const std::string& key : ref.Keys()) ref.Erase(key);
      ref.Set("id", id);
      ref.Set("type", "ref");
      ref.Set("ref", components[i % components.size()]);
      ref.Set("x", x);
      ref.Set("y", y);
    }
  }

  std::mt19937_64 rng_;
  std::vector<Value> candidates_;
  std::vector<Value> leaves_;
};

// The document as the daemon holds it: read from its file, not built in memory.
Value ReadBack(const Value& doc) { return *json::Parse(*json::Write(doc)); }

struct Fixture {
  Fixture() {
    Value doc = MakeDesignDocument(10000, 7);
    LayoutShaper(7).Shape(doc);
    resolved = schema::Document(ReadBack(doc));
    doc.Set("variables", Value::Object());
    doc.Erase("textStyles");
    const json::Value pages = doc.Get("children");
    for (const Value& page : pages.Items()) Unvary(page);
    plain = schema::Document(ReadBack(doc));
  }

  // The same canvas without variable references, so nothing is resolved.
  static void Unvary(Value node) {
    const json::Value fills = node.Get("fill");
    for (const Value& fill : fills.Items()) {
      Value f = fill;
      if (f.Get("color").AsString().starts_with("$")) f.Set("color", "#808080");
    }
    if (node.Get("gap").IsString()) node.Set("gap", 12);
    if (node.Has("textStyle")) {
      node.Erase("textStyle");
      node.Set("fontSize", 14);
      node.Set("lineHeight", 1.5);
    }
    const json::Value kids = node.Get("children");
    for (const Value& kid : kids.Items()) Unvary(kid);
  }

  schema::Document resolved;
  schema::Document plain;
};

const Fixture& Data() {
  static const Fixture f;
  return f;
}

void Describe(benchmark::State& state, const schema::Document& doc) {
  state.counters["nodes"] = static_cast<double>(CountNodes(doc.Root));
  state.counters["boxes"] = static_cast<double>(layout::ComputeWith(doc).size());
}

// The whole layout as a script run gets it: expansion with variables and text styles resolved,
// then the pass.
void BM_ComputeWith(benchmark::State& state) {
  const layout::Estimator estimator;
  for (auto _ : state) {
    layout::Boxes boxes = layout::ComputeWith(Data().resolved, &estimator);
    benchmark::DoNotOptimize(boxes);
  }
  Describe(state, Data().resolved);
}

// A document without variables or text styles: the expansion makes shallow copies only.
void BM_ComputeWithNothingToResolve(benchmark::State& state) {
  const layout::Estimator estimator;
  for (auto _ : state) {
    layout::Boxes boxes = layout::ComputeWith(Data().plain, &estimator);
    benchmark::DoNotOptimize(boxes);
  }
  Describe(state, Data().plain);
}

void BM_Expand(benchmark::State& state) {
  for (auto _ : state) {
    Value layers = layout::Expand(Data().resolved);
    benchmark::DoNotOptimize(layers);
  }
  Describe(state, Data().resolved);
}

BENCHMARK(BM_ComputeWith)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeWithNothingToResolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
