// For tests: a fake image service on 127.0.0.1. Each path gets its own handler, which sees the
// whole request and may answer in chunks (a streamed answer); every request is recorded. It
// stops when it is destroyed.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "providers/clients.h"

namespace vantle::providers::testing {

struct Seen {
  std::string method;
  std::string path;    // without the query, escapes decoded
  std::string target;  // as sent: path and query
  std::string body;  // empty for a multipart form, which is read into files
  httplib::Headers headers;
  httplib::MultipartFormDataMap files;  // the parts of a multipart form, by name

  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class FakeService {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeService() {
    svr_.set_tcp_nodelay(true);
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
      Handler h;
      {
        std::lock_guard lock(mu_);
        seen_.push_back(Seen{req.method, req.path, req.target, req.body, req.headers, req.files});
        if (auto it = handlers_.find(req.path); it != handlers_.end()) {
          h = it->second;
        } else {
          h = fallback_;
        }
      }
      if (!h) {
        res.status = 404;
        res.set_content("no such path", "text/plain");
        return;
      }
      h(req, res);
    };
    svr_.Get(".*", dispatch);
    svr_.Post(".*", dispatch);
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
  }
  ~FakeService() {
    // A stop that comes before the server runs would be lost.
    for (int i = 0; i < 2000 && !svr_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    svr_.stop();
    if (thread_.joinable()) thread_.join();
  }
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string URL(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void On(const std::string& path, Handler h) {
    std::lock_guard lock(mu_);
    handlers_[path] = std::move(h);
  }
  // The handler of every path without one of its own.
  void Fallback(Handler h) {
    std::lock_guard lock(mu_);
    fallback_ = std::move(h);
  }
  // A fixed answer.
  void Reply(const std::string& path, int status, std::string body,
             std::string type = "application/json") {
    On(path, [status, body = std::move(body), type = std::move(type)](const httplib::Request&,
                                                                      httplib::Response& res) {
      res.status = status;
      res.set_content(body, type);
    });
  }

  std::vector<Seen> Requests() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  httplib::Server svr_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mu_;
  std::map<std::string, Handler> handlers_;
  Handler fallback_;
  std::vector<Seen> seen_;
};

// The first bytes of image files, enough for sniffing.
inline const std::string kPNGBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
inline const std::string kJPEGBytes("\xff\xd8\xff\xe0\0\x10JFIF", 10);

// Clients whose services all live at svc (the OpenRouter-style endpoint under "/or"), with
// downloads from local addresses allowed.
inline Clients LocalClients(const FakeService& svc) {
  Clients c;
  c.GeminiBaseURL = c.OpenAIBaseURL = c.AnthropicBaseURL = svc.URL();
  c.RecraftBaseURL = c.UnsplashBaseURL = c.OpenverseBaseURL = svc.URL();
  c.OpenRouterBaseURL = svc.URL("/or");
  c.Download = DownloadClient(true);
  return c;
}

}  // namespace vantle::providers::testing
