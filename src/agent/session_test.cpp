/*
 * Checks how a session records events and shares them: numbering and the memory limit, time
 * stamps, when the store's record is saved, and what subscribers receive. The tests drive emit
 * directly, with no backend or run involved, and read the outcome through the getters, the queues
 * or the store's files. A fake clock supplies the times, so they can be compared exactly.
 */
#include "agent/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "agent/store.h"
#include "base/clock.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

using namespace std::chrono_literals;

// Without a store the session works in memory only, which is enough for the tests that do not look
// at files.
std::shared_ptr<Session> newSession(base::Clock& clock, std::shared_ptr<Store> store = nullptr) {
  SessionInfo info{.id = "00000000000000aa",
                   .docID = "d1",
                   .backend = "fake",
                   .title = "t",
                   .createdAt = clock.Now(),
                   .updatedAt = clock.Now()};
  return std::make_shared<Session>(std::move(info), std::move(store), clock);
}

Event typed(std::string_view type) {
  Event e;
  e.type = type;
  return e;
}

TEST(SessionEvents, NumberedFromOneKeepingTheLast5000) {
  base::FakeClock clock;
  auto s = newSession(clock);
  Event given = typed(kEventText);
  given.seq = 99;  // the session numbers events itself
  s->emit(given);
  ASSERT_EQ(s->Events().size(), 1u);
  EXPECT_EQ(s->Events()[0].seq, 1);

  // Together with the first event this makes 5001, one more than is kept, so seq 1 is dropped and
  // the rest run from 2 to 5001.
  for (int i = 0; i < 5000; ++i) s->emit(typed(kEventText));
  const auto events = s->Events();
  ASSERT_EQ(events.size(), maxEvents);
  EXPECT_EQ(events.front().seq, 2);
  EXPECT_EQ(events.back().seq, 5001);
}

TEST(SessionEvents, UpdatedAtIsTheTimeOfTheLatestEvent) {
  base::FakeClock clock;
  auto s = newSession(clock);
  // Moves the clock away from the creation time, so that an updatedAt left untouched by emit would
  // fail the check.
  clock.Advance(1500ms);
  Event e = typed(kEventText);
  e.at = base::SysTime{};  // replaced by the session
  s->emit(e);
  EXPECT_EQ(s->Events().back().at, clock.Now());
  EXPECT_EQ(s->Info().updatedAt, clock.Now());
}

TEST(SessionEvents, OnlyAStartedEventNamingTheThreadSetsItAndSavesTheRecord) {
  base::FakeClock clock;
  fsx::TestDir dir;
  auto store = Store::New(dir / "agents", base::Logger::Discard());
  auto s = newSession(clock, store);

  // A start that names no thread goes to the event log but does not cause the record to be
  // written.
  s->emit(typed(kEventStarted));
  EXPECT_FALSE(s->HasThread());
  EXPECT_FALSE(std::filesystem::exists(store->metaPath("00000000000000aa")));
  EXPECT_TRUE(std::filesystem::exists(store->eventsPath("00000000000000aa")));

  Event named = typed(kEventStarted);
  named.threadID = "thread-1";
  s->emit(named);
  EXPECT_TRUE(s->HasThread());
  const std::string meta = fsx::TestDir::Read(store->metaPath("00000000000000aa"));
  EXPECT_NE(meta.find(R"("threadId":"thread-1")"), std::string::npos) << meta;

  // A later start without a thread keeps the one named.
  s->emit(typed(kEventStarted));
  EXPECT_TRUE(s->HasThread());
}

TEST(SessionSubscribe, ASlowSubscriberLosesOnlyItsOwnEvents) {
  base::FakeClock clock;
  auto s = newSession(clock);
  auto idle = s->Subscribe();
  auto reader = s->Subscribe();
  std::vector<int64_t> read;
  // 300 events exceed the queue's 256 places. The reader empties its queue after each event and
  // misses none, while the idle queue keeps 1 to 256 and loses 257 to 300.
  for (int i = 0; i < 300; ++i) {
    s->emit(typed(kEventText));
    while (auto e = reader.queue->TryPop()) read.push_back(e->seq);
  }
  ASSERT_EQ(read.size(), 300u);
  EXPECT_EQ(read.front(), 1);
  EXPECT_EQ(read.back(), 300);

  EXPECT_EQ(idle.queue->Size(), subscriberQueueSize);
  // Taking one event out frees a single place, which the next event, seq 301, fills.
  auto first = idle.queue->TryPop();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->seq, 1);
  // Once there is room again it gets the next event, after a gap.
  s->emit(typed(kEventText));
  std::optional<Event> last;
  while (auto e = idle.queue->TryPop()) last = e;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->seq, 301);
}

TEST(SessionSubscribe, PastAndQueueSplitAtTheCallAndCancelIsFinal) {
  base::FakeClock clock;
  auto s = newSession(clock);
  s->emit(typed(kEventPrompt));
  auto sub = s->Subscribe();
  s->emit(typed(kEventText));
  // The prompt, seq 1, came before the call and is only in past; the text, seq 2, came after it
  // and is only in the queue.
  ASSERT_EQ(sub.past.size(), 1u);
  EXPECT_EQ(sub.past[0].type, kEventPrompt);
  auto next = sub.queue->TryPop();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->seq, 2);
  EXPECT_FALSE(sub.queue->TryPop());

  sub.cancel();
  sub.cancel();
  EXPECT_TRUE(sub.queue->Closed());
  // Cancel took the queue off the session's list, so this event is not offered to it.
  s->emit(typed(kEventText));
  EXPECT_EQ(sub.queue->Size(), 0u);

  // The session ending a run does not close anybody's queue.
  auto other = s->Subscribe();
  s->emit(typed(kEventEnded));
  EXPECT_FALSE(other.queue->Closed());
  other.cancel();
}

}  // namespace
}  // namespace vantle::agent
