// Test fixtures: a Server on a free loopback port serving on its own thread, a small web tree,
// and a raw HTTP/1.1 client that sends request targets exactly as written.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "api/server.h"
#include "base/log.h"
#include "platform/embed/embed.h"

namespace vantle::api::testing {

inline constexpr char kIndex[] = "<html><head><title>t</title></head><body>app</body></html>";
inline constexpr char kScript[] = "console.log(1)";

inline const embed::Tree& WebTree() {
  static const embed::Entry entries[] = {
      {"assets/app-1a2b3c.js", reinterpret_cast<const unsigned char*>(kScript),
       sizeof kScript - 1, sizeof kScript - 1, false},
      {"index.html", reinterpret_cast<const unsigned char*>(kIndex), sizeof kIndex - 1,
       sizeof kIndex - 1, false},
  };
  static const embed::Tree tree{entries};
  return tree;
}

class RunningServer {
 public:
  // routes registers handlers before serving; cfg is completed with the bound address.
  explicit RunningServer(config::Config cfg = {}, std::function<void(Server&)> routes = {},
                         ServerOptions opts = {})
      : cfg_(std::make_shared<config::Config>(std::move(cfg))) {
    opts.config = cfg_;
    opts.logger = base::Logger::Discard();
    if (!opts.web) opts.web = &WebTree();
    server_ = std::make_unique<Server>(std::move(opts));
    if (routes) routes(*server_);
    auto bound = server_->Bind("127.0.0.1:0");
    EXPECT_TRUE(bound.has_value()) << (bound ? "" : bound.error().Text());
    if (bound) cfg_->Listen = *bound;
    thread_ = std::thread([this] { served_ = server_->Serve(); });
  }
  ~RunningServer() {
    server_->Stop();
    thread_.join();
  }

  Server& server() { return *server_; }
  // The shared settings record; change it only between requests.
  config::Config& config() { return *cfg_; }
  int port() const { return server_->Port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port());
    c.set_url_encode(false);
    c.set_connection_timeout(5);
    c.set_read_timeout(10);
    return c;
  }

 private:
  std::shared_ptr<config::Config> cfg_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  base::Status served_;
};

struct RawAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// Sends "METHOD target HTTP/1.1" with a Host header, the extra header lines (each ending in
// "\r\n"), "Connection: close" and body, and reads the answer until the server closes.
inline RawAnswer RawRequest(int port, const std::string& method, const std::string& target,
                            const std::string& extra_headers = "",
                            const std::string& body = "") {
  RawAnswer out;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return out;
  }
  // extra_headers may bring its own Host line (to test the host check).
  bool own_host = extra_headers.starts_with("Host:") || extra_headers.find("\r\nHost:") != std::string::npos;
  std::string req = method + " " + target + " HTTP/1.1\r\n" +
                    (own_host ? "" : "Host: 127.0.0.1:" + std::to_string(port) + "\r\n") +
                    extra_headers + "Connection: close\r\n\r\n" + body;
  (void)!write(fd, req.data(), req.size());
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  size_t end = text.find("\r\n\r\n");
  if (end == std::string::npos || text.size() < 12) return out;
  out.status = std::stoi(text.substr(9, 3));
  size_t line = text.find("\r\n") + 2;
  while (line < end) {
    size_t next = text.find("\r\n", line);
    std::string h = text.substr(line, next - line);
    size_t colon = h.find(':');
    std::string name = h.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t v = colon + 1;
    while (v < h.size() && h[v] == ' ') ++v;
    out.headers[name] = h.substr(v);
    line = next + 2;
  }
  out.body = text.substr(end + 4);
  return out;
}

}  // namespace vantle::api::testing
