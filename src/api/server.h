// The daemon's HTTP server: cpp-httplib with its defaults fixed for a long-running local daemon,
// our own route table, and the request guard in front of it.
//
// Every request goes, inside cpp-httplib's pre-routing hook: raw target → clean-path redirect
// (before anything else, so "/." or "/index.html/." can never pass for a static file) → guard →
// route table. Routes that read a body do so through a reader that stops at the route's limit,
// so an over-long body fails recognisably (ErrBodyTooLarge) instead of filling memory. Request
// targets are never logged: the token may ride in the query.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <condition_variable>
#include <thread>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "api/connection.h"
#include "api/router.h"
#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "config/config.h"
#include "json/value.h"
#include "platform/embed/embed.h"

namespace vantle::engine {
class Engine;
}

namespace vantle::webui {
class Handler;
}

namespace vantle::settings {
class Service;
}

namespace vantle::api {

// The error a body read fails with once more than the route's limit arrived.
inline const base::Error ErrBodyTooLarge{"http: request body too large"};

// Body limits of a route: kNoBody reads nothing; kDefaultBodyLimit bounds the routes whose
// bodies are scripts, edit lists and documents (generous, but never unbounded).
inline constexpr int64_t kNoBody = -1;
inline constexpr int64_t kDefaultBodyLimit = int64_t{256} << 20;

class Server;
class HttpCore;
class Intake;
class TaskPool;
struct ReadyConnection;

// One request on its way through a route handler.
class Call {
 public:
  const httplib::Request& req;
  httplib::Response& res;

  // The URL path, percent-decoded and clean.
  std::string_view Path() const { return path_; }
  // The value of a "{name}" or "{name...}" segment; "" when the route has none by that name.
  std::string PathValue(std::string_view name) const;

  // The whole body, read at most once, within the route's limit. Over the limit: an error
  // that Is ErrBodyTooLarge. A route without a body (kNoBody) reads "".
  base::Result<std::string> Body();
  // Body parsed as JSON; read or parse errors come back as they are.
  base::Result<json::Value> JSONBody();

  // Ends when the server stops or the client goes away; handlers pass it to the engine's work
  // so that an abandoned request stops the work that honours it.
  const base::Context& Context();
  // True once the client closed its side of the connection.
  bool ClientGone() const;

  Server& server() const { return *server_; }

  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

 private:
  friend class Server;
  Call(const httplib::Request& r, httplib::Response& s, Server* server, std::string path,
       PathValues values, int64_t limit, const httplib::ContentReader* reader,
       base::Context ctx, base::CancelFunc cancel);

  Server* server_;
  std::string path_;
  PathValues values_;
  int64_t limit_;
  const httplib::ContentReader* reader_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::optional<uint64_t> watch_;  // registered with the server's connection watch
  std::optional<base::Result<std::string>> body_;
  bool consumed_ = false;
  mutable int fd_ = -2;  // the connection's socket once looked up; -1 when not found
};

using Handler = std::function<void(Call&)>;

// The handler of a route group that takes the service it uses along with the call. The
// service is borrowed: its owner outlives the server.
template <class S>
Handler WithService(S& service, void (*fn)(Call&, S&)) {
  return [&service, fn](Call& call) { fn(call, service); };
}

// What an event source has for the stream after waiting.
enum class Next { kEvent, kIdle, kClosed };
// Waits up to `wait` for the next event; on kEvent puts the event's JSON text into data.
using EventSource = std::function<Next(std::chrono::milliseconds wait, std::string& data)>;

// One event of a stream: its JSON text and, for streams whose clients track a position, its
// id ("id: <id>" before the data).
struct StreamFrame {
  std::string data;
  std::optional<int64_t> id;
};
// EventSource for frames: on kEvent fills frame.
using FrameSource = std::function<Next(std::chrono::milliseconds wait, StreamFrame& frame)>;

struct ServerOptions {
  // The daemon facade the routes were registered against, kept alive with every service they
  // took from it; the document lookups shared by the route groups read its documents. Built and
  // closed by its owner, never by the server.
  std::shared_ptr<engine::Engine> engine;
  // The shared settings record; the guard reads Token, AllowedOrigins and Listen on every
  // request. Required.
  std::shared_ptr<const config::Config> config;
  // Nothing: the process's default logger.
  std::optional<base::Logger> logger;
  // The web client's files; nullptr: the build compiled into the program.
  const embed::Tree* web = nullptr;
  // Request tasks. A connection holds one while a request of its is being answered, an event
  // stream for its life; while it waits for a request, or sends one, it holds none.
  size_t threads = 128;
  // Open event streams at most; beyond it a stream answers 503, so streams can never take
  // every task.
  size_t max_streams = 64;
  // How long an event stream waits on its source before it checks the client and the server.
  std::chrono::milliseconds stream_poll{200};
  // The settings service of the settings routes; null when it could not be built at start
  // (those routes then answer 503).
  std::shared_ptr<::vantle::settings::Service> settings;
};

class Server {
 public:
  explicit Server(ServerOptions opts);
  // Stops the server and waits for the requests still running. Serve must have returned (or
  // never been called) before destruction.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Registers a route: pattern "METHOD /path/{id}" (see router.h), its handler and body limit.
  // Register every route before Serve; the table does not change while serving. Errors for a
  // malformed or duplicate pattern. A body limit only applies to POST, PUT and PATCH.
  base::Status Handle(std::string_view pattern, Handler handler, int64_t body_limit = kNoBody);

