#include "base/clock.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <utility>
#include <vector>

namespace vantle::base {

namespace detail {

struct TimerEntry {
  explicit TimerEntry(std::function<void()> f) : fn(std::move(f)) {}
  const std::function<void()> fn;  // never changes, so it can run without the queue's lock
  // Guarded by the queue's mutex. gen tells the live heap item from stale ones left behind
  // by Stop and Reset.
  uint64_t gen = 0;
  bool pending = false;
};

// The timers of one clock: a min-heap on due time, shared by the clock and its Timer handles.
// Stopped timers leave stale items in the heap; they are skipped when they reach the top and
// swept out when they outnumber the live ones.
class TimerQueue : public std::enable_shared_from_this<TimerQueue> {
 public:
  explicit TimerQueue(bool fake, SysTime sys = {}) : fake_(fake), fake_sys_(sys) {}

  std::mutex mu;
  std::condition_variable cv;  // a timer was armed, or the queue is stopping
  bool stopping = false;

  SteadyTime NowLocked() const { return fake_ ? fake_steady_ : std::chrono::steady_clock::now(); }

  Timer Arm(std::chrono::nanoseconds d, std::function<void()> fn) {
    auto entry = std::make_shared<TimerEntry>(std::move(fn));
    {
      std::lock_guard lock(mu);
      ScheduleLocked(entry, d);
    }
    cv.notify_all();
    return Timer(weak_from_this(), std::move(entry));
  }

  bool Stop(TimerEntry& e) {
    std::vector<std::shared_ptr<TimerEntry>> gone;  // let go after the lock, below
    std::lock_guard lock(mu);
    const bool was = UnscheduleLocked(e);
    gone = TakeDroppedLocked();
    return was;
  }

  bool Reset(const std::shared_ptr<TimerEntry>& e, std::chrono::nanoseconds d) {
    bool was;
    std::vector<std::shared_ptr<TimerEntry>> gone;
    {
      std::lock_guard lock(mu);
      was = UnscheduleLocked(*e);
      ScheduleLocked(e, d);
      gone = TakeDroppedLocked();
    }
    cv.notify_all();
    return was;
  }

  bool Pending(const TimerEntry& e) {
    std::lock_guard lock(mu);
    return e.pending;
  }

  // The next live item, dropping stale ones from the top; nullptr when there is none.
  struct Item {
    SteadyTime due;
    uint64_t seq;
    uint64_t gen;
    std::shared_ptr<TimerEntry> entry;
  };
  const Item* TopLocked() {
    while (!heap_.empty()) {
      const Item& top = heap_.front();
      if (top.entry->pending && top.entry->gen == top.gen) return &top;
      std::pop_heap(heap_.begin(), heap_.end(), Later);
      dropped_.push_back(std::move(heap_.back().entry));
      heap_.pop_back();
    }
    return nullptr;
  }

  // Removes the live top item (as returned by TopLocked) and marks its timer fired.
  std::shared_ptr<TimerEntry> PopTopLocked() {
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    std::shared_ptr<TimerEntry> e = std::move(heap_.back().entry);
    heap_.pop_back();
    e->pending = false;
    --pending_;
    return e;
  }

  size_t PendingLocked() const { return pending_; }

  // The entries of stale items taken out of the heap since the last call. A stale item can
  // hold the last reference to a callback whose captures stop timers of this queue when they
  // are destroyed, so callers let these go only after releasing mu.
  std::vector<std::shared_ptr<TimerEntry>> TakeDroppedLocked() {
    return std::exchange(dropped_, {});
  }

  // Fake time, guarded by mu.
  const bool fake_;
  SteadyTime fake_steady_{std::chrono::hours(1)};
  SysTime fake_sys_;

 private:
  static bool Later(const Item& a, const Item& b) {
    if (a.due != b.due) return a.due > b.due;
    return a.seq > b.seq;
  }

  void ScheduleLocked(const std::shared_ptr<TimerEntry>& e, std::chrono::nanoseconds d) {
    if (d < std::chrono::nanoseconds(0)) d = std::chrono::nanoseconds(0);
    e->gen++;
    e->pending = true;
    ++pending_;
    heap_.push_back(Item{NowLocked() + d, seq_++, e->gen, e});
    std::push_heap(heap_.begin(), heap_.end(), Later);
  }

  bool UnscheduleLocked(TimerEntry& e) {
    if (!e.pending) return false;
    e.pending = false;
    e.gen++;
    --pending_;
    if (heap_.size() > 64 && heap_.size() > 2 * pending_) Sweep();
    return true;
  }

  void Sweep() {
    for (Item& it : heap_) {
      if (!it.entry->pending || it.entry->gen != it.gen) dropped_.push_back(std::move(it.entry));
    }
    std::erase_if(heap_, [](const Item& it) { return it.entry == nullptr; });
    std::make_heap(heap_.begin(), heap_.end(), Later);
  }

