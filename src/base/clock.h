// An injectable clock and timer service. Code that stamps times, waits or arms timers takes a
// Clock& so that tests can drive time by hand with FakeClock instead of sleeping.
//
// Clocks are borrowed, never owned by their users: a clock must outlive every object that uses
// it. A Timer handle may outlive its clock; it then does nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vantle::base {

using SysTime = std::chrono::system_clock::time_point;
using SteadyTime = std::chrono::steady_clock::time_point;

namespace detail {
class TimerQueue;
struct TimerEntry;
}  // namespace detail

// A handle to one timer armed by Clock::AfterFunc. Copies share the same timer. A default
// Timer is inert: Stop and Reset return false and do nothing.
class Timer {
 public:
  Timer() = default;

  // Prevents a pending fire. True when the timer was pending and is now stopped; false when it
  // had already fired, was already stopped, or its clock is gone. A callback that is already
  // running is not waited for.
  bool Stop();

  // Re-arms the timer to fire its callback once, d from now (whether it had fired, was stopped
  // or is still pending). True when it was pending before the call. False, and nothing happens,
  // when the clock is gone.
  bool Reset(std::chrono::nanoseconds d);

  // True while the timer is armed and has not fired yet.
  bool Pending() const;

 private:
  friend class detail::TimerQueue;
  Timer(std::weak_ptr<detail::TimerQueue> queue, std::shared_ptr<detail::TimerEntry> entry)
      : queue_(std::move(queue)), entry_(std::move(entry)) {}
  std::weak_ptr<detail::TimerQueue> queue_;
  std::shared_ptr<detail::TimerEntry> entry_;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Wall-clock time, for stamps in records and logs.
  virtual SysTime Now() const = 0;
  // Monotonic time, for measuring intervals.
  virtual SteadyTime Steady() const = 0;

  // Calls fn once, d from now (d <= 0: as soon as possible). Where fn runs depends on the
  // clock: see RealTimeClock and FakeClock. fn must not throw; an exception is caught and
  // dropped. Timers due at the same moment fire in the order they were armed.
  virtual Timer AfterFunc(std::chrono::nanoseconds d, std::function<void()> fn) = 0;

  // Blocks the calling thread for d of this clock's time. On a FakeClock this returns only
  // after another thread has advanced the clock far enough.
  virtual void Sleep(std::chrono::nanoseconds d);

  // Steady time elapsed since t.
  std::chrono::nanoseconds Since(SteadyTime t) const { return Steady() - t; }
};

// The system's clocks. Timer callbacks run one after another on a single worker thread owned
// by this object (started on the first AfterFunc, joined on destruction); a slow callback
// delays the others, so callbacks should only signal or post work. Timers still pending when
// the clock is destroyed never fire. Destroying the clock from one of its own callbacks is not
// allowed.
class RealTimeClock final : public Clock {
 public:
  RealTimeClock();
  ~RealTimeClock() override;
  RealTimeClock(const RealTimeClock&) = delete;
  RealTimeClock& operator=(const RealTimeClock&) = delete;

  SysTime Now() const override;
  SteadyTime Steady() const override;
  Timer AfterFunc(std::chrono::nanoseconds d, std::function<void()> fn) override;
  void Sleep(std::chrono::nanoseconds d) override;

 private:
  void Run();
  std::shared_ptr<detail::TimerQueue> queue_;
  std::once_flag started_;
  std::thread worker_;
};

// The process-wide real clock, the default for everything that takes a Clock.
Clock& RealClock();

// A clock that only moves when told to. Timer callbacks run synchronously on the thread that
// calls Advance, in order of due time, with the clock set to each timer's due time while its
// callback runs. Callbacks may arm, stop and reset timers (a timer armed for a time within the
// advanced span fires in the same Advance) but must not call Advance themselves.
class FakeClock final : public Clock {
 public:
  // Starts at the given wall time (by default 2026-01-01T00:00:00Z).
  explicit FakeClock(SysTime start = DefaultStart());
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  SysTime Now() const override;
  SteadyTime Steady() const override;
  Timer AfterFunc(std::chrono::nanoseconds d, std::function<void()> fn) override;

  // Moves both clocks forward by d (d < 0 is taken as 0), firing every timer that falls due.
  void Advance(std::chrono::nanoseconds d);
  // Sets the wall clock alone, like an adjustment of the system time: the monotonic clock and
  // the timers are not affected.
  void Set(SysTime t);

  // Number of armed timers that have not fired.
  size_t PendingTimers() const;
  // Blocks until at least n timers are pending: lets a test wait for another thread to arm
  // its timer (or enter Sleep) before advancing.
  void WaitForTimers(size_t n) const;

  static SysTime DefaultStart();

 private:
  std::shared_ptr<detail::TimerQueue> queue_;
  std::mutex advance_mu_;
};

}  // namespace vantle::base
