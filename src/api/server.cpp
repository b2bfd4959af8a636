#include "api/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "api/connection.h"
#include "api/guard.h"
#include "api/intake.h"
#include "api/respond.h"
#include "api/task_pool.h"
#include "api/urlpath.h"
#include "json/parse.h"
#include "webui/handler.h"

namespace vantle::api {
namespace {

using HR = httplib::Server::HandlerResponse;

// Methods whose body cpp-httplib hands to a content reader.
bool readerMethod(std::string_view m) { return m == "POST" || m == "PUT" || m == "PATCH"; }

bool carriesBody(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return true;
  return req.get_header_value<uint64_t>("Content-Length") > 0;
}

// How long a write may wait for the client to take what was sent before.
constexpr std::chrono::seconds kWriteTimeout{5};

// A task's view of its connection: what the intake read ahead first, then the socket itself,
// every read bounded by the time left for the request's body.
class ConnStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;
  ConnStream(int fd, std::string data, Clock::time_point deadline)
      : fd_(fd), buf_(std::move(data)), deadline_(deadline) {}

  bool is_readable() const override { return pos_ < buf_.size() || ready(POLLIN, 0); }
  bool is_writable() const override { return ready(POLLOUT, msOf(kWriteTimeout)); }

  ssize_t read(char* ptr, size_t size) override {
    if (pos_ < buf_.size()) {
      size_t n = std::min(size, buf_.size() - pos_);
      std::memcpy(ptr, buf_.data() + pos_, n);
      pos_ += n;
      return static_cast<ssize_t>(n);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0 || !ready(POLLIN, static_cast<int>(left.count()))) return -1;
    ssize_t n;
    do {
      n = ::recv(fd_, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  ssize_t write(const char* ptr, size_t size) override {
    noteAnswerHead(std::string_view(ptr, size));
    if (!ready(POLLOUT, msOf(kWriteTimeout))) return -1;
    ssize_t n;
    do {
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) endpoint(ss, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) endpoint(ss, ip, port);
  }
  socket_t socket() const override { return fd_; }

  // What was read ahead and not used: the beginning of the client's next request.
  std::string Rest() { return buf_.substr(pos_); }
  // True when the answer said "Connection: close" (a handler does so when it left a body
  // unread, which must not be taken for the next request).
  bool ClosedByAnswer() const { return closes_; }

 private:
  // cpp-httplib writes an answer's status line and headers in one piece (after an interim
  // "100 Continue", when there is one).
  void noteAnswerHead(std::string_view data) {
    if (head_seen_ || !data.starts_with("HTTP/1.") || data.size() < 12 || data[9] == '1') return;
    head_seen_ = true;
    std::string_view head = data.substr(0, data.find("\r\n\r\n"));
    closes_ = head.find("\r\nConnection: close") != std::string_view::npos;
  }

  static int msOf(std::chrono::milliseconds d) { return static_cast<int>(d.count()); }

  bool ready(short what, int timeout_ms) const {
    pollfd p{fd_, what, 0};
    int n;
    do {
      n = ::poll(&p, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & what) != 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
  }

  // The address as FindConnection compares it.
  static void endpoint(const sockaddr_storage& ss, std::string& ip, int& port) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
      auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
      ::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
      port = ntohs(in->sin_port);
    } else if (ss.ss_family == AF_INET6) {
      auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
      ::inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
      port = ntohs(in6->sin6_port);
    }
    ip = buf;
  }

  int fd_;
  std::string buf_;
  size_t pos_ = 0;
  Clock::time_point deadline_;
  bool head_seen_ = false;
  bool closes_ = false;
};

// Runs each job at once, on the thread that enqueues it: cpp-httplib's accept loop hands every
// new connection over to the intake that way, which takes no time.
class InlineQueue final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

}  // namespace

// cpp-httplib's server with its connection handling replaced: accepted connections go to the
// intake, and requests are answered on our own tasks, one request at a time.
class HttpCore final : public httplib::Server {
 public:
  explicit HttpCore(std::function<void(int)> on_accept) : on_accept_(std::move(on_accept)) {}
  int ListenSocket() const { return svr_sock_; }
  // Reads one request from strm (its head is there already) and writes its answer; false
  // when the connection failed. closed: the request or its answer ends the connection.
  bool Process(httplib::Stream& strm, bool close_connection, bool& closed) {
    return process_request(strm, close_connection, closed, nullptr);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    on_accept_(sock);
    return true;
  }
  std::function<void(int)> on_accept_;
};

// ---- Call ----

Call::Call(const httplib::Request& r, httplib::Response& s, Server* server, std::string path,
           PathValues values, int64_t limit, const httplib::ContentReader* reader,
           base::Context ctx, base::CancelFunc cancel)
    : req(r),
      res(s),
      server_(server),
      path_(std::move(path)),
      values_(std::move(values)),
      limit_(limit),
      reader_(reader),
      ctx_(std::move(ctx)),
      cancel_(std::move(cancel)) {}

Call::~Call() {
  if (watch_) server_->watch_->Remove(*watch_);
  cancel_();
}

const base::Context& Call::Context() {
  if (!watch_) {
    if (fd_ != -2) {
      watch_ = server_->watch_->Add(fd_, cancel_);
    } else {
      // Looked for by the watch, only if this call is still running after its first interval.
      watch_ = server_->watch_->Add(
          [local = req.local_addr, local_port = req.local_port, remote = req.remote_addr,
           remote_port = req.remote_port] {
            return FindConnection(local, local_port, remote, remote_port);
          },
          cancel_);
    }
  }
  return ctx_;
}

std::string Call::PathValue(std::string_view name) const {
  for (const auto& [k, v] : values_) {
    if (k == name) return v;
  }
  return "";
}

base::Result<std::string> Call::Body() {
  if (body_) return *body_;
  if (limit_ == kNoBody || !reader_) {
    body_ = limit_ == kNoBody ? std::string() : req.body;
    return *body_;
  }
  std::string data;
  bool over = false;
  size_t limit = static_cast<size_t>(limit_);
  // Past the limit the rest is read and dropped, up to kDrainBytes, rather than the connection
  // closed under a client that is still sending: a client that cannot finish writing never
  // reads the 413 that explains why.
  constexpr size_t kDrainBytes = size_t{256} << 20;
  size_t dropped = 0;
  bool ok = (*reader_)([&](const char* chunk, size_t n) {
    if (over || data.size() + n > limit) {
      if (!over) std::string().swap(data);
      over = true;
      dropped += n;
      return dropped <= kDrainBytes;
    }
    data.append(chunk, n);
    return true;
  });
  consumed_ = ok;
  if (over) {
    body_ = base::Fail(ErrBodyTooLarge);
  } else if (!ok) {
    body_ = base::Fail("read request body: connection failed");
  } else {
    body_ = std::move(data);
  }
  return *body_;
}

base::Result<json::Value> Call::JSONBody() {
  std::string body = TRY(Body());
  return json::Parse(body);
}

bool Call::ClientGone() const {
  if (fd_ == -2) fd_ = FindConnection(req.local_addr, req.local_port, req.remote_addr, req.remote_port);
  return PeerClosed(fd_);
}

// ---- Server ----

Server::Server(ServerOptions opts)
    : opts_(std::move(opts)), log_(opts_.logger ? *opts_.logger : base::Default()) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  stop_ctx_ = std::move(ctx);
  cancel_stop_ = std::move(cancel);

