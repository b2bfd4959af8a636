// What a session keeps while a run waits on the user: the question sets an agent asked and the
// permission requests it made, each with a one-time signal that wakes its waiters.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "agent/event.h"
#include "agent/records.h"
#include "base/context.h"

namespace vantle::agent {

// A signal that fires once and wakes every waiter at once. Copies share the same signal.
class Signal {
 public:
  Signal() : st_(std::make_shared<state>()) {}

  void Fire() const;
  bool Fired() const;
  // Waits until the signal fires or a context ends (also when one already has); true when the
  // signal fired. other may be null.
  bool Wait(const base::Context& ctx, const base::Context* other = nullptr) const;

 private:
  // Shared with the wake-ups registered on the contexts, which may still be running when Wait
  // has returned.
  struct state {
    std::mutex mu;
    std::condition_variable cv;
    bool fired = false;
  };
  std::shared_ptr<state> st_;
};

// One set of questions to the user: open until answered or skipped, then settled for good.
// Settled and Skipped are guarded by the session's lock; Done fires once when it is settled.
struct questionSet {
  Questions q;
  Signal done;
  bool settled = false;
  bool skipped = false;
};

// The answer slot of one permission request: holds one decision, put in without waiting.
class permitSlot {
 public:
  // Keeps the first decision and wakes the waiter; false when one was already there.
  bool Put(const Decision& d);
  // The decision, when one was put in.
  std::optional<Decision> Get() const;
  const Signal& Ready() const { return ready_; }

 private:
  mutable std::mutex mu_;
  std::optional<Decision> d_;
  Signal ready_;
};

}  // namespace vantle::agent
