// The catalog of design-style archetypes that agents can be pointed at: listings for people and
// agents, and the style brief an agent reads before designing.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::styles {

// One archetype as the style picker lists it.
struct Summary {
  std::string Name;
  std::string Kind;
  std::string Identity;

  json::Value ToJSON() const;  // {"name", "kind", "identity"}
};

// The names of all archetypes, sorted by byte value.
std::vector<std::string> Names();

// The summaries of all archetypes: kind by kind in display order, each kind sorted by name.
std::vector<Summary> Catalog();

// The Markdown listing of all archetypes by kind, with each one's identity.
std::string Listing();

// True when the name finds an archetype: case, hyphens and runs of blanks do not matter.
bool Exists(std::string_view name);

// Brief parameters as the caller received them: parameter name to value.
using Params = std::map<std::string, std::string, std::less<>>;

struct BriefText {
  std::string Text;
  // True for the full brief; false for the text listing the parameters still to choose.
  bool Complete = false;
};

// The style brief of an archetype. Until every one of the eight parameters ("colorPalette",
// "roundness", "elevation", "decorativeImagery", "headings", "body", "captions", "data") has a
// value, the answer lists them all with their allowed values (Complete false). Errors: an
// unknown archetype, or a value that is not an option of its parameter.
base::Result<BriefText> Brief(std::string_view name, const Params& params);

}  // namespace vantle::styles
