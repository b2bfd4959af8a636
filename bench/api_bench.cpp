// The HTTP API end to end: POST /api/documents/{id}/execute with a small snippet, over one
// kept-alive loopback connection, against the real server, engine and document manager. Reports
// the latency per request (median over repetitions) and requests per second.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "api/new_server.h"
#include "base/context.h"
#include "base/log.h"
#include "config/config.h"
#include "doc/document.h"
#include "engine/engine.h"
#include "fsx/testdir.h"
#include "json/parse.h"

namespace vantle::bench {
namespace {

struct Daemon {
  fsx::TestDir home;
  std::shared_ptr<config::Config> cfg = std::make_shared<config::Config>();
  std::shared_ptr<engine::Engine> eng;
  std::unique_ptr<api::Server> server;
  std::thread serving;
  std::string docID;

  Daemon() {
    cfg->Home = home.Path();
    cfg->Renderer = "none";
    cfg->DisableWebFonts = true;
    cfg->Token = "bench-token";
    eng = engine::Engine::New(cfg, base::Logger::Discard());
    server = std::move(*api::NewServer(eng, base::Logger::Discard(), {.config = cfg}));
    cfg->Listen = *server->Bind("127.0.0.1:0");
    serving = std::thread([this] { (void)server->Serve(); });
    auto d = eng->Create(base::Background(), "bench");
    docID = (*d)->ID();
  }
  ~Daemon() {
    server->Stop();
    serving.join();
    eng->Close();
  }
};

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

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
