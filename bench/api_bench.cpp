// The HTTP API end to end, against the real server, engine and document manager on loopback:
// POST /api/documents/{id}/execute with a small snippet (latency per request, median over
// repetitions, and requests per second), health, the document event stream (commit to frame)
// and the preview render of a 200-node frame.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "api/new_server.h"
#include "base/context.h"
#include "base/log.h"
#include "config/config.h"
#include "doc/document.h"
#include "engine/engine.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "schema/node.h"

#include "bench_daemon.h"
#include "raw_stream.h"

namespace vantle::bench {
namespace {

using Daemon = BenchDaemon;

void BM_ExecuteOverHTTP(benchmark::State& state) {
  Daemon daemon;
  httplib::Client client("127.0.0.1", daemon.server->Port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as browsers and curl do
  client.set_bearer_token_auth(daemon.cfg->Token);
  const std::string path = "/api/documents/" + daemon.docID + "/execute";
  // A small agent snippet: one frame with a text inside, then a property change.
  const std::string body =
      R"({"input":"const f = Insert(\"document\", {type: \"frame\", name: \"Card\", width: 120, height: 80});\n)"
      R"(Insert(f, {type: \"text\", content: \"Hello\"});\nUpdate(f, {x: 10});"})";
  for (auto _ : state) {
    auto res = client.Post(path, body, "application/json");
    if (!res || res->status != 200 || res->body.find("\"success\":true") == std::string::npos) {
      state.SkipWithError("execute failed");
      break;
    }
  }
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExecuteOverHTTP)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_HealthOverHTTP(benchmark::State& state) {
  Daemon daemon;
  httplib::Client client("127.0.0.1", daemon.server->Port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as browsers and curl do
  for (auto _ : state) {
    auto res = client.Get("/api/health");
    if (!res || res->status != 200) {
      state.SkipWithError("health failed");
      break;
    }
  }
  state.counters["requests/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HealthOverHTTP)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

// From the moment a change is committed (its "changed" event queued) to the moment its frame
// has arrived at a client of an open document event stream.
void BM_CommitToEventFrame(benchmark::State& state) {
  Daemon daemon;
  auto d = daemon.eng->Docs().Get(daemon.docID);
  (void)d->Mutate([](schema::Document& work) {
    schema::SetChildren(work.Root, json::Value::Array({json::Value::Record(
                                       {{"id", "card"}, {"type", "frame"}, {"width", 100},
                                        {"height", 100}, {"x", 0}})}));
    return base::Ok();
  });
  RawStream stream(daemon.server->Port(), "/api/documents/" + daemon.docID + "/events",
                   daemon.cfg->Token);
  if (!stream.Await("\"connected\"")) {
    state.SkipWithError("no stream");
    return;
  }
  int x = 0;
  double commitSeconds = 0;
  for (auto _ : state) {
    ++x;
    auto start = std::chrono::steady_clock::now();
    auto changed = d->Mutate([x](schema::Document& work) {
      json::Value kids = schema::NodeChildren(work.Root);
      kids.At(0).Set("x", x);
      return base::Ok();
    });
    auto committed = std::chrono::steady_clock::now();
    if (!changed || !stream.Await("\"changed\"")) {
      state.SkipWithError("no changed frame");
      break;
    }
    auto arrived = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(arrived - committed).count());
    commitSeconds += std::chrono::duration<double>(committed - start).count();
  }
  state.counters["commit_ms"] =
      benchmark::Counter(commitSeconds * 1e3 / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}
BENCHMARK(BM_CommitToEventFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(0.3)
    ->Repetitions(5);

// A 200-node frame: a screen of 18 rows, each a row frame with 5 texts and 5 rectangles, and one
// more rectangle.
json::Value screen200() {
  std::vector<json::Value> rows;
  for (int r = 0; r < 18; ++r) {
    std::vector<json::Value> cells;
    for (int c = 0; c < 10; ++c) {
      std::string id = fmt::format("c{}x{}", r, c);
      if (c % 2 == 0) {
        cells.push_back(json::Value::Record({{"id", id}, {"type", "text"},
                                             {"content", fmt::format("Cell {} of row {}", c, r)},
                                             {"fontSize", 14}, {"fill", "#222222"}}));
      } else {
        cells.push_back(json::Value::Record({{"id", id}, {"type", "rectangle"}, {"width", 24},
                                             {"height", 24}, {"cornerRadius", 4},
                                             {"fill", "#3366FF"}}));
      }
    }
    rows.push_back(json::Value::Record({{"id", fmt::format("row{}", r)}, {"type", "frame"},
                                        {"layout", "horizontal"}, {"gap", 8}, {"padding", 8},
                                        {"width", "fill"}, {"height", "hug"},
                                        {"children", json::Value::Array(std::move(cells))}}));
  }
  rows.push_back(json::Value::Record({{"id", "footer"}, {"type", "rectangle"}, {"width", "fill"},
                                      {"height", 40}, {"fill", "#EEEEEE"}}));
  return json::Value::Record({{"id", "screen"}, {"type", "frame"}, {"name", "Screen"},
                              {"x", 0}, {"y", 0}, {"width", 390}, {"height", "hug"},
                              {"layout", "vertical"}, {"fill", "#FFFFFF"},
                              {"children", json::Value::Array(std::move(rows))}});
}

// GET /api/documents/{id}/render of a 200-node frame over one kept-alive connection, with the
// page writer of today.
void BM_RenderFrame200OverHTTP(benchmark::State& state) {
  Daemon daemon;
  auto d = daemon.eng->Docs().Get(daemon.docID);
  (void)d->Mutate([](schema::Document& work) {
    schema::SetChildren(work.Root, json::Value::Array({screen200()}));
    return base::Ok();
  });
  httplib::Client client("127.0.0.1", daemon.server->Port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_bearer_token_auth(daemon.cfg->Token);
  const std::string path = "/api/documents/" + daemon.docID + "/render?node=screen";
  size_t bytes = 0;
  for (auto _ : state) {
    auto res = client.Get(path);
    if (!res || res->status != 200) {
      state.SkipWithError("render failed");
      break;
    }
    bytes = res->body.size();
  }
  state.counters["answer_kB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_RenderFrame200OverHTTP)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
