// The per-document event bus and its delivery task.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "doc/manager.h"

namespace vantle::doc {
namespace {

using testing::Home;
using testing::Next;
using testing::NextTypes;

Event Numbered(int n) { return Event{"e" + std::to_string(n), json::Value::Object({{"n", n}})}; }

struct BusFixture {
  Home home;
  Manager m{home.cfg};
  std::shared_ptr<Document> d = *m.Create("bus");
};

TEST(Bus, CollapsesAWaitingQueueIntoResync) {
  BusFixture f;
  auto sub = f.d->Subscribe();
  {
    // Hold the delivery task up, as a long commit would, with one event in its hands.
    auto state = DocumentTestPeer::HoldState(*f.d);
    f.d->Notify(Event{"warm-up", {}});
    while (DocumentTestPeer::Queued(*f.d) != 0) std::this_thread::yield();
    for (int i = 1; i <= 1030; ++i) f.d->Notify(Numbered(i));
    EXPECT_EQ(DocumentTestPeer::Queued(*f.d), 7u);
  }
  EXPECT_EQ(NextTypes(sub, 8),
            (std::vector<std::string>{"warm-up", "resync", "e1025", "e1026", "e1027", "e1028",
                                      "e1029", "e1030"}));
  EXPECT_EQ(sub.events->Size(), 0u);
}

TEST(Bus, FullSubscriberIsEmptiedAndToldToResync) {
  BusFixture f;
  auto slow = f.d->Subscribe();
  auto reader = f.d->Subscribe();
  for (int i = 1; i <= 65; ++i) {
    f.d->Notify(Numbered(i));
    // One delivery at a time, so the reader never fills up.
    EXPECT_EQ(Next(reader).Type, "e" + std::to_string(i));
  }
  EXPECT_EQ(slow.events->Size(), 2u);
  EXPECT_EQ(NextTypes(slow, 2), (std::vector<std::string>{"resync", "e65"}));

  // A full queue that is to receive a resync ends up holding exactly one.
  for (int i = 1; i <= 64; ++i) f.d->Notify(Numbered(i));
  f.d->Notify(Event{kResync, {}});
  f.d->Notify(Event{"marker", {}});
  while (Next(reader).Type != "marker") {
  }
  EXPECT_EQ(NextTypes(slow, 2), (std::vector<std::string>{"resync", "marker"}));
  EXPECT_EQ(slow.events->Size(), 0u);
}

TEST(Bus, UnsubscribedQueueReceivesNothingAndStaysOpen) {
  BusFixture f;
  auto gone = f.d->Subscribe();
  auto reader = f.d->Subscribe();
  gone.unsubscribe();
  gone.unsubscribe();
  f.d->Notify(Event{"after", {}});
  EXPECT_EQ(Next(reader).Type, "after");
  EXPECT_EQ(gone.events->Size(), 0u);
  EXPECT_FALSE(gone.events->Closed());
  // Leaving after the document is gone is harmless too.
  auto late = f.d->Subscribe();
  f.m.Close();
  f.d.reset();
  late.unsubscribe();
}

TEST(Bus, NothingIsDeliveredAfterClose) {
  BusFixture f;
  auto sub = f.d->Subscribe();
  f.d->Notify(Event{"before", {}});
  EXPECT_EQ(Next(sub).Type, "before");
  f.d->Close();  // the delivery task has ended when this returns
  f.d->Notify(Event{"after", {}});
  EXPECT_EQ(sub.events->Size(), 0u);
  EXPECT_FALSE(sub.events->Closed());
}

TEST(Bus, EventJSONLeavesEmptyDataOut) {
  EXPECT_EQ(testing::Text(Event{"resync", {}}.ToJSON()), R"({"type":"resync"})");
  EXPECT_EQ(testing::Text(Event{"x", json::Value::Object()}.ToJSON()), R"({"type":"x"})");
  EXPECT_EQ(testing::Text(Numbered(3).ToJSON()), R"({"type":"e3","data":{"n":3}})");
}

}  // namespace
}  // namespace vantle::doc
