// A tiny HTTP/1.1 server for tests, on a loopback address only. It answers one connection at
// a time from fixed routes and closes each connection after its answer. It stops when it is
// destroyed or its life runs out, whichever comes first.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantle::netguard::testing {

struct Route {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Hold the connection without answering until the server stops.
  bool hang = false;
};

class TestServer {
 public:
  // bind_addr: "127.0.0.1" or "::1".
  explicit TestServer(std::string bind_addr = "127.0.0.1",
                      std::chrono::seconds life = std::chrono::seconds(20));
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool ok() const { return listen_fd_ >= 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port><path>" (brackets for IPv6).
  std::string Url(const std::string& path) const;

  void Handle(const std::string& path, Route route);

  // Every request received so far, raw (request line, headers, body).
  std::vector<std::string> Requests();

 private:
  void Serve();
  void Answer(int fd);

  std::string bind_addr_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  int port_ = 0;
  std::chrono::steady_clock::time_point end_;
  std::mutex mu_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace vantle::netguard::testing
