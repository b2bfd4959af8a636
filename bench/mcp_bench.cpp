// The MCP server: tools/list answered through Serve over a fake backend (request line in,
// answer line out, over a socket pair), and execute calls through the real
// `vantle-daemon mcp --require-daemon` program against an in-process daemon, alternated with
// the same run posted straight to the daemon's execute route: what the tool server adds is one
// more hop through the mcp process (the document is opened by the first call only, while the
// daemon keeps it open; the open route's own figure is measured too).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/new_server.h"
#include "base/context.h"
#include "base/log.h"
#include "config/config.h"
#include "doc/document.h"
#include "engine/engine.h"
#include "fsx/testdir.h"
#include "json/write.h"
#include "mcp/server.h"
#include "netguard/client.h"

#include "bench_daemon.h"
#include "latencies.h"

extern char** environ;

namespace vantle::bench {
namespace {

// Reads one line (without its newline) from fd; empty at the end of input.
std::string readLine(int fd, std::string& pending) {
  for (;;) {
    size_t nl = pending.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      return line;
    }
    char buf[65536];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return {};
    pending.append(buf, static_cast<size_t>(n));
  }
}

bool writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n <= 0) return false;
    s.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

class fakeBackend : public mcp::Backend, public mcp::Commenter {
 public:
  base::Result<execute::RunResult> Execute(const base::Context&, const std::string&,
                                        const execute::Request&) override {
    return execute::RunResult{.success = true};
  }
  base::Result<json::Value> State(const base::Context&, const std::string&) override {
    return json::Value::Object();
  }
  base::Result<std::string> Skill(const base::Context&, const std::string&) override {
    return std::string();
  }
  base::Result<json::Value> Comments(const base::Context&, const std::string&, const std::string&,
                                     bool) override {
    return json::Value::Object();
  }
  base::Result<json::Value> ReplyComment(const base::Context&, const std::string&,
                                         const std::string&, const std::string&) override {
    return json::Value::Object();
  }
};

void BM_ToolsListThroughServe(benchmark::State& state) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  fakeBackend backend;
  std::thread server([&] {
    (void)mcp::ServeFDs(base::Background(), backend, base::Logger::Discard(), sv[1], sv[1]);
  });
  const std::string request = R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})" "\n";
  std::string pending;
  for (auto _ : state) {
    writeAll(sv[0], request);
    std::string answer = readLine(sv[0], pending);
    if (answer.find("reply_comment") == std::string::npos) {
      state.SkipWithError("no tool list");
      break;
    }
  }
  ::shutdown(sv[0], SHUT_WR);
  server.join();
  ::close(sv[0]);
  ::close(sv[1]);
}
BENCHMARK(BM_ToolsListThroughServe)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

using Daemon = BenchDaemon;

constexpr std::string_view kSnippet = "Print(GetPages().length);";

// The snippet posted straight to the daemon's execute route.
netguard::Request directExecute(const Daemon& daemon) {
  netguard::Request req;
  req.method = "POST";
  req.url = "http://" + daemon.cfg->Listen + "/api/documents/" + daemon.docID + "/execute";
  req.headers = {{"Authorization", "Bearer bench-token"}, {"Content-Type", "application/json"}};
  json::Value body = json::Value::Record();
  body.Set("input", kSnippet);
  req.body = *json::Write(body);
  return req;
}

