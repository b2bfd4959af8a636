// The daemon's memory under a long run of small edits: 2,000 script requests over HTTP on one
// document of about 5,000 nodes, each moving one node and retitling one text, so every request
// commits an undo step, autosaves and announces a change to an open event stream.
//
// Counters (MiB of resident memory of this process, which is the whole daemon):
//   rss_open: right after the document opened; rss_1000 and rss_2000: after 1,000 and 2,000
//   requests; ratio_1000 = rss_1000 / rss_open (target ≤ 3); growth_next_1000 = rss_2000 -
//   rss_1000 (target ≤ 20).
// It runs alone in its own program: the figures would otherwise carry what earlier benchmarks
// of the same process left behind.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "bench_daemon.h"
#include "json/write.h"
#include "raw_stream.h"
#include "schema/node.h"

namespace vantle::bench {
namespace {

double residentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_ResidentAfterEdits(benchmark::State& state) {
  const size_t nodes = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    BenchDaemon daemon;
    const std::string id = daemon.OpenDesign(nodes, "design");
    std::string frame, text;
    auto tree = *daemon.eng->Docs().Get(id)->Tree();
    (void)tree.Visit([&](json::Value node, json::Value, int, int) {
      if (frame.empty() && schema::NodeType(node) == "frame") frame = schema::NodeID(node);
      if (text.empty() && schema::NodeType(node) == "text") text = schema::NodeID(node);
      return base::Ok();
    });
    RawStream stream(daemon.server->Port(), "/api/documents/" + id + "/events", daemon.cfg->Token);
    if (!stream.Await("\"connected\"")) {
      state.SkipWithError("no event stream");
      return;
    }
    std::thread reader([&stream] { stream.Drain(); });
    const double open = residentMiB();

    httplib::Client client("127.0.0.1", daemon.server->Port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_bearer_token_auth(daemon.cfg->Token);
    const std::string path = "/api/documents/" + id + "/execute";
    int failures = 0;
    auto edits = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        const std::string code = fmt::format("Update(\"{}\", {{x: {}}});\nUpdate(\"{}\", {{content: \"Label {}\"}});",
                                             frame, i, text, i);
        auto res = client.Post(path, *json::Write(json::Value::Record({{"input", code}})), "application/json");
        if (!res || res->status != 200 || res->body.find("\"success\":true") == std::string::npos) ++failures;
      }
    };
    edits(0, 1000);
    const double after1000 = residentMiB();
    edits(1000, 2000);
    const double after2000 = residentMiB();
    stream.Shut();
    reader.join();
    if (failures > 0) state.SkipWithError(fmt::format("{} requests failed", failures).c_str());
    state.counters["rss_open"] = open;
    state.counters["rss_1000"] = after1000;
    state.counters["rss_2000"] = after2000;
    state.counters["ratio_1000"] = after1000 / open;
    state.counters["growth_next_1000"] = after2000 - after1000;
  }
}
BENCHMARK(BM_ResidentAfterEdits)->Arg(5000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
