// A piece of work run on a thread of its own while the caller goes on with another: the
// mutation overlaps packing its undo snapshot and indexing the new tree with its own copying,
// comparing and writing. The thread is owned by this object and joined by Get or, at the
// latest, by the destructor, so no work outlives the call that started it.
#pragma once

#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace vantle::doc {

template <class T>
class Background {
 public:
  // fn must not throw.
  explicit Background(std::function<T()> fn)
      : thread_([this, fn = std::move(fn)] { result_.emplace(fn()); }) {}
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Waits for the work and hands out its result.
  T& Get() {
    if (thread_.joinable()) thread_.join();
    return *result_;
  }

 private:
  std::optional<T> result_;
  std::jthread thread_;  // declared last: joined before the result goes
};

}  // namespace vantle::doc
