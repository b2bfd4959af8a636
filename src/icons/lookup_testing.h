// For tests only: icons that Lookup finds while the embedded sets are not compiled in.
#pragma once

#include "icons/icon.h"

namespace vantle::icons::testing {

// Makes Lookup answer icon for its Library (empty: the default set) and Name, at any weight.
void Register(Icon icon);

// Forgets every registered icon.
void Reset();

}  // namespace vantle::icons::testing
