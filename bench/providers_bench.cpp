// Reading a streamed drawing: readAnthropicStream over a 64 KB drawing that arrives in 16,000
// text deltas of 4 bytes, with a callback that looks at the text so far after every delta, as
// the sketch preview does. The answer is fed in 16 KB chunks, as a connection hands it over.
// Target: median at most 40 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "providers/anthropic.h"

namespace vantle::bench {
namespace {

std::string makeAnswer(int deltas) {
  std::string out = "event: message_start\ndata: {\"type\":\"message_start\"}\n\n";
  for (int i = 0; i < deltas; ++i) {
    const char text[5] = {char('a' + i % 26), 'b', 'c', 'd', 0};
    out += "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
           "\"delta\":{\"type\":\"text_delta\",\"text\":\"";
    out += text;
    out += "\"}}\n\n";
  }
  out += "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
  return out;
}

void BM_ReadAnthropicStream(benchmark::State& state) {
  const std::string answer = makeAnswer(16000);
  for (auto _ : state) {
    size_t seen = 0;
    auto text = providers::readAnthropicStream(
        answer, [&seen](std::string_view textSoFar) { seen += textSoFar.size() > 0; });
    if (!text || text->size() != 64000 || seen != 16000) state.SkipWithError("wrong text");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ReadAnthropicStream)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReadAnthropicStreamInChunks(benchmark::State& state) {
  const std::string answer = makeAnswer(16000);
  size_t total = 0;
  for (auto _ : state) {
    size_t seen = 0;
    providers::AnthropicStream stream([&seen](std::string_view textSoFar) { seen += textSoFar.size() > 0; });
    for (size_t i = 0; i < answer.size(); i += 16 * 1024) {
      if (!stream.Feed(std::string_view(answer).substr(i, 16 * 1024))) state.SkipWithError("feed failed");
    }
    auto text = stream.Finish();
    if (!text || text->size() != 64000 || seen != 16000) state.SkipWithError("wrong text");
    total += text ? text->size() : 0;
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(answer.size()));
}
BENCHMARK(BM_ReadAnthropicStreamInChunks)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
