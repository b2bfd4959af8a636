// Script runs over HTTP on a document of about 1,000 nodes, against the real server, engine and
// document manager on loopback, each request timed on its own (median and 99th percentile):
//
// BM_NoChangeRunOverHTTP: a snippet that changes nothing ("1"). Target: median ≤ 1 ms.
// BM_TenUpdatesOverHTTP: ten `Update`s of x, a new value every request, so every request
//   commits, autosaves (with its flushes) and announces one change. Target: median ≤ 5 ms.
// BM_SixteenClientsOverHTTP: 16 clients each running the ten updates on a document of its own,
//   while 16 event streams (one per document) are read, for 20 seconds. Target: no errors,
//   p99 ≤ 25 ms.
// BM_HealthOverHTTP in api_bench is the floor: the server and the connection alone.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_daemon.h"
#include "json/value.h"
#include "json/write.h"
#include "latencies.h"
#include "raw_stream.h"
#include "schema/node.h"

namespace vantle::bench {
namespace {

constexpr size_t kNodes = 1000;

std::unique_ptr<httplib::Client> clientOf(const BenchDaemon& daemon) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", daemon.server->Port());
  client->set_keep_alive(true);
  client->set_tcp_nodelay(true);  // as browsers and curl do
  client->set_bearer_token_auth(daemon.cfg->Token);
  return client;
}

std::string executeBody(const std::string& code) {
  return *json::Write(json::Value::Record({{"input", code}}));
}

// The first ten nodes of the document in visit order: a top-level frame of its first page and
// the layers inside it, where an agent's edit usually lands.
std::vector<std::string> tenNodes(const BenchDaemon& daemon, const std::string& docID) {
  std::vector<std::string> ids;
  auto tree = *daemon.eng->Docs().Get(docID)->Tree();
  (void)tree.Visit([&](json::Value node, json::Value, int, int) {
    if (ids.size() < 10 && !schema::IsPage(node)) ids.push_back(schema::NodeID(node));
    return base::Ok();
  });
  return ids;
}

std::string tenUpdates(const std::vector<std::string>& ids, int round) {
  std::string code;
  for (size_t i = 0; i < ids.size(); ++i) {
    code += fmt::format("Update(\"{}\", {{x: {}}});\n", ids[i], round * 10 + static_cast<int>(i));
  }
  return code;
}

bool succeeded(const httplib::Result& res) {
  return res && res->status == 200 && res->body.find("\"success\":true") != std::string::npos;
}

// One execute post, its time added to lat; false (and the benchmark marked failed) when it
// did not succeed.
bool timedExecute(httplib::Client& client, const std::string& path, const std::string& body, Latencies& lat,
                  benchmark::State& state) {
  const auto start = Latencies::Clock::now();
  auto res = client.Post(path, body, "application/json");
  lat.Add(Latencies::Clock::now() - start);
  if (succeeded(res)) return true;
  state.SkipWithError("execute failed");
  return false;
}

void BM_NoChangeRunOverHTTP(benchmark::State& state) {
  BenchDaemon daemon;
  const std::string id = daemon.OpenDesign(kNodes, "design");
  auto client = clientOf(daemon);
  const std::string path = "/api/documents/" + id + "/execute";
  const std::string body = executeBody("1");
  Latencies lat;
  for (auto _ : state) {
    if (!timedExecute(*client, path, body, lat, state)) break;
  }
  lat.Report(state);
}
BENCHMARK(BM_NoChangeRunOverHTTP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1000)->Repetitions(3);

void BM_TenUpdatesOverHTTP(benchmark::State& state) {
  BenchDaemon daemon;
  const std::string id = daemon.OpenDesign(kNodes, "design");
  const std::vector<std::string> ids = tenNodes(daemon, id);
  auto client = clientOf(daemon);
  const std::string path = "/api/documents/" + id + "/execute";
  Latencies lat;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string body = executeBody(tenUpdates(ids, ++round));
    state.ResumeTiming();
    if (!timedExecute(*client, path, body, lat, state)) break;
  }
  lat.Report(state);
}
BENCHMARK(BM_TenUpdatesOverHTTP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500)->Repetitions(3);

void BM_SixteenClientsOverHTTP(benchmark::State& state) {
  constexpr int kClients = 16;
  const auto length = std::chrono::seconds(state.range(0));
  BenchDaemon daemon;
  std::vector<std::string> docs;
  for (int i = 0; i < kClients; ++i) docs.push_back(daemon.OpenDesign(kNodes, fmt::format("design-{}", i), i + 1));
  for (auto _ : state) {
    std::vector<std::unique_ptr<RawStream>> streams;
    std::vector<std::thread> readers;
    for (const std::string& id : docs) {
      streams.push_back(std::make_unique<RawStream>(daemon.server->Port(), "/api/documents/" + id + "/events",
                                                    daemon.cfg->Token));
      if (!streams.back()->Await("\"connected\"")) {
        state.SkipWithError("no event stream");
        return;
      }
    }
    for (auto& s : streams) readers.emplace_back([s = s.get()] { s->Drain(); });
    std::vector<Latencies> lat(kClients);
    std::atomic<int> errors{0};
    const auto end = Latencies::Clock::now() + length;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        const std::vector<std::string> ids = tenNodes(daemon, docs[c]);
        auto client = clientOf(daemon);
        const std::string path = "/api/documents/" + docs[c] + "/execute";
        for (int round = 1; Latencies::Clock::now() < end; ++round) {
          const std::string body = executeBody(tenUpdates(ids, round));
          const auto start = Latencies::Clock::now();
          auto res = client->Post(path, body, "application/json");
          lat[c].Add(Latencies::Clock::now() - start);
          if (!succeeded(res)) errors.fetch_add(1);
        }
      });
    }
    for (auto& t : clients) t.join();
    for (auto& s : streams) s->Shut();
    for (auto& t : readers) t.join();
    Latencies all;
    for (const Latencies& l : lat) all.Merge(l);
    all.Report(state);
    state.counters["requests"] = static_cast<double>(all.Count());
    state.counters["errors"] = errors.load();
  }
}
BENCHMARK(BM_SixteenClientsOverHTTP)->Arg(20)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