  std::vector<Item> heap_;
  std::vector<std::shared_ptr<TimerEntry>> dropped_;
  uint64_t seq_ = 0;
  size_t pending_ = 0;
};

}  // namespace detail

namespace {

void RunCallback(const detail::TimerEntry& e) {
  try {
    e.fn();
  } catch (...) {
    // A timer callback has nobody to report to; keep the clock running.
    std::fputs("vantle: a timer callback threw an exception; ignored\n", stderr);
  }
}

}  // namespace

bool Timer::Stop() {
  if (!entry_) return false;
  auto q = queue_.lock();
  return q ? q->Stop(*entry_) : false;
}

bool Timer::Reset(std::chrono::nanoseconds d) {
  if (!entry_) return false;
  auto q = queue_.lock();
  return q ? q->Reset(entry_, d) : false;
}

bool Timer::Pending() const {
  if (!entry_) return false;
  auto q = queue_.lock();
  return q ? q->Pending(*entry_) : false;
}

void Clock::Sleep(std::chrono::nanoseconds d) {
  struct Wake {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  auto wake = std::make_shared<Wake>();
  Timer t = AfterFunc(d, [wake] {
    std::lock_guard lock(wake->mu);
    wake->done = true;
    wake->cv.notify_all();
  });
  std::unique_lock lock(wake->mu);
  wake->cv.wait(lock, [&] { return wake->done; });
}

// RealTimeClock

RealTimeClock::RealTimeClock() : queue_(std::make_shared<detail::TimerQueue>(false)) {}

RealTimeClock::~RealTimeClock() {
  {
    std::lock_guard lock(queue_->mu);
    queue_->stopping = true;
  }
  queue_->cv.notify_all();
  if (worker_.joinable()) worker_.join();
}

SysTime RealTimeClock::Now() const { return std::chrono::system_clock::now(); }

SteadyTime RealTimeClock::Steady() const { return std::chrono::steady_clock::now(); }

Timer RealTimeClock::AfterFunc(std::chrono::nanoseconds d, std::function<void()> fn) {
  std::call_once(started_, [this] { worker_ = std::thread([this] { Run(); }); });
  return queue_->Arm(d, std::move(fn));
}

void RealTimeClock::Sleep(std::chrono::nanoseconds d) {
  if (d > std::chrono::nanoseconds(0)) std::this_thread::sleep_for(d);
}

void RealTimeClock::Run() {
  detail::TimerQueue& q = *queue_;
  std::unique_lock lock(q.mu);
  while (!q.stopping) {
    const auto* top = q.TopLocked();
    if (auto gone = q.TakeDroppedLocked(); !gone.empty()) {
      lock.unlock();
      gone.clear();
      lock.lock();
      continue;
    }
    if (top == nullptr) {
      q.cv.wait(lock);
      continue;
    }
    if (const SteadyTime due = top->due; due > q.NowLocked()) {
      q.cv.wait_until(lock, due);  // by value: the heap may change while we wait
      continue;
    }
    std::shared_ptr<detail::TimerEntry> e = q.PopTopLocked();
    lock.unlock();
    RunCallback(*e);
    e.reset();  // the callback's captures may need the lock when destroyed
    lock.lock();
  }
}

Clock& RealClock() {
  static RealTimeClock clock;
  return clock;
}

// FakeClock

SysTime FakeClock::DefaultStart() {
  using namespace std::chrono;
  return sys_days(year(2026) / January / 1);
}

FakeClock::FakeClock(SysTime start) : queue_(std::make_shared<detail::TimerQueue>(true, start)) {}

FakeClock::~FakeClock() = default;

SysTime FakeClock::Now() const {
  std::lock_guard lock(queue_->mu);
  return queue_->fake_sys_;
}

SteadyTime FakeClock::Steady() const {
  std::lock_guard lock(queue_->mu);
  return queue_->fake_steady_;
}

Timer FakeClock::AfterFunc(std::chrono::nanoseconds d, std::function<void()> fn) {
  return queue_->Arm(d, std::move(fn));
}

void FakeClock::Advance(std::chrono::nanoseconds d) {
  if (d < std::chrono::nanoseconds(0)) d = std::chrono::nanoseconds(0);
  std::lock_guard serial(advance_mu_);
  detail::TimerQueue& q = *queue_;
  std::unique_lock lock(q.mu);
  const SteadyTime target = q.fake_steady_ + d;
  auto move_to = [&q](SteadyTime t) {
    if (t <= q.fake_steady_) return;
    q.fake_sys_ += t - q.fake_steady_;
    q.fake_steady_ = t;
  };
  for (;;) {
    const auto* top = q.TopLocked();
    if (auto gone = q.TakeDroppedLocked(); !gone.empty()) {
      lock.unlock();
      gone.clear();
      lock.lock();
      continue;
    }
    if (top == nullptr || top->due > target) break;
    move_to(top->due);
    std::shared_ptr<detail::TimerEntry> e = q.PopTopLocked();
    lock.unlock();
    RunCallback(*e);
    e.reset();
    lock.lock();
  }
  move_to(target);
}

void FakeClock::Set(SysTime t) {
  std::lock_guard lock(queue_->mu);
  queue_->fake_sys_ = t;
}

size_t FakeClock::PendingTimers() const {
  std::lock_guard lock(queue_->mu);
  return queue_->PendingLocked();
}

void FakeClock::WaitForTimers(size_t n) const {
  std::unique_lock lock(queue_->mu);
  queue_->cv.wait(lock, [&] { return queue_->PendingLocked() >= n; });
}

}  // namespace vantle::base
