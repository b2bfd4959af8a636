// The built-in agent's model call: one answer of 10,000 event-stream chunks of text from a
// local chat-completions service, read line by line, parsed and paced into its reply.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "agent/backends/builtin/builtin.h"
#include "agent/backends/builtin/builtin_testing.h"

namespace {

using namespace vantle;

// Builds one event-stream body up front, then has each iteration hand it to the fake service and
// time a single complete() call that reads it back. The hand-over comes before every call and sits
// outside the timing, so only the model call is measured.
void BM_CompleteTenThousandChunks(benchmark::State& state) {
  agent::testing::FakeChatService svc;
  std::vector<std::string> chunks;
  chunks.reserve(10000);
  for (int i = 0; i < 10000; ++i)
    chunks.push_back(agent::testing::TextChunk(fmt::format("w{} ", i)));
  // The usage chunk follows the 10,000 text chunks, making 10,001 in the body.
  chunks.push_back(agent::testing::UsageChunk(1200, 10000));
  const std::string body = agent::testing::SSE(chunks);

  agent::Builtin b;
  b.baseURL = svc.URL("/v1");
  b.apiKey = "bench-key";
  b.model = "m";
  const agent::endpoint ep = b.endpoint().value();
  const std::vector<agent::chatMessage> history = {{.role = "user", .content = "write"}};
  int events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    svc.Stream(body);
    state.ResumeTiming();
    agent::completion c = b.complete(base::Context{}, ep, "m", "", history, {}, "t:1",
                                     [&](agent::Event) { ++events; });
    // The pieces "w0 " to "w9999 " add up to 58,890 bytes, so this floor catches an answer cut off
    // early, not one missing a few pieces.
    if (c.err || c.reply.content.size() < 10000) state.SkipWithError("the call failed");
    benchmark::DoNotOptimize(c);
  }
  // Counted across all iterations and divided by them, giving callbacks per call.
  state.counters["events"] = benchmark::Counter(events, benchmark::Counter::kAvgIterations);
  state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_CompleteTenThousandChunks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
