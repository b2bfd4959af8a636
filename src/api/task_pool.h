// The request tasks of the HTTP server: threads started as connections need them, up to a
// limit, and kept for later connections. Starting every thread up front made each start and
// stop of the daemon pay for creating and joining all of them, most never used.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vantle::api {

class TaskPool final : public httplib::TaskQueue {
 public:
  // At most max tasks run at once (at least one); the rest wait in order.
  explicit TaskPool(size_t max);
  // Shutdown.
  ~TaskPool() override;
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then ends and joins every thread. Safe to call twice.
  void shutdown() override;

  // Threads started so far, and those of them waiting for a job.
  size_t Threads() const;
  size_t Idle() const;

 private:
  void work();

  const size_t max_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;  // threads waiting for a job
  bool stopping_ = false;
};

}  // namespace vantle::api
