// Document events: what changed in or around an open document, queued on that document's bus
// and handed to every subscriber by the document's own delivery task.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/queue.h"
#include "json/value.h"

namespace vantle::doc {

// One event. Data is a generic object shared by every subscriber that receives it; nobody
// changes it once it is queued. Null data means none.
struct Event {
  std::string Type;
  json::Value Data;

  // {"type", "data"}, "data" left out when it is null or an empty object.
  json::Value ToJSON() const;
};

// Events waiting for delivery: when this many wait and another comes, they are all replaced
// by one "resync".
inline constexpr size_t maxQueued = 1024;
// What one subscriber may hold unread; a full subscriber is emptied and receives "resync".
inline constexpr size_t maxBuffered = 64;

// The event that tells a receiver that it lost events and must fetch the whole state again.
inline constexpr const char* kResync = "resync";

// A subscriber's queue. The bus only ever puts into it without waiting and never closes it.
using EventQueue = base::BoundedQueue<Event>;

// What Subscribe hands out: the queue to read, and the operation that leaves the bus (safe to
// call more than once, also after the document is gone).
struct Subscription {
  std::shared_ptr<EventQueue> events;
  std::function<void()> unsubscribe;
};

}  // namespace vantle::doc