  watch_ = std::make_unique<ConnectionWatch>();
  std::shared_ptr<const config::Config> cfg = opts_.config;
  web_ = std::make_unique<webui::Handler>(opts_.web ? *opts_.web : webui::Dist(),
                                          [cfg] { return cfg->Token; });

  size_t threads = opts_.threads == 0 ? 1 : opts_.threads;
  tasks_ = std::make_unique<TaskPool>(threads);
  IntakeOptions intake;
  intake.head_timeout = kHeadTimeout;
  intake.idle_timeout = kKeepAlive;
  intake.body_timeout = kBodyTimeout;
  bodyLimit_ = [this](std::string_view method, std::string_view target) -> int64_t {
    if (!readerMethod(method)) return kNoBody;
    std::optional<Router::Match> m = router_.Find(method, RawPath(target));
    return m ? routes_[m->id].limit : kNoBody;
  };
  intake_ = std::make_unique<Intake>(
      intake, bodyLimit_,
      [this](ReadyConnection conn) {
        auto c = std::make_shared<ReadyConnection>(std::move(conn));
        tasks_->enqueue([this, c] { serveConnection(*c); });
      });
  http_ = std::make_unique<HttpCore>([this](int fd) { intake_->Add(fd, {}, 0); });
  http_->new_task_queue = [] { return new InlineQueue; };
  // SO_REUSEADDR only: a restarted daemon may bind over TIME_WAIT, but two daemons can never
  // share one port (which SO_REUSEPORT, cpp-httplib's default, would allow).
  http_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Without it Nagle's algorithm delays every answer on a kept-alive connection.
  http_->set_tcp_nodelay(true);
  // The times a request may take are the intake's and the body reads' (kHeadTimeout,
  // kBodyTimeout); nothing else times out, so event streams stay open. These two only go into
  // the Keep-Alive header of the answers.
  http_->set_keep_alive_timeout(kKeepAlive.count());
  http_->set_keep_alive_max_count(kMaxRequestsPerConnection);
  http_->set_payload_max_length(static_cast<size_t>(kDefaultBodyLimit));
  http_->set_exception_handler([this](const httplib::Request&, httplib::Response& res,
                                     std::exception_ptr) {
    log_.Error("request handler failed");
    writeError(res, 500, "internal error");
  });

