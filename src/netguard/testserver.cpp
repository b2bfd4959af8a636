/*
 * Listens on a port the kernel picks and serves from one background thread, which Serve runs and
 * which calls Answer for each accepted connection. Answer reads a request, records it, looks its
 * target up among the routes and sends the reply. The routes and recorded requests are shared with
 * the test's threads under mu_. Waits in poll end at the server's deadline or when stop_fd_
 * becomes readable, so a silent client cannot hold up the destructor.
 */
#include "netguard/testserver.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vantle::netguard::testing {

namespace {

int MillisLeft(std::chrono::steady_clock::time_point end) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  // Clamped because poll takes a negative timeout as wait without end.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

// A failed setup step returns early with listen_fd_ still -1 and no thread started, so ok() is
// false.
TestServer::TestServer(std::string bind_addr, std::chrono::seconds life)
    : bind_addr_(std::move(bind_addr)), end_(std::chrono::steady_clock::now() + life) {
  const bool v6 = bind_addr_.find(':') != std::string::npos;
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_storage ss{};
  socklen_t len;
  if (v6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(ss);
    a.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, bind_addr_.c_str(), &a.sin6_addr);
    len = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(ss);
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, bind_addr_.c_str(), &a.sin_addr);
    len = sizeof a;
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
    ::close(fd);
    return;
  }
  // The port was left at 0 for bind, so the number actually assigned comes from getsockname.
  port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(ss).sin6_port
                   : reinterpret_cast<sockaddr_in&>(ss).sin_port);
  listen_fd_ = fd;
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Started last, since Serve reads both descriptors without a lock.
  thread_ = std::thread([this] { Serve(); });
}

TestServer::~TestServer() {
  if (stop_fd_ >= 0) {
    const uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
  }
  // Joined before the descriptors are closed, so the thread never polls a closed or reused number.
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

std::string TestServer::Url(const std::string& path) const {
  const bool v6 = bind_addr_.find(':') != std::string::npos;
  return v6 ? fmt::format("http://[{}]:{}{}", bind_addr_, port_, path)
            : fmt::format("http://{}:{}{}", bind_addr_, port_, path);
}

void TestServer::Handle(const std::string& path, Route route) {
  std::lock_guard lock(mu_);
  routes_[path] = std::move(route);
}

std::vector<std::string> TestServer::Requests() {
  std::lock_guard lock(mu_);
  return requests_;
}

void TestServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    const int n = ::poll(fds, 2, MillisLeft(end_));
    // The eventfd is never read, so once written it stays readable: a stop that ends Answer is
    // seen again here.
    if (n == 0 || fds[1].revents != 0) return;  // life over, or stopped
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const int conn = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    Answer(conn);
    ::close(conn);
  }
}

// Returning before the request is complete closes the connection with no reply and nothing
// recorded.
void TestServer::Answer(int fd) {
  // Read the head, then as much body as Content-Length says.
  std::string in;
  char buf[4096];
  size_t head_end = std::string::npos;
  size_t want = 0;
  for (;;) {
    // The 4 is the blank line's "\r\n\r\n": with head_end 40 and want 5, 49 bytes are needed.
    if (head_end != std::string::npos && in.size() >= head_end + 4 + want) break;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, std::min(MillisLeft(end_), 5000)) <= 0 || fds[1].revents != 0) return;
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r <= 0) return;
    in.append(buf, static_cast<size_t>(r));
    if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
      std::string lower = in.substr(0, head_end);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of "\r\ncontent-length:"; strtoul skips the space after it.
        want = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
      }
    }
  }
  const size_t sp1 = in.find(' ');
  const size_t sp2 = in.find(' ', sp1 + 1);
  // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving the 6 characters "/a?x=1"; a
  // route must match the query too.
  std::string target = sp1 == std::string::npos ? "" : in.substr(sp1 + 1, sp2 - sp1 - 1);
  Route route{404, {}, "not found", false};
  {
    std::lock_guard lock(mu_);
    requests_.push_back(in);
    // Copied, so the reply is sent without holding mu_.
    if (auto it = routes_.find(target); it != routes_.end()) route = it->second;
  }
  if (route.hang) {
    pollfd stop = {stop_fd_, POLLIN, 0};
    ::poll(&stop, 1, MillisLeft(end_));
    return;
  }
  std::string out = fmt::format("HTTP/1.1 {} X\r\nContent-Length: {}\r\nConnection: close\r\n",
                                route.status, route.body.size());
  for (const auto& [name, value] : route.headers) out += name + ": " + value + "\r\n";
  out += "\r\n" + route.body;
  size_t off = 0;
  while (off < out.size()) {
    // send may take only part of the data, and MSG_NOSIGNAL turns a vanished client into an error
    // instead of a SIGPIPE.
    const ssize_t w = ::send(fd, out.data() + off, out.size() - off, MSG_NOSIGNAL);
    if (w <= 0) return;
    off += static_cast<size_t>(w);
  }
}

}  // namespace vantle::netguard::testing
