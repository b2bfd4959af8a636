/*
 * Keeps locks and recent paths in memory and clears pending fills out of a document tree. The lock
 * and recents methods each take the mutex themselves, so callers need no lock of their own. The
 * pending cleanup works in two passes, first collecting URLs and then removing their fills.
 */
#include <algorithm>
#include <iterator>
#include <set>

#include "doc/names.h"
#include "doc/seams.h"
#include "schema/document.h"
#include "schema/fills.h"

namespace vantle::doc {

// The path and the timeout are ignored: this succeeds without waiting, even for an id that is
// already held.
base::Status ProcessLocks::Acquire(std::string_view id, std::string_view, std::chrono::nanoseconds) {
  std::lock_guard lock(mu_);
  held_.emplace(id);
  return base::Ok();
}

void ProcessLocks::Release(std::string_view id) {
  std::lock_guard lock(mu_);
  if (auto it = held_.find(id); it != held_.end()) held_.erase(it);
}

void ProcessLocks::ReleaseAll() {
  std::lock_guard lock(mu_);
  held_.clear();
}

std::vector<std::string> ProcessLocks::Held() const {
  std::lock_guard lock(mu_);
  return {held_.begin(), held_.end()};
}

std::string PathIDs::IDFor(std::string_view absPath) { return IDForPath(absPath); }

void MemoryRecents::Record(std::string_view absPath) {
  std::lock_guard lock(mu_);
  // Erasing first turns a repeat into a move: recording c on [a, b, c] gives [c, a, b].
  std::erase(paths_, absPath);
  paths_.insert(paths_.begin(), std::string(absPath));
  if (paths_.size() > maxRecents) paths_.resize(maxRecents);
}

std::vector<std::string> MemoryRecents::Paths() const {
  std::lock_guard lock(mu_);
  return paths_;
}

void MemoryRecents::Rewrite(std::vector<std::string> paths) {
  std::lock_guard lock(mu_);
  paths_ = std::move(paths);
}

void NoPendings::DropOrphaned(json::Value root) { dropOrphanedPending(std::move(root)); }

void dropOrphanedPending(json::Value root) {
  const schema::Document tree(root);
  // Removal waits until the walk is over, so the tree does not change under Visit. The set gives
  // one removeFill call per URL, however many fills share it.
  std::set<std::string, std::less<>> urls;
  auto collect = [&](const json::Value& fill) {
    const json::Value* url = fill.Find("url");
    if (url && url->IsString() && schema::IsPendingURL(url->AsString())) urls.insert(url->AsString());
  };
  (void)tree.Visit([&](json::Value node, json::Value, int, int) -> base::Status {
    schema::FillTargets(node, collect);
    return base::Ok();
  });
  if (urls.empty()) return;
  for (const std::string& url : urls) removeFill(root, url);
}

}  // namespace vantle::doc
