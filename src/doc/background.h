// A piece of work run beside the caller's own: the mutation overlaps indexing the new tree and
// copying it for the next mutation with its own writing. The work runs on the
// program's shared workers (or on the caller, when it asks for the result before any worker
// took it), and is finished or dropped by the time this object goes, so no work outlives the
// call that started it.
#pragma once

#include <functional>
#include <utility>

#include "base/work_pool.h"

namespace vantle::doc {

template <class T>
class Background {
 public:
  // fn must not throw.
  explicit Background(std::function<T()> fn) : task_(std::move(fn)) {}
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Waits for the work and hands out its result.
  T& Get() { return task_.Get(); }

 private:
  base::Task<T> task_;
};

}  // namespace vantle::doc
