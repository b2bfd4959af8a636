/*
 * Records a session's events and hands them to subscribers. emit numbers and stamps an event,
 * keeps it, passes it to the store if there is one and then offers it to the queues that Subscribe
 * registered. The getters return copies taken under mu_, the same lock that emit holds throughout,
 * so a caller never sees a half-recorded event.
 */
#include "agent/session.h"

#include <algorithm>
#include <utility>

#include "agent/store.h"

namespace vantle::agent {

Session::Session(SessionInfo info, std::shared_ptr<Store> store, base::Clock& clock)
    : info_(std::move(info)), store_(std::move(store)), clock_(&clock) {}

SessionInfo Session::Info() const {
  std::lock_guard lock(mu_);
  return info_;
}

std::vector<Event> Session::Events() const {
  std::lock_guard lock(mu_);
  return {events_.begin(), events_.end()};
}

std::string Session::Skill() const {
  std::lock_guard lock(mu_);
  return skill_;
}

bool Session::HasThread() const {
  std::lock_guard lock(mu_);
  return !threadID_.empty();
}

Session::Subscription Session::Subscribe() {
  auto queue = std::make_shared<base::BoundedQueue<Event>>(subscriberQueueSize);
  Subscription sub;
  {
    // Registering the queue and copying the past under one lock is what keeps an event from being
    // missed or delivered twice.
    std::lock_guard lock(mu_);
    subscribers_.push_back(queue);
    sub.past.assign(events_.begin(), events_.end());
  }
  sub.queue = queue;
  // The weak pointer lets a subscriber hold its cancel function without keeping the session alive.
  sub.cancel = [weak = weak_from_this(), queue] {
    auto self = weak.lock();
    if (!self) {
      // The session is gone, and with it the list the queue was on.
      queue->Close();
      return;
    }
    std::lock_guard lock(self->mu_);
    auto& subs = self->subscribers_;
    auto it = std::find(subs.begin(), subs.end(), queue);
    if (it == subs.end()) return;
    subs.erase(it);
    queue->Close();
  };
  return sub;
}

void Session::emit(Event e) {
  std::lock_guard lock(mu_);
  e.seq = ++lastSeq_;
  e.at = clock_->Now();
  const bool namesThread = e.type == kEventStarted && !e.threadID.empty();
  if (namesThread) threadID_ = e.threadID;
  events_.push_back(e);
  while (events_.size() > maxEvents) events_.pop_front();
  info_.updatedAt = e.at;
  if (store_) {
    store_->appendEvent(info_.id, e);
    // Saved after updatedAt and threadID_ are set, so the record includes this event's changes.
    // recordLocked is used because Info() would lock mu_ again, and std::mutex is not recursive.
    if (namesThread || e.type == kEventEnded) store_->saveMeta(recordLocked());
  }
  for (const auto& q : subscribers_) q->TryPush(e);
}

storedSession Session::recordLocked() const {
  return storedSession{.info = info_, .threadID = threadID_, .skill = skill_, .workDir = workDir_};
}

}  // namespace vantle::agent
