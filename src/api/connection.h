// Finding the socket of a request's connection, so that long waits (event streams) can tell
// that the client went away without writing to it. cpp-httplib does not hand the socket to
// handlers; the connection is found by its two addresses among the process's descriptors. The
// descriptor stays open while the request's handler runs on it.
#pragma once

#include <chrono>
#include <string_view>

namespace vantle::api {

// The descriptor of the TCP connection with these addresses, or -1.
int FindConnection(std::string_view local_addr, int local_port, std::string_view remote_addr,
                   int remote_port);

// True when the peer of fd closed its side (or the connection failed). False for fd < 0.
bool PeerClosed(int fd);

}  // namespace vantle::api

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vantle::api {

// Watches connections whose requests asked for it and runs a callback once when the peer goes
// away (checked every interval). One thread, started with the first watch.
class ConnectionWatch {
 public:
  explicit ConnectionWatch(std::chrono::milliseconds interval = std::chrono::milliseconds(100));
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // Runs on_gone (quick, non-blocking) once when the peer of fd closes. fd < 0 is never gone.
  uint64_t Add(int fd, std::function<void()> on_gone);
  // The same for the connection find names, looked for only when the watch is still there
  // after one interval: most requests are answered sooner, and finding a connection means
  // looking through every descriptor of the process. find runs once, on the watch's thread,
  // while the watch is there; the descriptor it names must stay open until Remove. A find that
  // gives -1 is never gone.
  uint64_t Add(std::function<int()> find, std::function<void()> on_gone);
  // Stops watching; on_gone may still run once if it was already being called.
  void Remove(uint64_t id);

 private:
  void loop(std::stop_token st);

  struct Entry {
    int fd;  // -2 until find has run
    std::function<int()> find;
    std::function<void()> on_gone;
    std::chrono::steady_clock::time_point added;
  };
  void addLocked(uint64_t id, Entry e);
  std::chrono::milliseconds interval_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::map<uint64_t, Entry> entries_;
  uint64_t next_ = 1;
  std::jthread thread_;
};

}  // namespace vantle::api