  // Binds the listening socket ("host:port"; port 0 picks a free one) with SO_REUSEADDR only,
  // so a second daemon cannot share the port, and the system's usual backlog. Returns the
  // bound address ("127.0.0.1:9373", "[::1]:9373"). Connections wait in the backlog until
  // Serve.
  base::Result<std::string> Bind(std::string_view addr);
  // The bound port, 0 before Bind.
  int Port() const { return port_; }

  // Serves on the bound socket until Stop, and returns as soon as the server stops accepting;
  // requests still running finish in the background (their contexts are cancelled, event
  // streams end, connections waiting for a request close at once) and the destructor waits
  // for them. Ok on a normal stop; returns at once when Stop came first. Call it once.
  base::Status Serve();
  // Stops accepting and ends event streams; never lost, even before Serve starts. Safe from
  // any thread, any number of times.
  void Stop();

  // How long an idle kept-alive connection stays open.
  static constexpr std::chrono::seconds kKeepAlive{2};
  // How long a client may take to send a request head, from the connection's opening or from
  // the head's first byte; and its body once the head is in. A slower client is dropped.
  static constexpr std::chrono::seconds kHeadTimeout{10};
  static constexpr std::chrono::seconds kBodyTimeout{60};
  // Requests on one kept-alive connection: a page of the web client makes hundreds.
  static constexpr size_t kMaxRequestsPerConnection = 100'000;
  // How long a task that answered a request waits for the client's next one before it hands
  // the connection back to the intake: a client that sends its requests one after the other
  // is then served without a hand-over between them.
  static constexpr std::chrono::milliseconds kLinger{5};
  bool Stopping() const { return stopping_.load(); }

  // Sends text/event-stream: each of initial, then each event of next, as "data: <json>\n\n",
  // until the client leaves, a write fails, the source closes or the server stops. on_end
  // runs exactly once when the stream ends, however it ends (unsubscribe there). When max
  // streams are open it answers 503 instead (on_end still runs).
  void StreamEvents(Call& call, std::vector<std::string> initial, EventSource next,
                    std::function<void()> on_end = {});
  // The same with frames: a frame with an id is written as "id: <id>\ndata: <json>\n\n".
  void StreamEvents(Call& call, std::vector<StreamFrame> initial, FrameSource next,
                    std::function<void()> on_end = {});

  engine::Engine* engine() const { return opts_.engine.get(); }
  const config::Config& config() const { return *opts_.config; }
  const base::Logger& log() const { return log_; }
  size_t OpenStreams() const { return streams_.load(); }
  // The settings service, or null; fixed at construction.
  ::vantle::settings::Service* settings() const { return opts_.settings.get(); }

 private:
  friend class Call;
  struct Route {
    Handler handler;
    int64_t limit;
  };

  httplib::Server::HandlerResponse preRoute(const httplib::Request& req, httplib::Response& res);
  void withBody(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader);
  void run(const Route& route, const httplib::Request& req, httplib::Response& res,
           std::string path, PathValues values, const httplib::ContentReader* reader);
  void fallback(Call& call);
  // Answers the request that is ready on the connection, then hands the connection back to the
  // intake for its next request, or closes it.
  void serveConnection(ReadyConnection& conn);
  // Reads what the client sends within kLinger after an answer, into data; true when data
  // then holds a request ready to answer on this task. False also when the client closed.
  bool nextRequest(int fd, std::string& data);

  ServerOptions opts_;
  base::Logger log_;
  std::unique_ptr<webui::Handler> web_;
  std::unique_ptr<ConnectionWatch> watch_;
  Router router_;
  std::vector<Route> routes_;
  std::unique_ptr<HttpCore> http_;
  std::unique_ptr<TaskPool> tasks_;
  std::unique_ptr<Intake> intake_;
  std::function<int64_t(std::string_view, std::string_view)> bodyLimit_;  // of a request
  int port_ = 0;

  base::Context stop_ctx_;
  base::CancelFunc cancel_stop_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> in_serve_{false};
  std::atomic<bool> serve_returned_{false};  // the accept loop has ended (or never ran)
  std::mutex stop_mu_;                        // one Stop at a time
  std::mutex state_mu_;
  std::condition_variable state_cv_;
  bool socket_stopped_ = false;  // under state_mu_
  bool accept_ok_ = true;        // under state_mu_
  std::thread accept_;
  std::atomic<size_t> streams_{0};
};

}  // namespace vantle::api