  http_->set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return preRoute(req, res); });
  auto reader = [this](const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& content) { withBody(req, res, content); };
  http_->Post(".*", reader);
  http_->Put(".*", reader);
  http_->Patch(".*", reader);

  // The catch-all: unknown API paths, the web client, and everything else refused.
  (void)Handle("/", [this](Call& call) { fallback(call); });
}

Server::~Server() {
  Stop();
  if (accept_.joinable()) accept_.join();
  // The intake hands nothing more over once closed; the requests still running then finish,
  // and their connections, handed back to the stopped intake, close.
  intake_->Close();
  tasks_->shutdown();
}

void Server::serveConnection(ReadyConnection& conn) {
  std::string data = std::move(conn.data);
  auto deadline = conn.body_deadline;
  for (size_t served = conn.served;; ++served) {
    ConnStream strm(conn.fd, std::move(data), deadline);
    bool closed = false;
    const bool last = Stopping() || served + 1 >= kMaxRequestsPerConnection;
    bool ok = http_->Process(strm, last, closed);
    if (!ok || closed || last || Stopping() || strm.ClosedByAnswer()) {
      ::shutdown(conn.fd, SHUT_RDWR);
      ::close(conn.fd);
      return;
    }
    data = strm.Rest();
    if (!nextRequest(conn.fd, data)) {
      intake_->Add(conn.fd, std::move(data), served + 1);
      return;
    }
    deadline = std::chrono::steady_clock::now() + kBodyTimeout;
  }
}

bool Server::nextRequest(int fd, std::string& data) {
  const auto until = std::chrono::steady_clock::now() + kLinger;
  char buf[16 * 1024];
  while (!RequestReady(data, bodyLimit_)) {
    // A head that is still incomplete at this size is the intake's to refuse.
    if (data.size() > 64 * 1024) return false;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    timespec ts{0, static_cast<long>(left.count()) * 1000};
    pollfd p{fd, POLLIN, 0};
    if (::ppoll(&p, 1, &ts, nullptr) <= 0) return false;
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    // An end or a failure is the intake's to find too: it closes the connection, after the
    // request that came before the end, if that is whole.
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
  }
  return true;
}

base::Status Server::Handle(std::string_view pattern, Handler handler, int64_t body_limit) {
  size_t id = routes_.size();
  TRY(router_.Add(pattern, id));
  routes_.push_back({std::move(handler), body_limit});
  return base::Ok();
}

base::Result<std::string> Server::Bind(std::string_view addr) {
  auto split = TRY(SplitHostPort(addr));
  auto [host, port_text] = split;
  int port = 0;
  if (!port_text.empty()) {
    char* end = nullptr;
    long p = std::strtol(port_text.c_str(), &end, 10);
    if (*end != '\0' || p < 0 || p > 65535) return base::Failf("listen tcp {}: invalid port", addr);
    port = static_cast<int>(p);
  }
  errno = 0;
  int bound = 0;
  if (port == 0) {
    bound = http_->bind_to_any_port(host);
  } else {
    bound = http_->bind_to_port(host, port) ? port : -1;
  }
  if (bound <= 0) {
    int e = errno;
    std::string why = e ? std::strerror(e) : "cannot bind";
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return base::Failf("listen tcp {}: bind: {}", addr, why);
  }
  // cpp-httplib listens with a backlog of 5: a burst of new connections (a page loading, a
  // few clients starting together) overflows it, and the connections left over wait for the
  // client's SYN retry, a second or more. Listening again only sets the backlog.
  if (::listen(http_->ListenSocket(), SOMAXCONN) != 0) {
    return base::Failf("listen tcp {}: listen: {}", addr, std::strerror(errno));
  }
  port_ = bound;
  bool v6 = host.find(':') != std::string::npos;
  return v6 ? fmt::format("[{}]:{}", host, bound) : fmt::format("{}:{}", host, bound);
}

