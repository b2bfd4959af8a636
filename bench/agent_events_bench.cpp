// The agent event stream of a session holding its full 5,000 events: from the request to the
// last byte of the replay, over loopback, as the web client reconnects to a long conversation.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "agent/agent_testing.h"
#include "agent/manager.h"
#include "bench_daemon.h"

namespace vantle::bench {
namespace {

struct EventsFixture {
  BenchDaemon daemon;
  std::string target;
  std::string last;  // the text that ends the replay: the final event's frame

  EventsFixture() {
    auto fake = std::make_shared<agent::FakeBackend>("claude");
    // A long conversation: text, thinking and tool events of everyday sizes.
    for (int i = 0; i < 5200; ++i) {
      agent::Event e;
      switch (i % 3) {
        case 0:
          e.type = "text";
          e.text = fmt::format("Step {}: I moved the header into the card and set its gap to 16 "
                               "so that the spacing matches the rest of the page.", i);
          break;
        case 1:
          e.type = "thinking";
          e.text = "Checking the layout of the card before the next change.";
          break;
        default:
          e.type = "tool";
          e.itemID = fmt::format("call-{}", i);
          e.tool = agent::ToolCall{.kind = "mcp",
                                   .server = "vantle",
                                   .name = "execute",
                                   .input = json::Value::Record({{"input", "Update('card', {gap: 16})"}}),
                                   .output = "ok",
                                   .status = "completed"};
      }
      fake->script.push_back(std::move(e));
    }
    daemon.eng->AgentRuns().useAgents(agent::NewManager(base::Logger::Discard(), {fake}));
    agent::RunRequest req;
    req.docID = daemon.docID;
    req.backend = "claude";
    req.prompt = "a long conversation";
    auto s = daemon.eng->AgentRuns().Agents().Run(req);
    if (!s || !daemon.eng->AgentRuns().Agents().Await(base::Background(), {(*s)->Info().id}))
      std::abort();
    // The run stops counting as running just before its "ended" is recorded.
    auto events = (*s)->Events();
    for (int i = 0; i < 1000 && events.back().type != agent::kEventEnded; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      events = (*s)->Events();
    }
    if (events.size() != agent::maxEvents || events.back().type != agent::kEventEnded) std::abort();
    target = "/api/agent/sessions/" + (*s)->Info().id + "/events";
    last = fmt::format("\"seq\":{},\"type\":\"ended\"", events.back().seq);
  }
};

EventsFixture& fixture() {
  static EventsFixture f;
  return f;
}

// Opens the stream on a raw socket and reads until the last event arrived; the bytes read.
size_t readReplay(int port, const std::string& target, const std::string& last) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) std::abort();
  const std::string req = fmt::format(
      "GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer bench-token\r\n\r\n",
      target, port);
  if (::write(fd, req.data(), req.size()) != static_cast<ssize_t>(req.size())) std::abort();
  std::string got;
  char buf[65536];
  while (got.find(last, got.size() > 4096 ? got.size() - 4096 : 0) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) std::abort();
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) std::abort();
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return got.size();
}

void BM_AgentEventReplay5000(benchmark::State& state) {
  EventsFixture& f = fixture();
  size_t bytes = 0;
  for (auto _ : state) bytes = readReplay(f.daemon.server->Port(), f.target, f.last);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AgentEventReplay5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vantle::bench

BENCHMARK_MAIN();
