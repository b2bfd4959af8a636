// Listings of the catalog: sorted names, the picker's summaries and the Markdown listing.
#include "styles/styles.h"

#include <algorithm>

#include "fmt/format.h"
#include "styles/catalog.h"

namespace vantle::styles {

json::Value Summary::ToJSON() const {
  return json::Value::Record({{"name", Name}, {"kind", Kind}, {"identity", Identity}});
}

namespace {

// The archetypes of one kind, sorted by name.
std::vector<const Archetype*> ofKind(const Tables& t, std::string_view kind) {
  // The pointers refer to elements of t.archetypes, so the result must not outlive t or any change
  // to that vector.
  std::vector<const Archetype*> out;
  for (const Archetype& a : t.archetypes) {
    if (a.Kind == kind) out.push_back(&a);
  }
  // Names compare by byte value, the order Names() uses too. The sort is not stable, so equal
  // names within a kind would have no fixed order.
  std::ranges::sort(out, {}, &Archetype::Name);
  return out;
}

constexpr std::string_view kListingHeader =
    "# Style archetypes\n\nEach archetype is a visual identity. Several fit every kind of task: "
    "choose the one whose identity suits this product and audience, not the first that fits. "
    "Load one with get_style({name}); it answers with the params to choose, then call again "
    "with {name, params}.\n";

}  // namespace

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (const Archetype& a : tables().archetypes) out.push_back(a.Name);
  std::ranges::sort(out);
  return out;
}

std::vector<Summary> Catalog() {
  const Tables& t = tables();
  std::vector<Summary> out;
  out.reserve(t.archetypes.size());
  // The order of kinds comes from kindOrder alone. An archetype whose Kind matches no entry there,
  // letter for letter, is missing from this result and from Listing(), while Names() still returns
  // it.
  for (const std::string& kind : t.kindOrder) {
    for (const Archetype* a : ofKind(t, kind)) out.push_back({a->Name, a->Kind, a->Identity});
  }
  return out;
}

std::string Listing() {
  const Tables& t = tables();
  std::string out(kListingHeader);
  for (const std::string& kind : t.kindOrder) {
    // The leading newline sets a blank line between the heading and the header or the previous
    // list.
    fmt::format_to(std::back_inserter(out), "\n## {}\n\n", kind);
    for (const Archetype* a : ofKind(t, kind)) {
      fmt::format_to(std::back_inserter(out), "- {}: {}\n", a->Name, a->Identity);
    }
  }
  return out;
}

bool Exists(std::string_view name) {
  // Both sides go through normalize(), so the catalog's own spelling may contain capitals and
  // hyphens. The whole key must match; a part of a name does not.
  const std::string key = normalize(name);
  return std::ranges::any_of(tables().archetypes,
                             [&](const Archetype& a) { return normalize(a.Name) == key; });
}

}  // namespace vantle::styles
