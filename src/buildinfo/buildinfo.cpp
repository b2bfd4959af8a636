/*
 * Guards one process-wide string with a mutex; callers get a copy, which a later SetVersion cannot
 * change.
 */
#include "buildinfo/buildinfo.h"

#include <mutex>

namespace vantle::buildinfo {
namespace {
std::mutex mu;
std::string version = "dev";
}  // namespace

std::string Version() {
  std::lock_guard lock(mu);
  return version;
}

void SetVersion(std::string_view v) {
  std::lock_guard lock(mu);
  version = v;
}

}  // namespace vantle::buildinfo
