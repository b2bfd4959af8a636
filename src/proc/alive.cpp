#include "proc/alive.h"

#include <signal.h>

#include <cerrno>

namespace vantle::proc {

namespace detail {

bool AliveWith(int pid, const std::function<int(int, int)>& kill_fn) {
  if (pid <= 0) return false;
  const int err = kill_fn(pid, 0);
  // Refused for lack of permission: it exists, it just belongs to another user.
  return err == 0 || err == EPERM;
}

}  // namespace detail

bool Alive(int pid) {
  return detail::AliveWith(pid, [](int p, int sig) { return ::kill(p, sig) == 0 ? 0 : errno; });
}

}  // namespace vantle::proc
