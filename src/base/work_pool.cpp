#include "base/work_pool.h"

#include <algorithm>
#include <atomic>

namespace vantle::base {

WorkPool::WorkPool(size_t workers) {
  threads_.reserve(workers);
  for (size_t i = 0; i < workers; ++i) {
    threads_.emplace_back([this](std::stop_token stop) { Work(stop); });
  }
}

WorkPool::~WorkPool() {
  for (std::jthread& t : threads_) t.request_stop();
  wake_.notify_all();
  threads_.clear();  // joins
}

WorkPool& WorkPool::Shared() {
  static WorkPool pool(std::max<unsigned>(std::thread::hardware_concurrency(), 2));
  return pool;
}

void WorkPool::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
  }
  wake_.notify_one();
}

void WorkPool::Work(std::stop_token stop) {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mu_);
      if (!wake_.wait(lock, stop, [&] { return !queue_.empty(); })) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

void WorkPool::ParallelFor(size_t n, size_t helpers, const std::function<void(size_t)>& fn) {
  if (n == 0) return;
  // Shared with the helpers, which may start after this call has returned: by then every index
  // is taken, so they never call fn.
  struct Shared {
    std::atomic<size_t> next{0};
    size_t n = 0;
    const std::function<void(size_t)>* fn = nullptr;
    std::mutex mu;
    std::condition_variable idle;
    size_t busy = 0;  // helpers inside the loop below
  };
  auto s = std::make_shared<Shared>();
  s->n = n;
  s->fn = &fn;
  auto helper = [s] {
    {
      std::lock_guard lock(s->mu);
      ++s->busy;
    }
    for (size_t i = s->next++; i < s->n; i = s->next++) (*s->fn)(i);
    std::lock_guard lock(s->mu);
    if (--s->busy == 0) s->idle.notify_all();
  };
  helpers = std::min(helpers, n - 1);
  for (size_t h = 0; h < helpers; ++h) Post(helper);
  for (size_t i = s->next++; i < n; i = s->next++) fn(i);
  // Every index is taken; wait for the helpers still inside a call.
  std::unique_lock lock(s->mu);
  s->idle.wait(lock, [&] { return s->busy == 0; });
}

}  // namespace vantle::base
