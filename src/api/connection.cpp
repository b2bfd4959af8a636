/*
 * Finds the socket of a connection by walking the process's descriptors, tells with a poll that
 * does not wait whether its peer has closed, and keeps a background thread that repeats this check
 * for a set of watches. Add stores an entry and wakes the thread; each round resolves entries that
 * are old enough, collects the callbacks of closed connections and runs them with the mutex
 * released. That mutex guards the entries and the id counter.
 */
#include "api/connection.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace vantle::api {
namespace {

bool sameEndpoint(const sockaddr_storage& ss, std::string_view addr, int port) {
  char buf[INET6_ADDRSTRLEN] = {};
  int p = -1;
  if (ss.ss_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    p = ntohs(in->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
    p = ntohs(in6->sin6_port);
  } else {
    return false;
  }
  return p == port && addr == buf;
}

// Whether fd is the connected socket with these two addresses.
bool isConnection(int fd, std::string_view local_addr, int local_port, std::string_view remote_addr,
                  int remote_port) {
  sockaddr_storage local{}, peer{};
  socklen_t ll = sizeof local, pl = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) return false;
  // Fails for a listening socket, which keeps the server's own listener out although its local
  // port matches.
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) return false;
  return sameEndpoint(local, local_addr, local_port) &&
         sameEndpoint(peer, remote_addr, remote_port);
}

}  // namespace

int FindConnection(std::string_view local_addr, int local_port, std::string_view remote_addr,
                   int remote_port) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* e = readdir(dir)) {
    // Skips "." and "..".
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    int fd = std::atoi(e->d_name);
    // The open directory is itself one of the listed descriptors.
    if (fd == dirfd(dir)) continue;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    if (isConnection(fd, local_addr, local_port, remote_addr, remote_port)) {
      found = fd;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool PeerClosed(int fd) {
  if (fd < 0) return false;
  // POLLRDHUP also reports a peer that has only shut down its sending side.
  pollfd p{fd, POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace vantle::api

namespace vantle::api {

ConnectionWatch::ConnectionWatch(std::chrono::milliseconds interval) : interval_(interval) {}

ConnectionWatch::~ConnectionWatch() {
  if (thread_.joinable()) {
    thread_.request_stop();
    cv_.notify_all();
    thread_.join();
  }
}

uint64_t ConnectionWatch::Add(int fd, std::function<void()> on_gone) {
  std::lock_guard lock(mu_);
  uint64_t id = next_++;
  // A negative fd still gets an id but no entry, so removing it later does nothing.
  if (fd >= 0) addLocked(id, Entry{fd, nullptr, std::move(on_gone), {}});
  return id;
}

uint64_t ConnectionWatch::Add(std::function<int()> find, std::function<void()> on_gone) {
  std::lock_guard lock(mu_);
  uint64_t id = next_++;
  addLocked(id, Entry{-2, std::move(find), std::move(on_gone), std::chrono::steady_clock::now()});
  return id;
}

// The caller holds mu_; a newly started loop waits for it until Add returns.
void ConnectionWatch::addLocked(uint64_t id, Entry e) {
  entries_.emplace(id, std::move(e));
  if (!thread_.joinable()) thread_ = std::jthread([this](std::stop_token st) { loop(st); });
  cv_.notify_all();
}

void ConnectionWatch::Remove(uint64_t id) {
  std::lock_guard lock(mu_);
  entries_.erase(id);
}

void ConnectionWatch::loop(std::stop_token st) {
  std::unique_lock lock(mu_);
  while (!st.stop_requested()) {
    if (entries_.empty()) {
      cv_.wait(lock, st, [&] { return !entries_.empty(); });
      continue;
    }
    // The predicate stays false so that an Add does not cut the interval short; a stop request
    // still ends the wait.
    cv_.wait_for(lock, st, interval_, [] { return false; });
    std::vector<std::function<void()>> gone;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.fd == -2) {
        if (now - it->second.added < interval_) {
          ++it;  // young: most likely answered before the next look
          continue;
        }
        // Found under the lock: while the watch is there its descriptor stays open.
        it->second.fd = it->second.find();
      }
      if (it->second.fd < 0) {
        it = entries_.erase(it);  // never gone
      } else if (PeerClosed(it->second.fd)) {
        gone.push_back(std::move(it->second.on_gone));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    // Callbacks run unlocked, so one may call Add or Remove without deadlock.
    lock.unlock();
    for (auto& fn : gone) {
      if (fn) fn();
    }
    lock.lock();
  }
}

}  // namespace vantle::api
