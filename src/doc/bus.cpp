// The event bus of an open document: writers queue events without waiting; one task per open
// document hands them to every subscriber, and a subscriber that falls behind is told so by a
// "resync" instead of slowing anybody down.
#include <algorithm>
#include <utility>

#include "doc/document.h"

namespace vantle::doc {

json::Value Event::ToJSON() const {
  json::Value out = json::Value::Record({{"type", Type}});
  if (Data.IsObject() ? Data.Size() > 0 : !Data.IsNull()) out.Set("data", Data);
  return out;
}

Subscription Document::Subscribe() {
  auto queue = std::make_shared<EventQueue>(maxBuffered);
  {
    std::lock_guard lock(mu_);
    subs_.push_back(queue);
  }
  std::weak_ptr<Document> self = weak_from_this();
  std::weak_ptr<EventQueue> weak = queue;
  return Subscription{queue, [self, weak] {
                        auto d = self.lock();
                        auto q = weak.lock();
                        if (!d || !q) return;
                        std::lock_guard lock(d->mu_);
                        std::erase(d->subs_, q);
                      }};
}

void Document::Notify(Event event) {
  {
    std::lock_guard lock(queueMu_);
    if (queue_.size() >= maxQueued) {
      queue_.clear();
      queue_.push_back(Event{kResync, {}});
    }
    queue_.push_back(std::move(event));
    wake_ = true;
  }
  wakeCv_.notify_one();
}

void Document::reclaimList(std::vector<std::shared_ptr<const void>> garbage) {
  {
    std::lock_guard lock(queueMu_);
    // Without a delivery task the caller frees it, right after this returns.
    if (!running_ || stop_) return;
    for (auto& g : garbage) garbage_.push_back(std::move(g));
  }
  wakeCv_.notify_one();
}

void Document::startEvents() {
  {
    std::lock_guard lock(queueMu_);
    running_ = true;
  }
  task_ = std::jthread([this] { pumpEvents(); });
}

std::vector<Event> Document::takeEvents() {
  std::vector<Event> events;
  std::lock_guard lock(queueMu_);
  events.swap(queue_);
  return events;
}

std::vector<std::shared_ptr<const void>> Document::takeGarbage() {
  std::vector<std::shared_ptr<const void>> garbage;
  std::lock_guard lock(queueMu_);
  garbage.swap(garbage_);
  return garbage;
}

void Document::pumpEvents() {
  for (;;) {
    {
      std::unique_lock lock(queueMu_);
      wakeCv_.wait(lock, [this] { return stop_ || wake_ || !garbage_.empty(); });
      if (stop_) return;
      wake_ = false;
    }
    for (const Event& event : takeEvents()) deliver(event);
    takeGarbage();  // freed here, off the writers' way
  }
}

void Document::deliver(const Event& event) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  for (const auto& queue : subs_) {
    if (queue->TryPush(event)) continue;
    // Only this task puts into subscriber queues, so the puts after emptying cannot fail.
    queue->Clear();
    queue->TryPush(Event{kResync, {}});
    if (event.Type != kResync) queue->TryPush(event);
  }
}

}  // namespace vantle::doc
