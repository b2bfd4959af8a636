/*
 * Takes the install lock by opening the lock file and trying a non-blocking flock on it; the
 * waiting form repeats that attempt and sleeps on the caller's clock in between. The descriptor
 * belongs to one InstallLock value at a time, so letting go of the lock means closing it once.
 */
#include "skills/install_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fsx/dirs.h"
#include "fsx/oserror.h"
#include "fsx/path.h"

namespace vantle::skills {
namespace {

const base::Error errInstallBusy{"another process is changing installed skills"};

}  // namespace

InstallLock& InstallLock::operator=(InstallLock&& o) noexcept {
  if (this != &o) {
    // The lock held so far is given up before the other's descriptor is taken over.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

InstallLock::~InstallLock() {
  if (fd_ >= 0) ::close(fd_);
}

base::Result<std::optional<InstallLock>> tryInstallLock(std::string_view dir) {
  const std::string file = fsx::Join({dir, installLockName});
  int fd;
  do {
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return base::Fail(base::Wrap("open installed skills lock", fsx::PathError("open", file, errno)));
  }
  // Owns fd from here on, so the busy and error returns below close it.
  InstallLock lock(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::optional<InstallLock>();
    return base::Fail(base::Wrap("lock installed skills", fsx::PathError("flock", file, errno)));
  }
  return std::optional<InstallLock>(std::move(lock));
}

base::Result<InstallLock> lockInstalls(std::string_view dir, std::chrono::nanoseconds wait,
                                       base::Clock& clock) {
  if (auto st = fsx::MkdirAll(dir, 0755); !st) {
    return base::Fail(base::Wrap("create skills folder", st.error()));
  }
  const base::SteadyTime deadline = clock.Steady() + wait;
  for (;;) {
    auto got = TRY(tryInstallLock(dir));
    if (got) return std::move(*got);
    const auto left = deadline - clock.Steady();
    if (left <= std::chrono::nanoseconds(0)) return base::Fail(errInstallBusy);
    // The last sleep is cut short: with 5 ms left it sleeps 5 ms, not 20, and one final try
    // follows.
    clock.Sleep(std::min<std::chrono::nanoseconds>(left, installLockStep));
  }
}

}  // namespace vantle::skills
