// The catalog of design-style archetypes that agents can be pointed at.
#pragma once

#include <string>
#include <vector>

#include "json/value.h"

namespace vantle::styles {

// One archetype as the style picker lists it.
struct Summary {
  std::string Name;
  std::string Kind;
  std::string Identity;

  json::Value ToJSON() const;  // {"name", "kind", "identity"}
};

// The names of all archetypes, sorted. The catalog itself is not built yet, so for now this is
// the empty list; callers already treat it as data.
std::vector<std::string> Names();

// The summaries of all archetypes, in the order of Names; empty until the catalog exists.
std::vector<Summary> Catalog();

}  // namespace vantle::styles
