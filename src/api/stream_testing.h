// Test helper: an event stream read from a raw socket as a browser's EventSource reads it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace vantle::api::testing {

// One open event stream: the answer's head, then the body with its chunk framing removed.
class StreamClient {
 public:
  StreamClient(int port, const std::string& target, const std::string& extra = "") {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return;
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\n" + extra + "\r\n";
    (void)!write(fd_, req.data(), req.size());
    while (raw_.find("\r\n\r\n") == std::string::npos && fill()) {
    }
    size_t end = raw_.find("\r\n\r\n");
    if (end == std::string::npos) return;
    head_ = raw_.substr(0, end + 2);
    raw_.erase(0, end + 4);
  }
  ~StreamClient() { Close(); }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  const std::string& Head() const { return head_; }

  // The body received so far once it holds want (or the wait ran out), chunk framing removed.
  std::string ReadUntil(const std::string& want, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + wait;
    while (body_.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
      dechunk();
      if (body_.find(want) != std::string::npos) break;
      if (!fill(50)) break;
    }
    dechunk();
    return body_;
  }

 private:
  // Reads what is there (waiting up to ms); false at the end of the connection.
  bool fill(int ms = 10000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    raw_.append(buf, static_cast<size_t>(n));
    return true;
  }
  void dechunk() {
    while (true) {
      size_t line = raw_.find("\r\n");
      if (line == std::string::npos) return;
      size_t size = std::stoul(raw_.substr(0, line), nullptr, 16);
      if (raw_.size() < line + 2 + size + 2) return;
      body_ += raw_.substr(line + 2, size);
      raw_.erase(0, line + 2 + size + 2);
    }
  }

  int fd_ = -1;
  std::string raw_;
  std::string head_;
  std::string body_;
};

}  // namespace vantle::api::testing
