// How the daemon's HTTP server takes connections, against the real server and engine on
// loopback:
//
// BM_NewConnectionBurst: 64 clients open a new connection each at the same moment and ask
//   for /api/health; the time from the start to each answer (median, 99th percentile, worst)
//   over the rounds. Target: no answer near a second (a SYN retry behind a full backlog) and
//   no failures.
// BM_HealthWithSlowSenders: 400 connections send their requests (half of them) or their bodies
//   (the other half) a byte every 100 ms, while a client asks for /api/health on new
//   connections. Target: every health answer well within a second, while the slow ones are
//   still held.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench_daemon.h"
#include "latencies.h"

namespace vantle::bench {
namespace {

int dial(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void BM_NewConnectionBurst(benchmark::State& state) {
  constexpr int kClients = 64;
  BenchDaemon daemon;
  const int port = daemon.server->Port();
  Latencies lat;
  int failures = 0;
  for (auto _ : state) {
    std::barrier start(kClients + 1);
    std::vector<Latencies> mine(kClients);
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", port);
        client.set_tcp_nodelay(true);
        client.set_connection_timeout(20);
        client.set_read_timeout(20);
        start.arrive_and_wait();
        const auto t0 = Latencies::Clock::now();
        auto res = client.Get("/api/health");
        mine[c].Add(Latencies::Clock::now() - t0);
        if (!res || res->status != 200) failed.fetch_add(1);
      });
    }
    start.arrive_and_wait();
    for (auto& t : clients) t.join();
    for (const Latencies& l : mine) lat.Merge(l);
    failures += failed.load();
  }
  lat.Report(state);
  state.counters["max_ms"] = lat.Quantile(1.0);
  state.counters["failures"] = failures;
}
BENCHMARK(BM_NewConnectionBurst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

void BM_HealthWithSlowSenders(benchmark::State& state) {
  constexpr int kSlow = 400;
  BenchDaemon daemon;
  const int port = daemon.server->Port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string auth = "Authorization: Bearer " + daemon.cfg->Token + "\r\n";
  const std::string docPath = "/api/documents/" + daemon.docID + "/execute";
  // Half of them send a whole request a byte at a time (its head long enough to last the
  // benchmark); the other half send their head at once and then their body a byte at a time.
  const std::string slowHead = "GET /api/health HTTP/1.1\r\n" + host + "X-Pad: " +
                               std::string(4000, 'a') + "\r\n\r\n";
  const std::string body = "{\"input\":\"" + std::string(100000, ' ') + "\"}";
  const std::string slowBody = "POST " + docPath + " HTTP/1.1\r\n" + host + auth +
                               "Content-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n";
  struct Slow {
    int fd;
    const std::string* text;
    size_t sent;
  };
  const std::string bodyRequest = slowBody + body;
  std::vector<Slow> slow;
  for (int i = 0; i < kSlow; ++i) {
    int fd = dial(port);
    if (fd < 0) {
      state.SkipWithError("cannot connect");
      for (const Slow& s : slow) close(s.fd);
      return;
    }
    // Under way at once: the head's first byte, or the whole head of a slow body.
    size_t sent = i % 2 ? 1 : slowBody.size();
    (void)!send(fd, (i % 2 ? slowHead : slowBody).data(), sent, MSG_NOSIGNAL);
    slow.push_back({fd, i % 2 ? &slowHead : &bodyRequest, sent});
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop.load()) {
      for (Slow& s : slow) {
        if (s.sent < s.text->size() &&
            send(s.fd, s.text->data() + s.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
          ++s.sent;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // every slow one is under way
  Latencies lat;
  int failures = 0;
  for (auto _ : state) {
    httplib::Client client("127.0.0.1", port);  // a new connection every time
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(60);
    client.set_read_timeout(60);
    const auto t0 = Latencies::Clock::now();
    auto res = client.Get("/api/health");
    lat.Add(Latencies::Clock::now() - t0);
    if (!res || res->status != 200) ++failures;
  }
  stop = true;
  trickle.join();
  int held = 0;
  for (const Slow& s : slow) {
    pollfd p{s.fd, POLLIN, 0};
    if (poll(&p, 1, 0) == 0) ++held;  // nothing to read: neither answered nor closed
  }
  for (const Slow& s : slow) close(s.fd);
  lat.Report(state);
  state.counters["max_ms"] = lat.Quantile(1.0);
  state.counters["failures"] = failures;
  state.counters["slow_still_held"] = held;
}
BENCHMARK(BM_HealthWithSlowSenders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
