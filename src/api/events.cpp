// GET /api/documents/{id}/events: the document event stream. It subscribes to the document's
// bus, announces the revision it starts from, then forwards every event until the client goes
// away, a write fails or the server stops; it leaves the bus however it ends. Closing the
// document does not end it: the bus simply sends nothing more.
#include <memory>
#include <optional>
#include <string>

#include "api/documents.h"
#include "api/render_routes.h"
#include "doc/document.h"
#include "doc/events.h"
#include "json/write.h"

namespace vantle::api {

void streamDocumentEvents(Call& call, doc::Document& d,
                          const std::function<doc::Subscription()>& subscribe) {
  // Subscribed before the revision is read: a change in between is announced twice at worst,
  // never lost.
  doc::Subscription sub = subscribe();
  doc::Event connected{"connected",
                       json::Value::Record({{"revision", static_cast<double>(d.Revision())}})};
  std::string first = json::Write(connected.ToJSON()).value_or("");  // a number always encodes
  std::shared_ptr<doc::EventQueue> queue = std::move(sub.events);
  EventSource next = [queue](std::chrono::milliseconds wait, std::string& data) {
    std::optional<doc::Event> e = queue->PopFor(wait);
    if (!e) return Next::kIdle;
    auto text = json::Write(e->ToJSON());
    if (!text) return Next::kClosed;  // an event that cannot be encoded ends the stream
    data = std::move(*text);
    return Next::kEvent;
  };
  call.server().StreamEvents(call, {std::move(first)}, std::move(next),
                             std::move(sub.unsubscribe));
}

void eventsRoute(Call& call) {
  auto d = mustDoc(call);
  if (!d) return;
  streamDocumentEvents(call, *d, [&d] { return d->Subscribe(); });
}

}  // namespace vantle::api
