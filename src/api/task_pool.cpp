#include "api/task_pool.h"

namespace vantle::api {

TaskPool::TaskPool(size_t max) : max_(max == 0 ? 1 : max) {}

TaskPool::~TaskPool() { shutdown(); }

void TaskPool::enqueue(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(fn));
    // A waiting thread takes the job; only when none waits, and the limit allows, does a new
    // one start.
    if (!stopping_ && idle_ < jobs_.size() && threads_.size() < max_) {
      threads_.emplace_back([this] { work(); });
      return;
    }
  }
  cv_.notify_one();
}

void TaskPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    cv_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
    --idle_;
    if (jobs_.empty()) return;  // stopping, with nothing left to run
    std::function<void()> fn = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    fn();
    lock.lock();
  }
}

void TaskPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    threads.swap(threads_);
  }
  cv_.notify_all();
  for (std::thread& t : threads) t.join();
}

size_t TaskPool::Threads() const {
  std::lock_guard lock(mu_);
  return threads_.size();
}

size_t TaskPool::Idle() const {
  std::lock_guard lock(mu_);
  return idle_;
}

}  // namespace vantle::api
