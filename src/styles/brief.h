// The pieces of a style brief, internal to `styles`: parameter lookup, an archetype's options
// and the two texts Brief answers with.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "styles/catalog.h"
#include "styles/styles.h"

namespace vantle::styles {

// The value of parameter key: the first entry (in key byte order) whose key equals key ignoring
// case and whose value, cut at the first ":" and trimmed, is not empty. Everything from the
// colon on is a comment, so a line pasted from the parameter list works as a value.
std::optional<std::string> lookup(const Params& params, std::string_view key);

// Each parameter name mapped to its allowed values.
using Options = std::map<std::string, std::vector<std::string>, std::less<>>;
Options options(const Tables& t, const Archetype& a);

// True when value equals one of allowed ignoring case (hyphens and blanks are not normalised).
bool contains(const std::vector<std::string>& allowed, std::string_view value);

// The text listing every parameter with its allowed values, for an agent still choosing.
std::string requiredArguments(const Tables& t, const Archetype& a, const Options& opts);

// The full brief for the looked-up values, keyed by parameter name.
std::string brief(const Tables& t, const Archetype& a,
                  const std::map<std::string, std::string, std::less<>>& values);

}  // namespace vantle::styles
