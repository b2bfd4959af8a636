// Agent sessions under load: recording one "text" event on a session with a store and two
// live subscribers (the log line appended in place, both queues offered the event), and
// attaching a store of 50 sessions with 2,000 events each, as the daemon does at start.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/backends/claude/claude_parse.h"
#include "agent/manager.h"
#include "agent/session.h"
#include "agent/store.h"
#include "base/clock.h"
#include "base/log.h"
#include "fsx/testdir.h"

namespace {

using namespace vantle;

// A streamed answer as backends report it: the whole text so far under one item.
agent::Event textEvent(int i) {
  agent::Event e;
  e.type = agent::kEventText;
  e.itemID = fmt::format("msg_{}", i / 20);
  e.text = std::string(120 + (i % 20) * 40, 'a');
  return e;
}

void BM_EmitWithStoreAndTwoSubscribers(benchmark::State& state) {
  fsx::TestDir dir;
  auto store = agent::Store::New(dir / "agents", base::Logger::Discard());
  agent::SessionInfo info{.id = "0123456789abcdef",
                          .docID = "doc",
                          .backend = "claude",
                          .title = "Benchmark",
                          .createdAt = base::RealClock().Now(),
                          .updatedAt = base::RealClock().Now()};
  auto s = std::make_shared<agent::Session>(info, store);
  auto a = s->Subscribe();
  auto b = s->Subscribe();
  const agent::Event e = textEvent(7);
  for (auto _ : state) {
    s->emit(e);
    // The readers keep up, so every offer lands in a queue.
    state.PauseTiming();
    a.queue->Clear();
    b.queue->Clear();
    state.ResumeTiming();
  }
  a.cancel();
  b.cancel();
}
BENCHMARK(BM_EmitWithStoreAndTwoSubscribers)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_UseStore50Sessions(benchmark::State& state) {
  fsx::TestDir dir;
  {
    auto store = agent::Store::New(dir / "agents", base::Logger::Discard());
    for (int n = 0; n < 50; ++n) {
      agent::SessionInfo info{.id = fmt::format("{:016x}", n),
                              .docID = "doc",
                              .backend = "codex",
                              .title = "Session",
                              .createdAt = base::RealClock().Now(),
                              .updatedAt = base::RealClock().Now()};
      auto s = std::make_shared<agent::Session>(info, store);
      agent::Event prompt;
      prompt.type = agent::kEventPrompt;
      prompt.text = "Design a landing page for a coffee roaster";
      s->emit(prompt);
      for (int i = 0; i < 1998; ++i) s->emit(textEvent(i));
      agent::Event ended;
      ended.type = agent::kEventEnded;
      ended.status = agent::kEndCompleted;
      s->emit(ended);  // saves the record too
    }
  }
  size_t loaded = 0;
  for (auto _ : state) {
    auto m = agent::NewManager(base::Logger::Discard(), {});
    m->UseStore(agent::Store::New(dir / "agents", base::Logger::Discard()));
    loaded = m->List("doc").size();
  }
  state.counters["sessions"] = static_cast<double>(loaded);
}
BENCHMARK(BM_UseStore50Sessions)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);


// A 32 KiB `execute` script written by Claude Code in 16-byte input deltas, each output line
// through the parser as the run's line handler hands it over, with a streaming callback that
// receives the whole script so far each time it grows.
void BM_ClaudeStreamedExecute32KiB(benchmark::State& state) {
  std::string script;
  while (script.size() < 32 * 1024) {
    script += fmt::format("Insert(\"frame-{}\", {{ \"name\": \"Card\", \"w\": 320 }});\n",
                          script.size());
  }
  std::string input = "{\"filePath\":\"/docs/a.vnt\",\"input\":\"";
  for (char c : script) {
    if (c == '"' || c == '\\') input += '\\';
    if (c == '\n') {
      input += "\\n";
      continue;
    }
    input += c;
  }
  input += "\"}";
  std::vector<std::string> lines;
  lines.push_back(
      R"({"type":"stream_event","event":{"type":"content_block_start","index":1,)"
      R"("content_block":{"type":"tool_use","id":"c1","name":"mcp__vantle__execute"}}})");
  for (size_t i = 0; i < input.size(); i += 16) {
    std::string piece;
    for (char c : input.substr(i, 16)) {
      if (c == '"' || c == '\\') piece += '\\';
      piece += c;
    }
    lines.push_back(
        R"({"type":"stream_event","event":{"type":"content_block_delta","index":1,)"
        R"("delta":{"type":"input_json_delta","partial_json":")" +
        piece + R"("}}})");
  }
  lines.push_back(R"({"type":"stream_event","event":{"type":"content_block_stop","index":1}})");
  size_t calls = 0;
  for (auto _ : state) {
    agent::claudeParser parser([&](const agent::Snippet& s) {
      ++calls;
      benchmark::DoNotOptimize(s.input.size());
    });
    for (const std::string& line : lines) benchmark::DoNotOptimize(parser.parse(line));
  }
  state.counters["deltas"] = static_cast<double>(lines.size() - 2);
}
BENCHMARK(BM_ClaudeStreamedExecute32KiB)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
