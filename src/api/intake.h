// Reading requests off connections before they take a request task. New connections, and
// kept-alive ones between requests, wait here on one thread until a whole request head has
// arrived, and the body with it when its length is known and within the route's limit. Only
// then does the connection go to a task. A client that sends slowly therefore holds no task,
// and one that takes longer than the head or body time is dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantle::api {

// A connection with a whole request head read.
struct ReadyConnection {
  int fd = -1;
  // Everything read so far: the head, the body or its beginning, and any request the client
  // sent after it.
  std::string data;
  // Until when the rest of the body (what is not in data yet) may arrive.
  std::chrono::steady_clock::time_point body_deadline;
  // Requests answered on the connection before this one.
  size_t served = 0;
};

struct IntakeOptions {
  // How long a request head may take, from its first byte (from the accept for a new
  // connection).
  std::chrono::milliseconds head_timeout{10'000};
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds idle_timeout{2'000};
  // How long a body may take once its head is in.
  std::chrono::milliseconds body_timeout{60'000};
  // A longer head is refused (431).
  size_t max_head = 64 * 1024;
  // Bodies read ahead here, all connections together; a body that does not fit goes to its
  // task unread, where the body time still bounds it.
  size_t body_budget = size_t{256} << 20;
};

// How many body bytes the route of a request reads (-1: none).
using BodyLimit = std::function<int64_t(std::string_view method, std::string_view target)>;

// Whether data begins with a request the intake would hand over as it stands: a whole head,
// and the whole body when it is one the intake reads ahead. False for a head that waits for
// the go-ahead ("Expect: 100-continue") before its body: the intake gives that.
bool RequestReady(std::string_view data, const BodyLimit& limit);

class Intake {
 public:
  // Takes a connection whose request is ready; runs on the intake's thread, so it must only
  // hand the connection on.
  using Ready = std::function<void(ReadyConnection)>;

  Intake(IntakeOptions opts, BodyLimit limit, Ready ready);
  // Closes.
  ~Intake();
  Intake(const Intake&) = delete;
  Intake& operator=(const Intake&) = delete;

  // Takes over fd: a new connection (nothing served, data empty), or a kept-alive one after
  // its answers with whatever the client sent beyond the last request. After Stop, fd is
  // closed at once.
  void Add(int fd, std::string data, size_t served);
  // Closes every waiting connection and every one added later; hands nothing over any more
  // once Close has returned. Safe from any thread, any number of times.
  void Stop();
  // Stop, and waits until the intake's thread has ended.
  void Close();
  // Connections waiting for their request.
  size_t Waiting() const;

 private:
  enum class State { kIdle, kHead, kBody };
  struct Conn {
    std::string data;
    State state = State::kIdle;
    std::chrono::steady_clock::time_point deadline;
    size_t body_end = 0;  // kBody: data.size() once the whole request is in
    size_t reserved = 0;  // kBody: bytes of the budget held
    size_t served = 0;
  };
  struct Added {
    int fd;
    std::string data;
    size_t served;
  };

  void loop();
  // Reads what fd has; false when the connection ended.
  bool readFrom(int fd, Conn& c);
  // Moves c on with what it holds; true when its request is ready.
  bool advance(int fd, Conn& c);
  void handOver(int fd, Conn& c);
  void drop(int fd, Conn& c);

  const IntakeOptions opts_;
  const BodyLimit limit_;
  const Ready ready_;
  int epoll_ = -1;
  int wake_ = -1;  // eventfd: new connections or the stop

  mutable std::mutex mu_;
  std::vector<Added> added_;  // under mu_
  bool stopping_ = false;     // under mu_
  size_t waiting_ = 0;        // under mu_

  // The loop's own (its thread only).
  std::map<int, Conn> conns_;
  size_t buffered_ = 0;  // bytes of the budget held by bodies being read

  std::mutex join_mu_;
  std::thread thread_;
};

}  // namespace vantle::api
