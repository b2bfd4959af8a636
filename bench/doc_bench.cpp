// One change of an open document of about 5,000 nodes, end to end: copy the tree, change one
// node, compare, pack the undo step, commit, write the file atomically (with its flushes) into
// a temporary folder, index the new tree and queue the "changed" event. The steps are also
// timed one by one, to show where the time goes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "bench_project.h"
#include "design_document.h"
#include "doc/atomic_write.h"
#include "doc/change_index.h"
#include "doc/manager.h"
#include "doc/serial.h"
#include "doc/snapshot.h"
#include "fsx/testdir.h"
#include "json/write.h"
#include "schema/node.h"

namespace vantle::bench {
namespace {

constexpr size_t kNodes = 5000;

struct Fixture : BenchProject {
  std::string target;  // a node in the middle of the document
  doc::Subscription sub;

  Fixture() : BenchProject(kNodes) {
    // A subscriber, as the web client's event stream would be; nobody reads it, so it stays
    // full and each event costs a resync.
    sub = d->Subscribe();
    auto tree = *d->Tree();
    size_t n = 0;
    (void)tree.Visit([&](json::Value node, json::Value, int, int) -> base::Status {
      if (++n == kNodes / 2) target = schema::NodeID(node);
      return base::Ok();
    });
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

void Describe(benchmark::State& state) {
  state.counters["nodes"] = static_cast<double>(CountNodes(Data().d->Tree()->Root));
}

void BM_Mutation(benchmark::State& state) {
  Fixture& f = Data();
  double x = 0;
  for (auto _ : state) {
    x += 1;
    auto st = f.d->MutateTraced("user", [&](schema::Document& work)
                                            -> base::Result<std::vector<std::string>> {
      work.Find(f.target).node.Set("x", x);
      return std::vector<std::string>{f.target};
    });
    if (!st) {
      state.SkipWithError(st.error().Text().c_str());
      break;
    }
  }
  Describe(state);
}

// The steps of one mutation on their own.

void BM_Clone(benchmark::State& state) {
  const schema::Document tree = *Data().d->Tree();
  for (auto _ : state) benchmark::DoNotOptimize(tree.Clone());
}

void BM_Find(benchmark::State& state) {
  const schema::Document tree = *Data().d->Tree();
  for (auto _ : state) benchmark::DoNotOptimize(tree.Find(Data().target));
}

// The same on a copy made by another thread just before, as a mutation's function meets it.
void BM_FindFreshCopy(benchmark::State& state) {
  const schema::Document tree = *Data().d->Tree();
  for (auto _ : state) {
    state.PauseTiming();
    schema::Document copy;
    std::thread([&] { copy = *tree.Clone(); }).join();
    state.ResumeTiming();
    benchmark::DoNotOptimize(copy.Find(Data().target));
    state.PauseTiming();
    copy = {};
    state.ResumeTiming();
  }
}

void BM_Compact(benchmark::State& state) {
  const schema::Document tree = *Data().d->Tree();
  for (auto _ : state) benchmark::DoNotOptimize(doc::CompactJSON(tree.Root));
}

// Both forms of a whole tree, as a change writes them when nothing carries over.
void BM_SerialForms(benchmark::State& state) {
  const schema::Document tree = *Data().d->Tree();
  for (auto _ : state) benchmark::DoNotOptimize(doc::SerialForms(tree.Root, true));
}

// Both forms of a copy of the tree with one top-level layer changed, taking the texts of the
// other layers from the original's pieces: the usual change. With cold, the caches are
// flushed before each write, as they are when a change comes after other work. With traced,
// the copy knows where its pieces came from, as a document's working copy does, and the
// untouched layers are checked for changes instead of compared.
void SerialFormsReusing(benchmark::State& state, bool cold, bool traced = false) {
  const schema::Document tree = *Data().d->Tree();
  const auto earlier = doc::SerialForms(tree.Root, true);
  schema::Document changed = *tree.Clone();
  const auto origins = traced ? doc::TraceOrigins(changed.Root, tree.Root) : nullptr;
  json::Value layer = schema::NodeChildren(changed.Pages().front()).At(0);
  layer.Set("name", "Changed");
  const auto untouched = origins ? std::make_unique<doc::UntouchedPieces>(*origins) : nullptr;
  std::vector<char> junk(cold ? 64 << 20 : 0, 1);
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < junk.size(); i += 64) junk[i]++;
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        doc::SerialForms(changed.Root, true, earlier->kept.get(), untouched.get()));
  }
}
void BM_SerialFormsReusing(benchmark::State& state) { SerialFormsReusing(state, false); }
void BM_SerialFormsReusingCold(benchmark::State& state) { SerialFormsReusing(state, true); }
void BM_SerialFormsTraced(benchmark::State& state) { SerialFormsReusing(state, false, true); }
void BM_SerialFormsTracedCold(benchmark::State& state) { SerialFormsReusing(state, true, true); }

// The undo step that holds a whole tree, as a change whose tree cannot be compared makes it.
void BM_WholeStep(benchmark::State& state) {
  const std::string bytes = *doc::CompactJSON(Data().d->Tree()->Root);
  for (auto _ : state) benchmark::DoNotOptimize(doc::wholeStep(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Index(benchmark::State& state) {
  const schema::Document tree = *Data().d->Tree();
  for (auto _ : state) benchmark::DoNotOptimize(doc::indexDoc(tree));
}

void BM_Indent(benchmark::State& state) {
  const std::string bytes = *doc::CompactJSON(Data().d->Tree()->Root);
  for (auto _ : state) benchmark::DoNotOptimize(doc::IndentJSON(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_AtomicWrite(benchmark::State& state) {
  const std::string bytes = doc::IndentJSON(*doc::CompactJSON(Data().d->Tree()->Root));
  const std::string path = Data().home / "plain.vnt";
  for (auto _ : state) benchmark::DoNotOptimize(doc::AtomicWrite(path, bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Save(benchmark::State& state) {
  for (auto _ : state) {
    if (auto st = Data().d->Save(); !st) {
      state.SkipWithError(st.error().Text().c_str());
      break;
    }
  }
}

BENCHMARK(BM_Mutation)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindFreshCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialForms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialFormsReusing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialFormsReusingCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialFormsTraced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialFormsTracedCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Index)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Indent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtomicWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
