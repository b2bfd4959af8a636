// A few worker threads shared by the whole program for short pieces of work that a caller
// splits off and then waits for: serialising, compressing and indexing a tree, checks beside a
// run. Starting a thread for each piece costs about as much as a small piece itself.
//
// A caller never waits on a piece that no worker has started: it runs that piece itself. So
// pieces may split off pieces of their own, and a busy pool only makes the work serial, never
// stuck.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vantle::base {

class WorkPool {
 public:
  explicit WorkPool(size_t workers);
  // Stops and joins the workers; pieces no worker took by then are dropped (their owners ran
  // or dropped them already: a piece is only posted by one who waits for it or gives it up).
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // The program's pool, one worker per core.
  static WorkPool& Shared();

  size_t Workers() const { return threads_.size(); }

  // Runs fn(0) .. fn(n - 1) on the calling thread and on up to `helpers` workers; each takes the
  // next index as it becomes free, so uneven pieces still share out evenly. Returns when every
  // call has returned. fn must not throw.
  void ParallelFor(size_t n, size_t helpers, const std::function<void(size_t)>& fn);

  // Queues fn for a worker. fn must not throw.
  void Post(std::function<void()> fn);

 private:
  void Work(std::stop_token stop);

  std::mutex mu_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::jthread> threads_;
};

// One piece of work handed to the shared pool at once. Get waits for its result, or runs it on
// the calling thread when no worker has taken it yet. A task dropped without Get waits for a
// piece already running and drops one not yet started. fn must not throw.
template <class T>
class Task {
 public:
  explicit Task(std::function<T()> fn, WorkPool& pool = WorkPool::Shared())
      : state_(std::make_shared<State>()) {
    state_->fn = std::move(fn);
    pool.Post([s = state_] { s->Run(); });
  }
  ~Task() {
    if (!state_) return;
    std::unique_lock lock(state_->mu);
    if (state_->phase == Phase::Waiting) {
      state_->phase = Phase::Done;  // never started: nobody will run it now
      return;
    }
    state_->done.wait(lock, [&] { return state_->phase == Phase::Done; });
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  T& Get() {
    State& s = *state_;
    {
      std::unique_lock lock(s.mu);
      if (s.phase == Phase::Waiting) {
        s.phase = Phase::Running;
        lock.unlock();
        s.Finish();
      } else {
        s.done.wait(lock, [&] { return s.phase == Phase::Done; });
      }
    }
    return *s.result;
  }

 private:
  enum class Phase { Waiting, Running, Done };
  struct State {
    std::mutex mu;
    std::condition_variable done;
    Phase phase = Phase::Waiting;
    std::function<T()> fn;
    std::optional<T> result;

    // On a worker: runs the piece unless its owner took it or gave it up.
    void Run() {
      {
        std::lock_guard lock(mu);
        if (phase != Phase::Waiting) return;
        phase = Phase::Running;
      }
      Finish();
    }
    void Finish() {
      result.emplace(fn());
      fn = nullptr;  // what it captured goes now, on the thread that ran it
      std::lock_guard lock(mu);
      phase = Phase::Done;
      done.notify_all();
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace vantle::base
