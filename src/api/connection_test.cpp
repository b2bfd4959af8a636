/*
 * Checks the descriptor search and the watch thread against real TCP connections made to a
 * loopback listener inside the test process. Both ends of a connection are therefore descriptors
 * of the same process, and the client's port tells one connection from another. The watch tests
 * count calls of find and on_gone in atomics, since both run on the watch's thread.
 */
#include "api/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace vantle::api {
namespace {

// A loopback listener and the two ends of connections made to it.
struct LoopbackListener {
  int listener = -1;
  int port = 0;
  LoopbackListener() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one and getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "no loopback listener";
    }
    port = ntohs(a.sin_port);
  }
  ~LoopbackListener() { ::close(listener); }
  struct Ends {
    int client = -1, server = -1;
    int client_port = 0;
  };
  // One thread can play both sides because connect completes through the listen queue before
  // accept4 is called. The caller closes both ends.
  Ends Connect() {
    Ends e;
    e.client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(e.client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE();
    socklen_t len = sizeof a;
    ::getsockname(e.client, reinterpret_cast<sockaddr*>(&a), &len);
    e.client_port = ntohs(a.sin_port);
    e.server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return e;
  }
};

TEST(FindConnection, FindsEachConnectionAgainAndNeverAClosedOnesSuccessor) {
  LoopbackListener lo;
  LoopbackListener::Ends a = lo.Connect(), b = lo.Connect();
  ASSERT_GE(a.server, 0);
  ASSERT_GE(b.server, 0);
  auto find = [&](const LoopbackListener::Ends& e) {
    return FindConnection("127.0.0.1", lo.port, "127.0.0.1", e.client_port);
  };
  // Each found, and found again.
  EXPECT_EQ(find(a), a.server);
  EXPECT_EQ(find(a), a.server);
  EXPECT_EQ(find(b), b.server);
  EXPECT_EQ(find(a), a.server);
  // The client's port is right but the local port is not: both ends must match.
  EXPECT_EQ(FindConnection("127.0.0.1", lo.port + 1, "127.0.0.1", a.client_port), -1);

  // Its descriptor closed and taken by a new connection, the old one is not found there.
  const int old_fd = a.server;
  ::close(a.server);
  ::close(a.client);
  LoopbackListener::Ends c = lo.Connect();
  // Both of the old numbers were free: the new client socket took the lower one, and accept4 then
  // got the old server's.
  ASSERT_EQ(c.server, old_fd);  // the lowest free number
  EXPECT_EQ(find(a), -1);
  EXPECT_EQ(find(c), c.server);

  EXPECT_FALSE(PeerClosed(c.server));
  ::close(c.client);
  EXPECT_TRUE(PeerClosed(c.server));
  for (int fd : {b.client, b.server, c.server}) ::close(fd);
}

// Waits up to 10 s for done.
template <typename F>
bool settlesWithin(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(ConnectionWatch, ALookedForConnectionIsFoundOnlyOnceItOutlivesAnInterval) {
  LoopbackListener lo;
  LoopbackListener::Ends a = lo.Connect(), b = lo.Connect();
  ConnectionWatch watch(std::chrono::milliseconds(50));
  std::atomic<int> finds_a{0}, finds_b{0}, finds_none{0}, gone_a{0}, gone_none{0};

  // Answered at once: never looked for.
  const uint64_t quick = watch.Add([&] { return ++finds_b, b.server; }, [] {});
  watch.Remove(quick);

  const uint64_t slow = watch.Add([&] { return ++finds_a, a.server; }, [&] { ++gone_a; });
  const uint64_t lost = watch.Add([&] { return ++finds_none, -1; }, [&] { ++gone_none; });
  ASSERT_TRUE(settlesWithin([&] { return finds_a == 1 && finds_none == 1; }));
  // Four intervals, enough for a second find or a false on_gone to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(gone_a, 0);
  ::close(a.client);
  ASSERT_TRUE(settlesWithin([&] { return gone_a == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Each looked for once, each gone at most once; a connection not found is never gone.
  EXPECT_EQ(finds_a, 1);
  EXPECT_EQ(finds_none, 1);
  EXPECT_EQ(finds_b, 0);
  EXPECT_EQ(gone_a, 1);
  EXPECT_EQ(gone_none, 0);
  // Both entries have already left the watch by now, and removing an absent id does nothing.
  watch.Remove(slow);
  watch.Remove(lost);
  for (int fd : {a.server, b.client, b.server}) ::close(fd);
}

}  // namespace
}  // namespace vantle::api
