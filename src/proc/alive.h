// Whether a process still exists, for lock files and discovery records that name their owner.
#pragma once

#include <functional>

namespace vantle::proc {

// True when a process with this id exists, whoever owns it; false for 0 or less.
bool Alive(int pid);

namespace detail {
// Alive with the signal call replaced: kill_fn(pid, sig) returns 0 or an error number.
bool AliveWith(int pid, const std::function<int(int, int)>& kill_fn);
}  // namespace detail

}  // namespace vantle::proc