base::Status Server::Serve() {
  if (port_ == 0) return base::Fail("serve: not bound");
  if (in_serve_.exchange(true)) return base::Fail("serve: already serving");
  if (stopping_.load()) {
    serve_returned_.store(true);
    return base::Ok();
  }
  accept_ = std::thread([this] {
    bool ok = http_->listen_after_bind();
    {
      std::lock_guard lock(state_mu_);
      accept_ok_ = ok;
      serve_returned_.store(true);
    }
    state_cv_.notify_all();
  });
  std::unique_lock lock(state_mu_);
  state_cv_.wait(lock, [&] { return socket_stopped_ || serve_returned_.load(); });
  if (!socket_stopped_ && !accept_ok_ && !stopping_.load()) return base::Fail("serve: accept failed");
  return base::Ok();
}

void Server::Stop() {
  stopping_.store(true);
  cancel_stop_();
  intake_->Stop();
  std::lock_guard lock(stop_mu_);
  {
    std::lock_guard state(state_mu_);
    if (socket_stopped_) return;
  }
  // cpp-httplib forgets a stop that comes before its accept loop runs; keep trying until the
  // loop is running (then stop it) or Serve has seen the flag and returned.
  while (true) {
    if (http_->is_running()) {
      http_->stop();
      {
        std::lock_guard state(state_mu_);
        socket_stopped_ = true;
      }
      state_cv_.notify_all();
      return;
    }
    if (!in_serve_.load() || serve_returned_.load()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

HR Server::preRoute(const httplib::Request& req, httplib::Response& res) {
  // Answers go out uncompressed. Every client is on this machine, where compression only costs:
  // cpp-httplib compresses whatever a client accepts, and its brotli encoder runs at the slowest
  // quality, 100 to 350 ms for a 50 KB render or document answer. The request is the server's
  // own object (cpp-httplib hands it to this hook as const only), so the header may be dropped.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
  std::string_view raw = RawPath(req.target);
  auto answer = [&]() {
    // A body that nobody read would be taken for the next request on this connection.
    if (carriesBody(req)) res.set_header("Connection", "close");
    return HR::Handled;
  };
  if (raw.empty() || raw.front() != '/') {
    writeError(res, 400, "bad request target");
    return answer();
  }
  std::optional<std::string> path = UnescapePath(raw);
  if (!path) {
    writeError(res, 400, "invalid URL escape");
    return answer();
  }
  // Unclean paths go back to the client in their clean form before the guard looks at them,
  // so every later step sees one canonical path.
  std::string clean = CleanRequestPath(*path);
  if (CleanRequestPath(raw) != raw || clean != *path) {
    std::string location = EscapePath(clean);
    if (std::string_view q = RawQuery(req.target); !q.empty()) location += "?" + std::string(q);
    res.status = 301;
    res.set_header("Location", location);
    return answer();
  }
  if (!Guard(req, *path, *opts_.config, res)) return answer();

  std::optional<Router::Match> m = router_.Find(req.method, raw);
  if (!m) {  // cannot happen while the catch-all is registered
    writeError(res, 404, "not found");
    return answer();
  }
  const Route& route = routes_[m->id];
  if (route.limit != kNoBody && readerMethod(req.method)) {
    // The body is read by the content-reader hook (withBody), which matches again.
    return HR::Unhandled;
  }
  run(route, req, res, std::move(*path), std::move(m->values), nullptr);
  return answer();
}

void Server::withBody(const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) {
  std::string_view raw = RawPath(req.target);
  std::optional<std::string> path = UnescapePath(raw);
  std::optional<Router::Match> m = path ? router_.Find(req.method, raw) : std::nullopt;
  if (!m) {
    writeError(res, 404, "not found");
    res.set_header("Connection", "close");
    return;
  }
  run(routes_[m->id], req, res, std::move(*path), std::move(m->values), &reader);
}

void Server::run(const Route& route, const httplib::Request& req, httplib::Response& res,
                 std::string path, PathValues values, const httplib::ContentReader* reader) {
  auto [ctx, cancel] = base::WithCancel(stop_ctx_);
  Call call(req, res, this, std::move(path), std::move(values), route.limit, reader,
            std::move(ctx), std::move(cancel));
  route.handler(call);
  // A body over the route's limit is the client's mistake of size, whatever the route made of
  // the body it could not read; routes with a message of their own have answered 413 already.
  if (call.body_ && !*call.body_ && base::Is(call.body_->error(), ErrBodyTooLarge) &&
      res.status != 413) {
    writeError(res, 413, fmt::format("request body is larger than {} bytes", route.limit));
  }
  if (reader && !call.consumed_ && carriesBody(req)) res.set_header("Connection", "close");
}

void Server::fallback(Call& call) {
  const std::string& method = call.req.method;
  if (call.Path().starts_with("/api/")) {
    writeError(call.res, 404, fmt::format("unknown endpoint {} {}", method, call.Path()));
    return;
  }
  if (method == "GET" || method == "HEAD") {
    web_->Serve(call.req, call.Path(), call.res);
    return;
  }
  writeError(call.res, 405, "method not allowed");
}

void Server::StreamEvents(Call& call, std::vector<std::string> initial, EventSource next,
                          std::function<void()> on_end) {
  std::vector<StreamFrame> frames;
  frames.reserve(initial.size());
  for (std::string& data : initial) frames.push_back({std::move(data), std::nullopt});
  FrameSource source = [next = std::move(next)](std::chrono::milliseconds wait,
                                                StreamFrame& frame) {
    frame.id.reset();
    return next(wait, frame.data);
  };
  StreamEvents(call, std::move(frames), std::move(source), std::move(on_end));
}

void Server::StreamEvents(Call& call, std::vector<StreamFrame> initial, FrameSource next,
                          std::function<void()> on_end) {
  struct State {
    Server* server;
    int fd;
    std::vector<StreamFrame> initial;
    FrameSource next;
    std::function<void()> on_end;
  };
  if (streams_.fetch_add(1) >= opts_.max_streams) {
    streams_.fetch_sub(1);
    if (on_end) on_end();
    writeError(call.res, 503, "too many event streams");
    return;
  }
  auto st = std::make_shared<State>();
  st->server = this;
  st->fd = FindConnection(call.req.local_addr, call.req.local_port, call.req.remote_addr,
                          call.req.remote_port);
  st->initial = std::move(initial);
  st->next = std::move(next);
  st->on_end = std::move(on_end);

  call.res.status = 200;
  call.res.set_header("Cache-Control", "no-cache");
  // No Connection header from here: HTTP/1.1 keeps the connection by default, and cpp-httplib
  // writes its own (Keep-Alive, or "Connection: close" when it closes), which a second one
  // could contradict.
  auto append = [](std::string& out, const StreamFrame& f) {
    if (f.id) {
      out += "id: ";
      out += std::to_string(*f.id);
      out += '\n';
    }
    out += "data: ";
    out += f.data;
    out += "\n\n";
  };
  auto send = [append](httplib::DataSink& sink, const StreamFrame& f) {
    std::string frame;
    append(frame, f);
    return sink.write(frame.data(), frame.size());
  };
  call.res.set_chunked_content_provider(
      "text/event-stream",
      [st, send, append](size_t, httplib::DataSink& sink) {
        if (!st->initial.empty()) {
          // A long replay goes out in large writes, not one small chunk per event.
          constexpr size_t batch = 64 * 1024;
          std::string buf;
          for (const StreamFrame& f : st->initial) {
            append(buf, f);
            if (buf.size() >= batch) {
              if (!sink.write(buf.data(), buf.size())) return false;
              buf.clear();
            }
          }
          if (!buf.empty() && !sink.write(buf.data(), buf.size())) return false;
          st->initial.clear();
          return true;
        }
        while (true) {
          if (st->server->Stopping()) {
            sink.done();
            return true;
          }
          if (PeerClosed(st->fd)) return false;
          StreamFrame frame;
          switch (st->next(st->server->opts_.stream_poll, frame)) {
            case Next::kEvent:
              return send(sink, frame);
            case Next::kClosed:
              sink.done();
              return true;
            case Next::kIdle:
              break;
          }
        }
      },
      [st](bool) {
        if (st->on_end) st->on_end();
        st->server->streams_.fetch_sub(1);
      });
}

}  // namespace vantle::api
