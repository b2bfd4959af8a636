#include "styles/styles.h"

namespace vantle::styles {

json::Value Summary::ToJSON() const {
  return json::Value::Record({{"name", Name}, {"kind", Kind}, {"identity", Identity}});
}

// Least form until the archetype catalog lands: no archetypes exist.
std::vector<std::string> Names() { return {}; }

std::vector<Summary> Catalog() { return {}; }

}  // namespace vantle::styles
