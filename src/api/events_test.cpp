// The document event stream, read from a raw socket as a browser's EventSource reads it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/daemon_testing.h"
#include "api/render_routes.h"
#include "api/server_testing.h"
#include "api/stream_testing.h"
#include "doc/doc_testing.h"
#include "doc/manager.h"

namespace vantle::api {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using testing::D;
using testing::Daemon;

// Polls every 5 ms for up to 10 s, because the server ends streams on its own threads and the
// tests cannot tell when. The last call after the deadline counts a change that arrived during the
// final sleep.
template <class F>
bool eventually(F pred) {
  auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

using testing::StreamClient;

// Checks the wire format byte for byte: first the head, then the opening frame, then one real
// change caused through the API.
TEST(EventsRoute, ConnectedFirstThenEachChangeAsAFrame) {
  Daemon daemon;
  auto d = daemon.Open(R"([{"id": "card", "type": "frame", "width": 10, "height": 10}])");
  ASSERT_EQ(d->Revision(), 1);
  StreamClient stream(daemon.port(), D(d->ID()) + "/events");
  EXPECT_THAT(stream.Head(), HasSubstr("HTTP/1.1 200"));
  EXPECT_THAT(stream.Head(), HasSubstr("Content-Type: text/event-stream\r\n"));
  EXPECT_THAT(stream.Head(), HasSubstr("Cache-Control: no-cache\r\n"));
  EXPECT_THAT(stream.Head(), ::testing::Not(HasSubstr("Connection: close")));
  // Revision 1 is the one asserted above, so the opening frame tells the client which state it
  // starts from.
  const std::string connected = "data: {\"type\":\"connected\",\"data\":{\"revision\":1}}\n\n";
  EXPECT_TRUE(stream.ReadUntil("\n\n").starts_with(connected)) << "the first bytes";

  // The js delimiter is needed because the script text itself holds a parenthesis followed by a
  // quote, which would end a plain raw string.
  auto run = daemon.Post(D(d->ID()) + "/execute", R"js({"input": "Update(\"card\", {x: 5})"})js");
  ASSERT_TRUE(run);
  ASSERT_EQ(run->status, 200) << run->body;
  // The fixture's own change may still be on its way when the stream subscribes; the run's
  // change is the one of revision 2.
  std::string body = stream.ReadUntil("\"revision\":2");
  size_t at = body.find("\"revision\":2");
  ASSERT_NE(at, std::string::npos) << body;
  // Works back from the match to the start of its frame, then forward to the blank line; the 2
  // keeps both newlines in the cut.
  size_t start = body.rfind("data: ", at);
  std::string frame = body.substr(start, body.find("\n\n", at) + 2 - start);
  EXPECT_TRUE(frame.starts_with("data: {\"type\":\"changed\",\"data\":{")) << frame;
  EXPECT_THAT(frame, HasSubstr("\"actor\":\"external\""));
  // Frames are exactly "data: <json>" and a blank line: no ids, retries or comments.
  for (size_t line = 0; line < body.size();) {
    size_t end = body.find("\n\n", line);
    ASSERT_NE(end, std::string::npos) << body;
    std::string one = body.substr(line, end - line);
    EXPECT_TRUE(one.starts_with("data: {") && one.find('\n') == std::string::npos) << one;
    line = end + 2;
  }
}

// A browser's EventSource cannot set request headers, so the query is the one place left for it to
// put the token. The same path without the token must answer 401.
TEST(EventsRoute, ATokenInTheQueryOpensTheStream) {
  Daemon daemon("s3cret");
  auto d = daemon.Open("[]");
  StreamClient without(daemon.port(), D(d->ID()) + "/events");
  EXPECT_THAT(without.Head(), HasSubstr("HTTP/1.1 401"));
  StreamClient with(daemon.port(), D(d->ID()) + "/events?token=s3cret");
  EXPECT_THAT(with.Head(), HasSubstr("HTTP/1.1 200"));
  EXPECT_THAT(with.ReadUntil("\n\n"), HasSubstr("\"connected\""));
}

TEST(EventsRoute, ClosingTheDocumentLeavesTheStreamOpenAndSilent) {
  Daemon daemon;
  auto d = daemon.Open("[]");
  {
    // The inner block sets how long the client stays connected: leaving it closes the socket, and
    // the count of open streams must then fall to 0.
    StreamClient stream(daemon.port(), D(d->ID()) + "/events");
    ASSERT_THAT(stream.ReadUntil("\n\n"), HasSubstr("connected"));
    // The test still holds d, so it can notify a document the manager has already forgotten.
    daemon.eng().Docs().Forget(d->ID());
    d->Notify(doc::Event{"saved", {}});
    // This waits for something that must not come, so the short limit is the time the test spends
    // here whenever it passes.
    std::string after = stream.ReadUntil("saved", 300ms);
    EXPECT_THAT(after, ::testing::Not(HasSubstr("saved")));
    EXPECT_EQ(daemon.server().OpenStreams(), 1u);
  }
  EXPECT_TRUE(eventually([&] { return daemon.server().OpenStreams() == 0; }));
}

// The stream over a document of a plain manager, watched from the subscription's side.
struct Watched {
  doc::testing::Home home;
  std::unique_ptr<doc::Manager> manager = doc::NewManager(home.cfg);
  std::shared_ptr<doc::Document> d = *manager->Create("W");
  // Held weakly so that the test does not keep the queue alive itself: expired() turns true once
  // the stream and the bus have both let go.
  std::weak_ptr<doc::EventQueue> queue;
  std::atomic<int> unsubscribed{0};
  // Declared last, so it is destroyed first: its handler reaches d, queue and unsubscribed through
  // this.
  testing::RunningServer srv{{}, [this](Server& s) {
                               ASSERT_TRUE(s.Handle("GET /api/stream", [this](Call& c) {
                                 streamDocumentEvents(c, *d, [this] {
                                   doc::Subscription sub = d->Subscribe();
                                   queue = sub.events;
                                   // The capture copies the old function before the assignment
                                   // replaces it, so the wrapper counts the call and then still
                                   // leaves the bus.
                                   sub.unsubscribe = [this, leave = sub.unsubscribe] {
                                     ++unsubscribed;
                                     leave();
                                   };
                                   return sub;
                                 });
                               }));
                             }};
  // The body runs before any member is destroyed, so the manager closes while the server is still
  // up.
  ~Watched() { manager->Close(); }
};

// A new document starts at revision 0, and an event with empty data is sent without a data member.
TEST(StreamDocumentEvents, AClientThatLeavesIsUnsubscribed) {
  Watched w;
  {
    StreamClient stream(w.srv.port(), "/api/stream");
    ASSERT_THAT(stream.ReadUntil("\n\n"), HasSubstr("\"revision\":0"));
    w.d->Notify(doc::Event{"saved", {}});
    EXPECT_THAT(stream.ReadUntil("saved"), HasSubstr("data: {\"type\":\"saved\"}\n\n"));
    EXPECT_FALSE(w.queue.expired());
  }
  EXPECT_TRUE(eventually([&] { return w.srv.server().OpenStreams() == 0; }));
  // Read without waiting, so this also demands that a stream has left the bus by the time it drops
  // out of OpenStreams, and that it left exactly once.
  EXPECT_EQ(w.unsubscribed.load(), 1);
  // The bus no longer holds the stream's queue: nothing keeps it alive.
  EXPECT_TRUE(eventually([&] { return w.queue.expired(); }));
}

TEST(StreamDocumentEvents, StoppingTheServerEndsTheStreamAndUnsubscribes) {
  Watched w;
  // This client stays connected throughout, so the stream can end here through the server's stop
  // alone.
  StreamClient stream(w.srv.port(), "/api/stream");
  ASSERT_THAT(stream.ReadUntil("\n\n"), HasSubstr("connected"));
  w.srv.server().Stop();
  EXPECT_TRUE(eventually([&] { return w.unsubscribed.load() == 1; }));
}

}  // namespace
}  // namespace vantle::api
