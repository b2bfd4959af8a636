/*
 * Tests the queue from one thread first, where each result is fixed, then with blocked and
 * competing threads. The threaded tests check counts, sums and the order within one producer,
 * since the interleaving of threads differs from run to run.
 */
#include "base/queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vantle::base {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

TEST(BoundedQueue, OfferRefusesWhenFullAndClearEmpties) {
  BoundedQueue<std::string> q(2);
  EXPECT_TRUE(q.TryPush("a"));
  EXPECT_TRUE(q.TryPush("b"));
  std::string c = "c";
  // std::move is just a cast; the queue checks for room before it constructs anything from the
  // item, so c keeps its text.
  EXPECT_FALSE(q.TryPush(std::move(c)));
  EXPECT_EQ(c, "c");  // a refused item is not consumed
  EXPECT_EQ(q.Size(), 2u);

  EXPECT_THAT(q.Clear(), ElementsAre("a", "b"));
  EXPECT_EQ(q.Size(), 0u);
  EXPECT_TRUE(q.TryPush(std::move(c)));
  EXPECT_EQ(q.TryPop(), "c");
  EXPECT_EQ(q.TryPop(), std::nullopt);
}

TEST(BoundedQueue, CloseRefusesPushesButDrainsWhatIsLeft) {
  BoundedQueue<int> q(4);
  q.TryPush(1);
  q.TryPush(2);
  q.Close();
  EXPECT_TRUE(q.Closed());
  EXPECT_FALSE(q.TryPush(3));
  // Push doesn't block here, since being closed ends its wait as well.
  EXPECT_FALSE(q.Push(3));
  EXPECT_EQ(q.Pop(), 1);
  EXPECT_EQ(q.PopFor(1h), 2);  // does not wait: an item is there
  EXPECT_EQ(q.Pop(), std::nullopt);
  EXPECT_EQ(q.PopFor(1h), std::nullopt);  // closed and empty: returns at once
}

TEST(BoundedQueue, PopForTimesOutOnAnEmptyQueue) {
  BoundedQueue<int> q(1);
  EXPECT_EQ(q.PopFor(1ms), std::nullopt);
}

TEST(BoundedQueue, CloseWakesBlockedConsumersAndProducers) {
  BoundedQueue<int> q(1);
  ASSERT_TRUE(q.TryPush(0));  // full, so the producer below blocks
  std::atomic<int> woke = 0;
  std::jthread producer([&] {
    EXPECT_FALSE(q.Push(1));
    ++woke;
  });
  // A second queue is needed: the producer blocks on a full one, the consumer on an empty one.
  BoundedQueue<int> empty(1);
  std::jthread consumer([&] {
    EXPECT_EQ(empty.Pop(), std::nullopt);
    ++woke;
  });
  // Give both threads time to block; the expectations hold either way.
  std::this_thread::sleep_for(20ms);
  // Without the two Close calls the joins below could wait forever.
  q.Close();
  empty.Close();
  producer.join();
  consumer.join();
  EXPECT_EQ(woke, 2);
}

// Producer p pushes p * 2000 + 1 to p * 2000 + 2000, so together the four push 1 to 8000 once
// each. The count catches lost or doubled items, and the sum, 8000 * 8001 / 2 = 32004000, catches
// wrong ones.
TEST(BoundedQueue, ManyProducersAndConsumersLoseNothing) {
  BoundedQueue<int> q(3);  // small, so producers block often
  constexpr int kProducers = 4, kConsumers = 4, kEach = 2000;
  std::atomic<long> sum = 0;
  std::atomic<int> count = 0;
  {
    std::vector<std::jthread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
      consumers.emplace_back([&] {
        while (auto v = q.Pop()) {
          sum += *v;
          ++count;
        }
      });
    }
    {
      // The inner scope joins the producers before Close, which would otherwise make their pushes
      // fail. The consumers are joined by the outer scope, after Close has let their loops end.
      std::vector<std::jthread> producers;
      for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
          for (int i = 1; i <= kEach; ++i) ASSERT_TRUE(q.Push(p * kEach + i));
        });
      }
    }
    q.Close();  // consumers drain and stop
  }
  const long n = kProducers * kEach;
  EXPECT_EQ(count, n);
  EXPECT_EQ(sum, n * (n + 1) / 2);
}

TEST(BoundedQueue, EachProducersItemsStayInOrder) {
  BoundedQueue<std::pair<int, int>> q(2);
  constexpr int kEach = 1000;
  std::jthread a([&] {
    for (int i = 0; i < kEach; ++i) q.Push({0, i});
  });
  std::jthread b([&] {
    for (int i = 0; i < kEach; ++i) q.Push({1, i});
  });
  // The next number expected from each producer. The two streams may mix freely, but with a single
  // consumer each must arrive in ascending order.
  int next[2] = {0, 0};
  for (int k = 0; k < 2 * kEach; ++k) {
    auto item = q.Pop();
    ASSERT_TRUE(item.has_value());
    ASSERT_EQ(item->second, next[item->first]++);
  }
}

}  // namespace
}  // namespace vantle::base
