// The install lock: installs and removals of user skills, in this process and in any other
// sharing the home folder (the daemon and the `skills` command), publish one at a time. It is
// an exclusive flock on ".install.lock" in the user skills folder, taken on a fresh open file
// description each attempt, so two installs inside one process exclude each other too (record
// locks would not). Closing the file releases it, as does the death of its holder. Readers take
// no lock.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"

namespace vantle::skills {

// How long an install or removal waits for the lock, and how often it tries.
inline constexpr std::chrono::nanoseconds installLockWait = std::chrono::seconds(5);
inline constexpr std::chrono::nanoseconds installLockStep = std::chrono::milliseconds(20);

// The lock file's name inside the user skills folder; created 0600 and never deleted.
inline constexpr std::string_view installLockName = ".install.lock";

// The lock, held while the value lives.
class InstallLock {
 public:
  explicit InstallLock(int fd) : fd_(fd) {}
  InstallLock(InstallLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  InstallLock& operator=(InstallLock&& o) noexcept;
  InstallLock(const InstallLock&) = delete;
  InstallLock& operator=(const InstallLock&) = delete;
  ~InstallLock();

 private:
  int fd_ = -1;
};

// One attempt without waiting, in the folder dir (which must exist): the lock, or nothing when
// another holder has it. Errors: "open installed skills lock: <cause>", "lock installed skills:
// <cause>".
base::Result<std::optional<InstallLock>> tryInstallLock(std::string_view dir);

// Creates dir (0755) when missing, then tries every installLockStep until wait has passed on
// clock. Errors: "create skills folder: <cause>", the errors of tryInstallLock, and "another
// process is changing installed skills" when the time is up.
base::Result<InstallLock> lockInstalls(std::string_view dir, std::chrono::nanoseconds wait,
                                       base::Clock& clock = base::RealClock());

}  // namespace vantle::skills
