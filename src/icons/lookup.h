// Resolving a library, an icon name and a weight to one icon.
#pragma once

#include <string_view>

#include "base/error.h"
#include "icons/icon.h"

namespace vantle::icons {

// A name that no variant of the library holds.
inline const base::Error ErrNotFound{"icon not found"};

// The key of the set an empty library name means.
inline constexpr std::string_view DefaultLibrary = "lucide";

// The icon of that name in the library (empty: the default set) at the weight. A miss is
// ErrNotFound wrapped as `icon not found: "name" in <library key>`.
//
// The embedded icon sets are not compiled in yet, so every name misses unless a test has
// registered it (lookup_testing.h).
base::Result<Icon> Lookup(std::string_view library, std::string_view name, double weight);

}  // namespace vantle::icons
