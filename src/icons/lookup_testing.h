// For tests of the icon sets' callers: a small stand-in set that replaces the embedded sets
// while it holds any icon, so that a caller's test depends on no icon data.
#pragma once

#include "icons/icon.h"

namespace vantle::icons::testing {

// Adds icon to the stand-in set under its Library (empty: "lucide") and Name, at any weight.
// While the set holds any icon, Lookup answers from it alone, with the library name taken as it
// is given (empty: "lucide"), and a miss is `icon not found: "name" in <library>`.
void Register(Icon icon);

// Empties the stand-in set: Lookup uses the embedded sets again.
void Reset();

}  // namespace vantle::icons::testing
