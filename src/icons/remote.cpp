#include "icons/remote.h"

#include <mutex>

namespace vantle::icons {
namespace {

std::mutex mu;
std::optional<Remote>& current() {
  static std::optional<Remote> r;
  return r;
}

}  // namespace

void SetRemote(std::string cacheDir, netguard::Client client) {
  std::lock_guard lock(mu);
  current() = Remote{std::move(cacheDir), std::move(client)};
}

std::optional<Remote> CurrentRemote() {
  std::lock_guard lock(mu);
  return current();
}

}  // namespace vantle::icons