void BM_ExecuteDirectRoute(benchmark::State& state) {
  Daemon daemon;
  // The same client the tool server uses: loopback allowed, connections kept alive.
  netguard::Client client(netguard::ClientOptions{.timeout = std::chrono::seconds(60), .allow_private = true});
  const netguard::Request req = directExecute(daemon);
  for (auto _ : state) {
    auto res = client.Do(base::Background(), req);
    if (!res || res->body.find("\"success\":true") == std::string::npos) {
      state.SkipWithError("execute failed");
      break;
    }
  }
}
BENCHMARK(BM_ExecuteDirectRoute)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_OpenDirectRoute(benchmark::State& state) {
  Daemon daemon;
  netguard::Client client(netguard::ClientOptions{.timeout = std::chrono::seconds(60), .allow_private = true});
  netguard::Request req;
  req.method = "POST";
  req.url = "http://" + daemon.cfg->Listen + "/api/documents";
  req.headers = {{"Authorization", "Bearer bench-token"}, {"Content-Type", "application/json"}};
  json::Value body = json::Value::Record();
  body.Set("path", daemon.docPath);
  req.body = *json::Write(body);
  for (auto _ : state) {
    auto res = client.Do(base::Background(), req);
    if (!res || res->status != 200) {
      state.SkipWithError("open failed");
      break;
    }
  }
}
BENCHMARK(BM_OpenDirectRoute)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The overhead figure: every iteration posts the snippet straight to the daemon's execute route
// and then sends it as an execute tool call through the mcp program, against the same daemon
// and document, each timed on its own. Alternating the two on one daemon keeps the load the
// machine is under, and the document's state, the same for both; the counters give each one's
// median and the median of the per-iteration differences (target: at most 1 ms).
void BM_ExecuteThroughMCP(benchmark::State& state) {
  Daemon daemon;
  int toChild[2], fromChild[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string listen = "VANTLE_LISTEN=" + daemon.cfg->Listen;
  std::string home = "VANTLE_HOME=" + daemon.home.Path();
  std::string token = "VANTLE_TOKEN=bench-token";
  std::string path = std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin");
  char* env[] = {listen.data(), home.data(), token.data(), path.data(), nullptr};
  char prog[] = VANTLE_DAEMON_BIN;
  char a1[] = "mcp";
  char a2[] = "--require-daemon";
  char* argv[] = {prog, a1, a2, nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, prog, &actions, nullptr, argv, env);
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  if (rc != 0) {
    state.SkipWithError("spawn vantle-daemon mcp");
    return;
  }
  json::Value args = json::Value::Record();
  args.Set("filePath", daemon.docPath);
  args.Set("input", kSnippet);
  json::Value params = json::Value::Record();
  params.Set("name", "execute");
  params.Set("arguments", args);
  const std::string request =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":)" + *json::Write(params) + "}\n";
  netguard::Client client(netguard::ClientOptions{.timeout = std::chrono::seconds(60), .allow_private = true});
  const netguard::Request direct = directExecute(daemon);

  std::string pending;
  // The first call opens the document in the mcp program; it is not what a later call costs.
  writeAll(toChild[1], request);
  const std::string first = readLine(fromChild[0], pending);
  Latencies viaMCP, viaRoute;
  std::vector<double> overhead;
  std::string failed = first.find("success") == std::string::npos ? "first call: " + first : "";
  for (auto _ : state) {
    if (!failed.empty()) break;
    auto start = Latencies::Clock::now();
    auto res = client.Do(base::Background(), direct);
    const auto routeTime = Latencies::Clock::now() - start;
    if (!res || res->body.find("\"success\":true") == std::string::npos) {
      failed = "direct route: " + (res ? res->body : res.error().Text());
      break;
    }
    start = Latencies::Clock::now();
    writeAll(toChild[1], request);
    std::string answer = readLine(fromChild[0], pending);
    const auto mcpTime = Latencies::Clock::now() - start;
    if (answer.find("success") == std::string::npos || answer.find("isError") != std::string::npos) {
      failed = "mcp: " + (answer.empty() ? std::string("no answer") : answer);
      break;
    }
    viaRoute.Add(routeTime);
    viaMCP.Add(mcpTime);
    overhead.push_back(std::chrono::duration<double, std::milli>(mcpTime - routeTime).count());
  }
  ::close(toChild[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fromChild[0]);
  if (!failed.empty()) {
    state.SkipWithError(("execute through mcp failed: " + failed.substr(0, 300)).c_str());
    return;
  }
  std::sort(overhead.begin(), overhead.end());
  state.counters["mcp_median_ms"] = viaMCP.Quantile(0.5);
  state.counters["route_median_ms"] = viaRoute.Quantile(0.5);
  state.counters["overhead_median_ms"] = overhead.empty() ? 0 : overhead[overhead.size() / 2];
}
BENCHMARK(BM_ExecuteThroughMCP)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench
BENCHMARK_MAIN();
