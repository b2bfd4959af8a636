/*
 * Looks up facility calls by name in a map and passes each to its handler, along with the answer
 * callback.
 */
#include "desktop/app/facilities.h"

#include "desktop/commands/dispatcher.h"

namespace vantle::desktop::app {

void Facilities::Add(std::string name, FacilityHandler handler) {
  handlers_[std::move(name)] = std::move(handler);
}

bool Facilities::Has(std::string_view name) const { return handlers_.contains(name); }

void Facilities::Dispatch(const schemes::Facility& facility, commands::Answer answer) const {
  // Names match exactly, as command names do.
  auto it = handlers_.find(facility.name);
  // An empty handler is refused like a missing name, since calling an empty std::function throws.
  if (it == handlers_.end() || !it->second) {
    answer(std::unexpected(commands::NotFoundMessage(facility.name)));
    return;
  }
  it->second(facility.call, std::move(answer));
}

}  // namespace vantle::desktop::app
