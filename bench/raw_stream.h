// An event stream opened on a raw socket, read as the browser's EventSource reads it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace vantle::bench {

class RawStream {
 public:
  RawStream(int port, const std::string& target, const std::string& token) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return;
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    (void)!::write(fd_, req.data(), req.size());
  }
  ~RawStream() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawStream(const RawStream&) = delete;
  RawStream& operator=(const RawStream&) = delete;

  // Reads until want has arrived; what came after it is kept for the next call.
  bool Await(std::string_view want) {
    char buf[4096];
    for (;;) {
      if (size_t at = got_.find(want); at != std::string::npos) {
        got_.erase(0, at + want.size());
        return true;
      }
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      got_.append(buf, static_cast<size_t>(n));
    }
  }
  // Reads and drops whatever arrives until the stream ends or Shut is called; returns the
  // number of bytes read.
  size_t Drain() {
    char buf[16384];
    size_t total = got_.size();
    got_.clear();
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) return total;
      total += static_cast<size_t>(n);
    }
  }
  // Ends a Drain running on another thread.
  void Shut() { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_ = -1;
  std::string got_;
};

}  // namespace vantle::bench
